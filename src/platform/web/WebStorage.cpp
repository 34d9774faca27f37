/*
 * Passes file operations to the system's in-memory files and asks for a copy to IndexedDB after
 * the ones that must last. Mount stores its callback in Ready(), the script mounts the folder and
 * reads it in, and boxpack_storage_ready then runs the callback. Later, Sync, Rename, Remove and
 * SyncDirectory do the system call first and then go through Flush to the script's queue. That
 * queue lives in Module.boxpackStorage, which the mount creates, so a Flush before Mount does
 * nothing.
 */
#include "platform/web/WebStorage.h"

#include <emscripten.h>

#include <utility>

namespace boxpack {

namespace {

// Holds the callback between Mount and the script's later call, which passes no arguments and so
// cannot carry it. Being a local static, it is built on first use.
std::function<void()>& Ready() {
    static std::function<void()> ready;
    return ready;
}

// In the shared state, `queued` means a copy waits in a microtask, `busy` that one is running,
// `again` that another must follow it, and `waiters` holds the resolvers of pending flushed()
// promises.
EM_JS(void, WebStorageMount, (const char* dir), {
    const path = UTF8ToString(dir);
    const storage = {busy : false, again : false, queued : false, waiters : []};
    Module.boxpackStorage = storage;
    const settle = function() {
        const waiters = storage.waiters;
        storage.waiters = [];
        for (const resolve of waiters) resolve();
    };
    storage.copy = function() {
        storage.queued = false;
        if (storage.busy) {
            storage.again = true;
            return;
        }
        storage.busy = true;
        // With `false` the copy goes from memory to IndexedDB; the read at mount passes `true` for
        // the other direction.
        FS.syncfs(
            false, function(error) {
                storage.busy = false;
                if (error)
                    console.error('boxpack: cannot store the progress in IndexedDB: ' + error);
                // A change made during the copy may have been missed by it, so the waiters are
                // held until the follow-up ends. Three requests during one copy still set a single
                // flag and cost one more copy, not three.
                if (storage.again) {
                    storage.again = false;
                    storage.copy();
                } else {
                    settle();
                }
            });
    };
    storage.flush = function() {
        if (storage.queued) return;
        storage.queued = true;
        // The microtask runs once the current script has finished, so the Sync, Rename and
        // SyncDirectory of one save fall into one copy.
        queueMicrotask(storage.copy);
    };
    storage.flushed = function() {
        if (!storage.busy && !storage.queued) return Promise.resolve();
        return new Promise(function(resolve) { storage.waiters.push(resolve); });
    };
    const leave = function() {
        // The event fires on hiding and on showing; only hiding copies, and directly, without
        // waiting for a microtask.
        if (document.visibilityState == 'hidden') storage.copy();
    };
    window.addEventListener('pagehide', storage.copy);
    document.addEventListener('visibilitychange', leave);

    const parts = path.split('/').filter(function(p) { return p.length > 0; });
    let at = String();
    for (const part of parts) {
        at += '/' + part;
        try {
            FS.mkdir(at);
        } catch (e) {
        }
    }
    try {
        FS.mount(IDBFS, {}, path);
    } catch (e) {
        console.warn('boxpack: progress kept for this visit only (' + e + ')');
        // The timeout keeps `ready` from running inside Mount, so callers see the same order
        // whether or not the mount worked.
        setTimeout(function() { Module._boxpack_storage_ready(); });
        return;
    }
    FS.syncfs(
        true, function(error) {
            if (error) console.warn('boxpack: progress kept for this visit only (' + error + ')');
            Module._boxpack_storage_ready();
        });
});

EM_JS(void, WebStorageFlush, (), {
    if (Module.boxpackStorage) Module.boxpackStorage.flush();
});

}  // namespace

// Every write the store makes durable goes to IndexedDB; the rest is the POSIX file system
// emscripten keeps in memory.
class WebStorage::File final : public WritableFile {
public:
    explicit File(std::unique_ptr<WritableFile> file) : file_(std::move(file)) {}
    std::error_code Write(std::string_view data) override { return file_->Write(data); }
    std::error_code Truncate(uint64_t size) override { return file_->Truncate(size); }
    std::error_code Sync() override {
        // The copy is asked for even when the system's Sync fails. The result covers the in-memory
        // file only, since the copy ends later.
        const std::error_code error = file_->Sync();
        Flush();
        return error;
    }
    std::error_code Close() override { return file_->Close(); }

private:
    std::unique_ptr<WritableFile> file_;
};

void WebStorage::Mount(const std::string& dir, std::function<void()> ready) {
    Ready() = std::move(ready);
    WebStorageMount(dir.c_str());
}

WebStorage& WebStorage::Files() {
    static WebStorage files;
    return files;
}

void WebStorage::Flush() {
    WebStorageFlush();
}

std::error_code WebStorage::Read(const std::string& path, std::string& contents) {
    return System().Read(path, contents);
}

std::error_code WebStorage::ReadRange(const std::string& path, uint64_t offset, uint64_t maxBytes,
                                      std::string& contents, uint64_t& size) {
    return System().ReadRange(path, offset, maxBytes, contents, size);
}

std::error_code WebStorage::Open(const std::string& path, OpenMode mode,
                                 std::unique_ptr<WritableFile>& file) {
    std::unique_ptr<WritableFile> opened;
    const std::error_code error = System().Open(path, mode, opened);
    // On failure the caller's `file` is left as it was. On success it gets the wrapper, without
    // which its Sync would reach memory only.
    if (!error) file = std::make_unique<File>(std::move(opened));
    return error;
}

std::error_code WebStorage::Rename(const std::string& from, const std::string& to) {
    const std::error_code error = System().Rename(from, to);
    Flush();
    return error;
}

std::error_code WebStorage::Remove(const std::string& path) {
    const std::error_code error = System().Remove(path);
    Flush();
    return error;
}

std::error_code WebStorage::SyncDirectory(const std::string& dir) {
    const std::error_code error = System().SyncDirectory(dir);
    Flush();
    return error;
}

bool WebStorage::Exists(const std::string& path) {
    return System().Exists(path);
}

}  // namespace boxpack

extern "C" EMSCRIPTEN_KEEPALIVE void boxpack_storage_ready() {
    // The callback is taken out before it runs, so a second call finds nothing to run.
    if (auto ready = std::exchange(boxpack::Ready(), nullptr)) ready();
}
