// boxpack-collector: takes the game's analytics batches over HTTP and stores them in PostgreSQL,
// each event exactly once by its id (docs/analytics.md).
//
//   boxpack-collector --database URL --key-file FILE [--listen HOST:PORT] [--threads N]
//                     [--migrate-only]
//
// The key may come from the environment instead (BOXPACK_INGEST_KEY), and the database's URL
// too (BOXPACK_DATABASE_URL), so that neither shows in the process list. SIGINT or SIGTERM
// ends it once the requests in hand are answered.
#include <pthread.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "collector/CollectorServer.h"
#include "collector/EventStore.h"

using namespace boxpack::collector;

namespace {

int Usage(const std::string& why) {
    std::cerr << "boxpack-collector: " << why << "\n"
              << "usage: boxpack-collector --database URL --key-file FILE [--listen HOST:PORT]"
                 " [--threads N] [--migrate-only]\n";
    return 2;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
    CollectorServer::Options options;
    options.port = 8765;
    std::string database = Env("BOXPACK_DATABASE_URL");
    options.key = Env("BOXPACK_INGEST_KEY");
    bool migrateOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        try {
            if (arg == "--database") {
                database = value();
            } else if (arg == "--key-file") {
                const std::string file = value();
                std::ifstream in(file);
                if (!in) return Usage("cannot read the key file " + file);
                std::getline(in, options.key);
                if (!options.key.empty() && options.key.back() == '\r') options.key.pop_back();
            } else if (arg == "--listen") {
                const std::string where = value();
                const size_t colon = where.rfind(':');
                if (colon == std::string::npos) return Usage("--listen: expected HOST:PORT");
                options.host = where.substr(0, colon);
                options.port = std::stoi(where.substr(colon + 1));
                if (options.port < 0 || options.port > 65535)
                    return Usage("--listen: the port is not from 0 to 65535");
            } else if (arg == "--threads") {
                options.threads = std::stoi(value());
                if (options.threads < 1 || options.threads > 256)
                    return Usage("--threads: expected 1 to 256");
            } else if (arg == "--migrate-only") {
                migrateOnly = true;
            } else {
                return Usage("unknown option " + arg);
            }
        } catch (const std::exception&) {
            return Usage("bad value for " + arg);
        }
    }
    if (database.empty()) return Usage("no database (--database or BOXPACK_DATABASE_URL)");
    if (options.key.size() < 16 && !migrateOnly)
        return Usage("no ingest key of at least 16 characters (--key-file or BOXPACK_INGEST_KEY)");

    EventStore store(database, static_cast<size_t>(options.threads));
    std::string error;
    const bool migrated = store.Migrate(error);
    if (migrateOnly) {
        if (!migrated) std::cerr << "boxpack-collector: " << error << "\n";
        return migrated ? 0 : 1;
    }
    // A database that is not there yet is no reason to refuse to start: the collector answers
    // 503 until it comes, and migrates then.
    if (!migrated)
        std::cerr << "boxpack-collector: the database is unavailable for now: " << error << "\n";

    // The signals go to one waiting thread, which stops the server; every other thread has them
    // blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::mutex logMutex;
    CollectorServer server(options, store, [&logMutex](const std::string& line) {
        std::lock_guard lock(logMutex);
        std::cout << line << std::endl;
    });
    int port = 0;
    try {
        port = server.Bind();
    } catch (const std::exception& e) {
        std::cerr << "boxpack-collector: " << e.what() << "\n";
        return 1;
    }
    std::cout << "listening on http://" << options.host << ":" << port << "/events" << std::endl;
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        server.Stop();
    });
    server.Run();
    // Stopped otherwise than by a signal: wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}
