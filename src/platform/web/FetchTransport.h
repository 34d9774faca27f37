#pragma once

#include <optional>
#include <string>

#include "platform/net/HttpTransport.h"

namespace boxpack {

// HttpTransport over the browser's fetch: Start hands the request to fetch (aborted after the
// request's time), and Poll only looks whether the promise has settled, so nothing ever waits.
// Beacon hands a batch to navigator.sendBeacon, which the browser delivers even after the page
// is gone; it goes as text/plain (a type a beacon may send to another origin without asking
// first), the body JSON as always.
class FetchTransport : public HttpTransport {
public:
    FetchTransport() = default;
    FetchTransport(const FetchTransport&) = delete;
    FetchTransport& operator=(const FetchTransport&) = delete;

    bool Start(const HttpRequest& request) override;
    std::optional<HttpResponse> Poll() override;
    bool InFlight() const override { return inFlight_; }
    bool Beacon(const HttpRequest& request) override;

private:
    bool inFlight_ = false;
};

}  // namespace boxpack
