#pragma once

#include <functional>
#include <memory>
#include <string>

#include "collector/EventStore.h"

namespace httplib {
class Server;
}

namespace boxpack::collector {

// The HTTP side: POST /events takes a batch (docs/analytics.md) from a caller that names the
// ingest key (the X-Ingest-Key header, or key= in the query for a browser's beacon, which can
// send no header), checks it whole, stores it and answers 200 only once it is committed; 400 or
// 413 for a batch it will never take (the game drops it), 401 without the key, 503 with
// Retry-After while the database cannot be reached (the game keeps it and tries again). GET
// /health answers 200 when the database does. OPTIONS answers a browser's CORS preflight. Every
// request gets one log line; the key, the query and the body are never written there.
class CollectorServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;  // 0: a free port the system picks
        std::string key;
        int threads = 8;
        int retryAfterSeconds = 5;  // the wait a 503 asks for
    };

    // Each request's log line goes to log, from the thread that served it (log serialises).
    using Log = std::function<void(const std::string& line)>;

    CollectorServer(Options options, EventStore& store, Log log);
    ~CollectorServer();
    CollectorServer(const CollectorServer&) = delete;
    CollectorServer& operator=(const CollectorServer&) = delete;

    // Binds the address; the port it listens on. Throws std::runtime_error when it cannot.
    int Bind();
    // Serves until Stop (from another thread or a signal's waiter).
    void Run();
    void Stop();

private:
    Options options_;
    EventStore& store_;
    Log log_;
    std::unique_ptr<httplib::Server> server_;
    int listener_ = -1;  // the listening socket, once made
};

}  // namespace boxpack::collector
