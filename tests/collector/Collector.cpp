/*
 * Runs a small HTTP server on the loopback address from one background thread. Start binds the
 * socket and launches Serve, which accepts a connection, hands it to Handle and closes it before
 * taking the next. Handle reads one request, asks the script for a reply, records the events and
 * only then answers. The script, echo stream, request count and events are shared with the calling
 * threads under mutex_, while stop_ is atomic and ends the loops.
 */
#include "collector/Collector.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

namespace boxpack::test {

namespace {

// send may take only part of the data, so this loops until the rest is gone. MSG_NOSIGNAL makes a
// client that has left show up as an error here instead of a SIGPIPE that would end the process.
bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string Response(int status, const std::string& body, const std::string& retryAfter = {}) {
    const char* reason = status < 300   ? "OK"
                         : status < 400 ? "Redirect"
                         : status < 500 ? "Client Error"
                                        : "Server Error";
    // A redirect names an address, as a collector that moved would: its own.
    const std::string location = status >= 300 && status < 400 ? "\r\nLocation: /events" : "";
    // Optional headers carry their line break in front, so an absent one adds nothing; a blank
    // line here would end the head early.
    const std::string wait = retryAfter.empty() ? "" : "\r\nRetry-After: " + retryAfter;
    // A page on another origin reads no header beyond the few every answer may show unless told.
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + location + wait +
           "\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: "
           "*\r\nAccess-Control-Expose-Headers: Retry-After\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The value of a header (names compared without case), or empty.
std::string Header(const std::string& head, const std::string& name) {
    size_t pos = 0;
    // Moving past a line break before each look skips the request line, which has no header in it.
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        const size_t colon = head.find(':', pos);
        const size_t end = head.find("\r\n", pos);
        // A colon beyond the end of this line belongs to a later header.
        if (colon == std::string::npos || colon > end) continue;
        // strncasecmp compares only as many characters as the name has, so the length check is
        // what rejects a longer header that merely starts with it.
        if (strncasecmp(head.c_str() + pos, name.c_str(), name.size()) == 0 &&
            colon - pos == name.size()) {
            size_t v = colon + 1;
            while (v < end && head[v] == ' ') ++v;
            return head.substr(v, end - v);
        }
    }
    return {};
}

}  // namespace

Collector::Collector(int port) : port_(port) {
    Start();
}

Collector::~Collector() {
    Stop();
}

void Collector::Start() {
    // A second Start while running does nothing; after Stop the thread is no longer joinable, so
    // it listens again.
    if (thread_.joinable()) return;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error("collector: socket: " + std::string(strerror(errno)));
    // SO_REUSEADDR lets a restart bind the same port while connections from the last run still
    // linger in the system.
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        // The reason is taken before close, which may change errno.
        const std::string why = strerror(errno);
        ::close(listener_);
        listener_ = -1;
        throw std::runtime_error("collector: cannot listen on 127.0.0.1:" + std::to_string(port_) +
                                 ": " + why);
    }
    // With port 0 the system picks one, so the real port is read back and kept. A later Start then
    // binds that same port, and Url stays valid.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Cleared before the thread exists, or Serve would return at once after a Stop.
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
}

void Collector::Stop() {
    if (!thread_.joinable()) return;
    // The listener is closed only after the join, because Serve uses the descriptor until it ends.
    stop_ = true;
    thread_.join();
    ::close(listener_);
    listener_ = -1;
}

void Collector::SetScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

// Handle writes to the stream only while it holds this lock, so once SetEcho(nullptr) returns the
// old stream is no longer used and may be destroyed.
void Collector::SetEcho(std::ostream* out) {
    std::lock_guard lock(mutex_);
    echo_ = out;
}

int Collector::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<nlohmann::json> Collector::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<nlohmann::json> Collector::Unique() const {
    std::vector<nlohmann::json> out;
    std::set<std::string> seen;
    // Events returns a copy, so the lock is not held while the ids are compared. Events without an
    // id share the empty one, and only the first of them stays.
    for (const auto& e : Events()) {
        const std::string id = e.value("id", std::string());
        if (seen.insert(id).second) out.push_back(e);
    }
    return out;
}

bool Collector::WaitForUnique(size_t n, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The count is checked before the clock, so events that are already there succeed even with a
    // timeout of zero.
    while (Unique().size() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Collector::Serve() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The wait is 20 ms at most, so that stop_ is looked at again soon; a plain accept would
        // block Stop until a client came.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Handle(client);
        ::close(client);
    }
}

