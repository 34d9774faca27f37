#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/net/HttpTransport.h"

namespace boxpack {

// HttpTransport over libcurl's multi interface: Start hands the request to a multi handle, and
// each Poll runs curl_multi_perform once, which does only what the sockets allow without
// waiting (name resolution runs on libcurl's own resolver thread). Connections are not kept for
// reuse: every exchange has its own, so nothing a collector sends after its answer can be taken
// for the answer to the next request.
class CurlTransport : public HttpTransport {
public:
    // userAgent goes out as the User-Agent header.
    explicit CurlTransport(std::string userAgent = "boxpack");
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    bool Start(const HttpRequest& request) override;
    std::optional<HttpResponse> Poll() override;
    bool InFlight() const override { return inFlight_; }

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
    std::string userAgent_;
    std::string body_;    // the request body, kept while libcurl sends it
    std::string answer_;  // the start of the answer's body (for the log)
    bool inFlight_ = false;
};

}  // namespace boxpack
