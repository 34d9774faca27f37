#include "collector/CollectorServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "collector/EventBatch.h"

namespace boxpack::collector {

namespace {

constexpr const char* kKeyHeader = "X-Ingest-Key";

// What the handler of this thread's request found, for its log line (httplib calls the logger
// on the thread that handled the request, after the handler).
struct RequestNote {
    std::chrono::steady_clock::time_point start;
    std::string summary;
};
thread_local RequestNote note;

// Compares in time that depends only on the lengths, so that the key cannot be guessed a
// character at a time from the answers' times.
bool SameKey(const std::string& given, const std::string& key) {
    if (given.size() != key.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ key[i]);
    return diff == 0;
}

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return text;
}

// A path for the log: printable ASCII only, at most 100 characters.
std::string Printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() == 100) return out + "...";
        out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    return out;
}

void AllowOrigins(httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Expose-Headers", "Retry-After");
}

void Answer(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(message + "\n", "text/plain; charset=utf-8");
    note.summary = message;
}

bool JsonOrText(const std::string& type) {
    const std::string base = type.substr(0, type.find(';'));
    return base == "application/json" || base == "text/plain";
}

}  // namespace

CollectorServer::CollectorServer(Options options, EventStore& store, Log log)
    : options_(std::move(options)),
      store_(store),
      log_(std::move(log)),
      server_(std::make_unique<httplib::Server>()) {
    httplib::Server& s = *server_;
    const int threads = options_.threads > 0 ? options_.threads : 1;
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    s.set_payload_max_length(EventBatch::kMaxBody);
    s.set_read_timeout(20, 0);
    s.set_write_timeout(20, 0);
    // One request a connection, closed by the collector once answered: the library gives each
    // connection a thread of its own, and a connection kept open waiting for a next request
    // (which the game never sends: it reuses none) held that thread. Under load, with devices
    // slow to close theirs, every thread sat waiting on an idle connection while answered
    // requests queued: 200 devices took 14 s instead of about 1 s, a batch's p99 12 s.
    s.set_keep_alive_max_count(1);
    s.set_keep_alive_timeout(1);
    // The library listens with a backlog of 5: devices coming back together would have their
    // connections dropped and tried again a second later. The listening socket is kept here to
    // listen again, with the system's largest backlog, once bound.
    s.set_socket_options([this](int sock) {
        httplib::default_socket_options(sock);
        listener_ = sock;
    });
    // The answer's head and body go in separate writes: without this the second waits for the
    // client's delayed acknowledgement of the first (some 40 ms).
    s.set_tcp_nodelay(true);

    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        note.start = std::chrono::steady_clock::now();
        note.summary.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.Options("/events", [](const httplib::Request&, httplib::Response& res) {
        AllowOrigins(res);
        res.set_header("Access-Control-Allow-Methods", "POST");
        res.set_header("Access-Control-Allow-Headers", std::string("Content-Type, ") + kKeyHeader);
        res.set_header("Access-Control-Max-Age", "86400");
        res.status = 204;
    });

    s.Post("/events", [this](const httplib::Request& req, httplib::Response& res) {
        AllowOrigins(res);
        const std::string given = req.has_header(kKeyHeader) ? req.get_header_value(kKeyHeader)
                                                             : req.get_param_value("key");
        if (!SameKey(given, options_.key))
            return Answer(res, 401, given.empty() ? "no ingest key" : "wrong ingest key");
        if (!JsonOrText(req.get_header_value("Content-Type")))
            return Answer(res, 415, "expected Content-Type application/json or text/plain");
        const EventBatch::Result batch = EventBatch::Parse(req.body);
        if (batch.status != 200) return Answer(res, batch.status, batch.error);
        const EventStore::Result stored = store_.Store(batch.events);
        const std::string count = batch.events.size() == 1
                                      ? std::string("1 event")
                                      : std::to_string(batch.events.size()) + " events";
        switch (stored.outcome) {
            case EventStore::Outcome::Stored:
                res.status = 200;
                res.set_content("{\"events\": " + std::to_string(batch.events.size()) +
                                    ", \"new\": " + std::to_string(stored.stored) + "}\n",
                                "application/json");
                note.summary = count + ", " + std::to_string(stored.stored) + " new";
                return;
            case EventStore::Outcome::Unavailable:
                res.set_header("Retry-After", std::to_string(options_.retryAfterSeconds));
                return Answer(
                    res, 503,
                    count + " not stored: the database is unavailable (" + stored.error + ")");
            case EventStore::Outcome::Failed:
                return Answer(res, 500, count + " not stored: " + stored.error);
        }
    });

    s.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
        std::string error;
        if (store_.Healthy(error)) return Answer(res, 200, "ok");
        res.set_header("Retry-After", std::to_string(options_.retryAfterSeconds));
        Answer(res, 503, "the database is unavailable (" + error + ")");
    });

    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const double ms = note.start == std::chrono::steady_clock::time_point{}
                              ? 0.0
                              : std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - note.start)
                                    .count();
        char took[32];
        std::snprintf(took, sizeof took, "%.1f ms", ms);
        std::string line = UtcNow() + " " + req.remote_addr + " " + Printable(req.method) + " " +
                           Printable(req.path) + " " + std::to_string(res.status) + " " +
                           std::to_string(req.body.size()) + " bytes " + took;
        if (!note.summary.empty())
            line += ": " + note.summary;
        else if (res.status == 413)
            line += ": the body is larger than " + std::to_string(EventBatch::kMaxBody) + " bytes";
        log_(line);
        note = {};
    });
}

CollectorServer::~CollectorServer() = default;

int CollectorServer::Bind() {
    const int port =
        options_.port == 0
            ? server_->bind_to_any_port(options_.host)
            : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port < 0)
        throw std::runtime_error("cannot listen on " + options_.host + ":" +
                                 std::to_string(options_.port));
    if (listener_ >= 0) ::listen(listener_, SOMAXCONN);
    return port;
}

void CollectorServer::Run() {
    server_->listen_after_bind();
}

void CollectorServer::Stop() {
    server_->stop();
}

}  // namespace boxpack::collector
