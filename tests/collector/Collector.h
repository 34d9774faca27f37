#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace boxpack::test {

// A small stand-in analytics collector over HTTP on 127.0.0.1, for the uploader's tests and for
// developers who want to watch retries (boxpack_collector; the real one is boxpack-collector). It
// takes POSTs of {"events": [...]} and answers each request as its script says: acknowledge, answer
// with a status, answer late, cut the answer off in the middle, or acknowledge twice on the same
// connection; it lets pages of any origin post to it and read its Retry-After (CORS). It serves one
// connection at a time, on its own thread.
class Collector {
public:
    enum class Answer {
        Ack,          // keep the events, answer 200
        Status,       // answer with `status`; keep the events only if `keep` is set
        CutRequest,   // read half the request, then close the connection (keeps nothing)
        CutResponse,  // keep the events, send half of a 200 answer, close the connection
        DoubleAck,    // keep the events, send two whole 200 answers on the connection
    };
    struct Reply {
        Answer answer = Answer::Ack;
        int status = 200;
        bool keep = false;                  // with Answer::Status
        std::chrono::milliseconds delay{};  // waited before answering
        std::string retryAfter;             // with Answer::Status: a Retry-After header, if set
    };
    // Decides the reply to the request with this index (0 for the first).
    using Script = std::function<Reply(int request)>;

    // Listens on 127.0.0.1:port (0: a free port the system picks). Throws std::runtime_error
    // when it cannot.
    explicit Collector(int port = 0);
    ~Collector();
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Stops listening (connections are then refused) and starts again on the same port.
    void Stop();
    void Start();

    int Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/events"; }
    void SetScript(Script script);
    // Every request's summary (its number, Content-Type and events) and event line is printed
    // here as it comes (nullptr: nowhere).
    void SetEcho(std::ostream* out);

    // Requests (connections) taken so far, and events kept, copies included, in arrival order.
    int Requests() const;
    std::vector<nlohmann::json> Events() const;
    // The events kept with the copies dropped by id, in order of first arrival.
    std::vector<nlohmann::json> Unique() const;
    // Waits (up to timeout) until at least n events are kept after dropping copies.
    bool WaitForUnique(size_t n, std::chrono::milliseconds timeout) const;

private:
    void Serve();
    void Handle(int client);

    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    Script script_;
    std::ostream* echo_ = nullptr;
    int requests_ = 0;
    std::vector<nlohmann::json> events_;
};

}  // namespace boxpack::test
