/*
 * Carries one HTTP POST at a time over libcurl without holding up the caller. Start stores the
 * request, sets up an easy handle and adds it to the multi handle; the caller then repeats Poll,
 * which moves the transfer on and returns nothing until it is done. The Poll that finds the end
 * builds the HttpResponse, frees what belonged to the exchange and clears inFlight_, so that Start
 * accepts the next request. The multi handle lives as long as the transport; the easy handle and
 * the header list last for one exchange.
 */
#include "platform/curl/CurlTransport.h"

#include <curl/curl.h>

namespace boxpack {

namespace {

// libcurl wants its global set-up done once, before any other call, on one thread.
void InitialiseOnce() {
    // The initialiser of a function-local static runs once, even if several threads construct
    // transports together.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

// The write callback must report the whole chunk as taken, or libcurl ends the transfer with a
// write error. With 150 bytes kept and 100 arriving, it appends 50 and still returns 100.
size_t KeepStart(char* data, size_t size, size_t count, void* user) {
    constexpr size_t kKept = 200;
    auto& answer = *static_cast<std::string*>(user);
    const size_t n = size * count;
    if (answer.size() < kKept) answer.append(data, std::min(n, kKept - answer.size()));
    return n;
}

// An HTTP error status does not come here: without CURLOPT_FAILONERROR a 500 still ends as
// CURLE_OK. A connection attempt that runs out of time counts as TimedOut, not Refused.
HttpResponse::Failure FailureOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return HttpResponse::Failure::Refused;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpResponse::Failure::NoNetwork;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpResponse::Failure::TimedOut;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return HttpResponse::Failure::Cut;
        default:
            return HttpResponse::Failure::Other;
    }
}

}  // namespace

struct CurlTransport::Handles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    // The easy handle leaves the multi handle before it is cleaned up, and the header list goes
    // last because the easy handle points to it. The null resets make a second call harmless.
    void EndExchange() {
        if (easy) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (headers) {
            curl_slist_free_all(headers);
            headers = nullptr;
        }
    }
    ~Handles() {
        EndExchange();
        if (multi) curl_multi_cleanup(multi);
    }
};

CurlTransport::CurlTransport(std::string userAgent)
    : handles_(std::make_unique<Handles>()), userAgent_(std::move(userAgent)) {
    InitialiseOnce();
    handles_->multi = curl_multi_init();
}

// Defined here, where Handles is a complete type, as the unique_ptr needs that to delete it.
CurlTransport::~CurlTransport() = default;

bool CurlTransport::Start(const HttpRequest& request) {
    if (inFlight_ || !handles_->multi) return false;
    CURL* easy = curl_easy_init();
    if (!easy) return false;
    Handles& h = *handles_;
    h.easy = easy;
    body_ = request.body;
    answer_.clear();
    // Poll prefers this text whenever it is not empty, so none may be left from the previous
    // exchange.
    h.error[0] = '\0';
    const std::string type = "Content-Type: " + request.contentType;
    h.headers = curl_slist_append(h.headers, type.c_str());
    for (const auto& [name, value] : request.headers)
        h.headers = curl_slist_append(h.headers, (name + ": " + value).c_str());
    // Without this libcurl asks for a "100 Continue" first and waits for it on larger bodies.
    h.headers = curl_slist_append(h.headers, "Expect:");
    const long timeoutMs = static_cast<long>(request.timeoutSeconds * 1000.0);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl keeps this pointer instead of copying the bytes, so body_ must stay unchanged until
    // the exchange ends. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent_.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, KeepStart);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer_);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, h.error);
    if (curl_multi_add_handle(h.multi, easy) != CURLM_OK) {
        h.EndExchange();
        return false;
    }
    inFlight_ = true;
    return true;
}

std::optional<HttpResponse> CurlTransport::Poll() {
    if (!inFlight_) return std::nullopt;
    Handles& h = *handles_;
    int running = 0;
    curl_multi_perform(h.multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(h.multi, &left)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != h.easy) continue;
        HttpResponse response;
        const CURLcode code = message->data.result;
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &status);
            response.status = static_cast<int>(status);
            // The last answer's own header (request -1), not one of an interim 1xx.
            curl_header* header = nullptr;
            if (curl_easy_header(h.easy, "Retry-After", 0, CURLH_HEADER, -1, &header) ==
                    CURLHE_OK &&
                header && header->value)
                response.retryAfter = header->value;
        } else {
            response.failure = FailureOf(code);
            // libcurl does not fill the buffer for every failure; the general text for the code
            // stands in then.
            response.detail = h.error[0] ? h.error : curl_easy_strerror(code);
        }
        // Comes after the reads above, since the status, the header and the error text belong to
        // the exchange.
        h.EndExchange();
        inFlight_ = false;
        return response;
    }
    return std::nullopt;
}

}  // namespace boxpack
