#include "platform/web/FetchTransport.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>
#include <string>

namespace boxpack {

namespace {

// The exchange's state lives on Module.boxpackFetch: settled once the answer (or the failure)
// is whole. Poll reads it as one number: the status (100-599) of an answer, or 1000 times a
// failure kind (HttpResponse::Failure), or -1 while it goes on. (JavaScript: not formatted.)
// clang-format off
EM_JS(void, BoxpackFetchStart,
      (const char* url, const char* body, int length, const char* type, const char* extra,
       double timeoutMs), {
    const state = {settled: false, code: -1, detail: "", retryAfter: ""};
    Module.boxpackFetch = state;
    const controller = new AbortController();
    const timer = setTimeout(function() { controller.abort(); }, timeoutMs);
    let answered = false;
    const headers = JSON.parse(UTF8ToString(extra));
    headers["Content-Type"] = UTF8ToString(type);
    fetch(UTF8ToString(url), {
        method: "POST",
        headers: headers,
        body: HEAPU8.slice(body, body + length),
        signal: controller.signal,
        cache: "no-store",
        // As natively: a redirect is an answer that leaves the batch queued. Followed, a 302
        // would turn the POST into a GET without the events, and its 200 would drop them.
        redirect: "manual"
    }).then(function(response) {
        answered = true;
        if (response.type === "opaqueredirect") {
            // The browser shows neither the status nor the address.
            state.code = 5000;
            state.detail = "a redirect (not followed)";
            return;
        }
        // Readable on another origin only when the collector exposes it
        // (Access-Control-Expose-Headers); otherwise null, as if it had none.
        state.retryAfter = response.headers.get("Retry-After") || "";
        return response.arrayBuffer().then(function() { state.code = response.status; });
    }).catch(function(error) {
        // 3: timed out; 4: cut while the answer came; 2: nothing came (refused, no network,
        // blocked: the browser does not say which).
        state.code = 1000 * (error.name === "AbortError" ? 3 : answered ? 4 : 2);
        state.detail = String(error);
    }).finally(function() {
        clearTimeout(timer);
        state.settled = true;
    });
});

EM_JS(int, BoxpackFetchPoll, (), {
    const state = Module.boxpackFetch;
    if (!state || !state.settled) return -1;
    return state.code;
});

EM_JS(void, BoxpackFetchRetryAfter, (char* out, int size), {
    const state = Module.boxpackFetch;
    stringToUTF8(state ? state.retryAfter : "", out, size);
});

EM_JS(void, BoxpackFetchDetail, (char* out, int size), {
    const state = Module.boxpackFetch;
    stringToUTF8(state ? state.detail : "", out, size);
    Module.boxpackFetch = null;
});

EM_JS(int, BoxpackBeacon, (const char* url, const char* body, int length), {
    if (typeof navigator === "undefined" || !navigator.sendBeacon) return 0;
    const blob = new Blob([HEAPU8.slice(body, body + length)], {type: "text/plain"});
    return navigator.sendBeacon(UTF8ToString(url), blob) ? 1 : 0;
});
// clang-format on

// The request's further headers as one JSON object, {"name": "value", ...}.
std::string HeadersJson(const HttpRequest& request) {
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : request.headers) headers[name] = value;
    return headers.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

bool FetchTransport::Start(const HttpRequest& request) {
    if (inFlight_) return false;
    BoxpackFetchStart(request.url.c_str(), request.body.data(),
                      static_cast<int>(request.body.size()), request.contentType.c_str(),
                      HeadersJson(request).c_str(), request.timeoutSeconds * 1000.0);
    inFlight_ = true;
    return true;
}

std::optional<HttpResponse> FetchTransport::Poll() {
    if (!inFlight_) return std::nullopt;
    const int code = BoxpackFetchPoll();
    if (code < 0) return std::nullopt;
    inFlight_ = false;
    // Read before the detail, which lets go of the exchange's state.
    char retryAfter[100];
    BoxpackFetchRetryAfter(retryAfter, sizeof retryAfter);
    char detail[200];
    BoxpackFetchDetail(detail, sizeof detail);
    HttpResponse response;
    if (code >= 1000) {
        response.failure = code == 3000   ? HttpResponse::Failure::TimedOut
                           : code == 4000 ? HttpResponse::Failure::Cut
                           : code == 5000 ? HttpResponse::Failure::Other
                                          : HttpResponse::Failure::NoNetwork;
        response.detail = detail;
    } else {
        response.status = code;
        response.retryAfter = retryAfter;
    }
    return response;
}

bool FetchTransport::Beacon(const HttpRequest& request) {
    return BoxpackBeacon(request.url.c_str(), request.body.data(),
                         static_cast<int>(request.body.size())) != 0;
}

}  // namespace boxpack
