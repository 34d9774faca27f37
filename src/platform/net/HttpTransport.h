#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace boxpack {

// One HTTP POST.
struct HttpRequest {
    std::string url;
    std::string body;
    std::string contentType = "application/json";
    double timeoutSeconds = 15.0;  // the whole exchange, connecting included
    // Further headers (name, value), sent as they are: the caller keeps them free of line breaks.
    std::vector<std::pair<std::string, std::string>> headers;
};

// How an exchange ended: an answer with its status, or no usable answer and why.
struct HttpResponse {
    enum class Failure {
        None,       // an answer came whole: status holds its code
        Refused,    // nothing listens there (connection refused)
        NoNetwork,  // the host could not be resolved or reached
        TimedOut,   // no whole answer within the request's time
        Cut,        // the connection broke before the answer was whole
        Other,      // anything else the transport could not do (bad URL, TLS, ...)
    };
    Failure failure = Failure::None;
    int status = 0;      // with Failure::None: the HTTP status (200, 404, ...)
    std::string detail;  // a short description for the log when failure is set
    // With Failure::None: the answer's Retry-After header as it came ("120", or an HTTP date);
    // empty when it had none.
    std::string retryAfter;
};

// The seam between the engine and an HTTP client. One request at a time; nothing ever waits on
// the network: Start only hands the request over, and Poll, called once a frame, does what can
// be done without blocking and says when the exchange has ended. A back end implements it over
// its platform's client: libcurl's multi interface natively (src/platform/curl/), the
// browser's fetch on the web (where Beacon maps to navigator.sendBeacon).
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Starts request. False (and nothing starts) while another exchange is in flight.
    virtual bool Start(const HttpRequest& request) = 0;
    // Advances the exchange in flight without blocking. Returns its outcome once, on the call
    // that sees it end; nothing while it goes on or when none is in flight.
    virtual std::optional<HttpResponse> Poll() = 0;
    virtual bool InFlight() const = 0;
    // Hands request to the platform to deliver even as the program goes away (a page being
    // hidden or closed), with no answer to be had. False where the platform has no such way
    // (natively, where the queue simply waits for the next run).
    virtual bool Beacon(const HttpRequest& /*request*/) { return false; }
};

}  // namespace boxpack