void Collector::Handle(int client) {
    // Reads until the body is whole or the client goes; never for more than a few seconds.
    const timeval patience{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    int index = -1;
    Reply reply;
    std::string data;
    // npos until the whole head has arrived, then the offset of the first byte of the body.
    size_t headEnd = std::string::npos;
    size_t length = 0;
    std::string type;
    char buffer[8192];
    for (;;) {
        if (headEnd == std::string::npos) {
            // Searches all the data so far, since the blank line may be split between two reads.
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // The extra 2 keeps the last header's line break, which Header needs to find where
                // its value ends.
                const std::string head = data.substr(0, headEnd + 2);
                // A missing Content-Length gives an empty string and so 0: the request is whole as
                // soon as its head is.
                length = std::strtoul(Header(head, "Content-Length").c_str(), nullptr, 10);
                type = Header(head, "Content-Type");
                headEnd += 4;
                // A page on another origin asks before it posts JSON: it may.
                if (data.rfind("OPTIONS ", 0) == 0) {
                    SendAll(client,
                            "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n"
                            "Access-Control-Allow-Methods: POST\r\nAccess-Control-Allow-Headers: "
                            "Content-Type, X-Ingest-Key\r\nContent-Length: 0\r\nConnection: "
                            "close\r\n\r\n");
                    // This answer uses up no request index and does not consult the script.
                    return;
                }
                std::lock_guard lock(mutex_);
                // Every request counts, cut ones included, so that a script moves on past them.
                index = requests_++;
                // The script runs under mutex_, which is not recursive, so it must not call
                // methods of this collector that lock it, such as Requests.
                if (script_) reply = script_(index);
            }
        }
        if (headEnd != std::string::npos) {
            // Tested before the whole-body check so that it wins even if everything came in one
            // read. With a length of 100 it leaves once 50 bytes of the body are in, before any
            // event is kept.
            if (reply.answer == Answer::CutRequest && data.size() >= headEnd + length / 2) return;
            if (data.size() >= headEnd + length) break;
        }
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // Also reached when the receive timeout runs out; the request gets no answer, but stays
        // counted if its head had come.
        if (n <= 0) return;
        data.append(buffer, static_cast<size_t>(n));
    }
    const std::string body = data.substr(headEnd, length);
    // With exceptions off, bad JSON yields a value that is not an object, so nothing is kept and
    // the scripted answer is still sent.
    const nlohmann::json batch = nlohmann::json::parse(body, nullptr, false);
    const bool keep = reply.answer != Answer::Status || reply.keep;
    std::ostream* echo = nullptr;
    {
        std::lock_guard lock(mutex_);
        echo = echo_;
        // The ids seen so far only mark copies in the echo; a copy is stored all the same, so that
        // tests can count resends.
        std::set<std::string> known;
        for (const auto& e : events_) known.insert(e.value("id", std::string()));
        if (echo)
            *echo << "request " << index + 1 << " (" << (type.empty() ? "no type" : type) << "): "
                  << (batch.is_object() && batch.contains("events") ? batch["events"].size() : 0)
                  << " events" << (keep ? "" : " (not kept)") << std::endl;
        if (keep && batch.is_object() && batch.contains("events") && batch["events"].is_array()) {
            for (const auto& e : batch["events"]) {
                if (echo)
                    *echo << "  " << e.dump()
                          << (known.count(e.value("id", "")) ? "  (a copy)" : "") << std::endl;
                known.insert(e.value("id", std::string()));
                // Stored before the delay and the answer, so a client that has its acknowledgement
                // can count on Events showing the batch.
                events_.push_back(e);
            }
        }
    }
    // Waits in small steps, so that stopping the collector does not wait for a slow answer.
    for (auto waited = std::chrono::milliseconds(0); waited < reply.delay && !stop_;
         waited += std::chrono::milliseconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string ack = Response(200, "{\"ok\": true}");
    switch (reply.answer) {
        case Answer::Ack:
            SendAll(client, ack);
            break;
        case Answer::Status:
            SendAll(client, Response(reply.status, "{\"ok\": false}", reply.retryAfter));
            break;
        case Answer::CutResponse:
            // The body is 12 characters and Content-Length says so, but the last 6 are left off,
            // so the client sees an answer that ends too soon.
            SendAll(client, ack.substr(0, ack.size() - 6));
            break;
        case Answer::DoubleAck:
            SendAll(client, ack + ack);
            break;
        case Answer::CutRequest:
            break;
    }
    ::shutdown(client, SHUT_WR);
}

}  // namespace boxpack::test
