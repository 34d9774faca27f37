// The game's web page: the shipped build in the page's file system, progress in IndexedDB.
#include <emscripten.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <string>

#include "app/Build.h"
#include "game/GameComponents.h"
#include "platform/host/Host.h"
#include "platform/web/WebRunner.h"
#include "platform/web/WebStorage.h"

namespace {

constexpr const char* kBuildList = "assets/build.json";
// Where the page's ?build= puts the build list it names (web/page-pre.js), played in place of
// the shipped one when it is there.
constexpr const char* kLocalBuildList = "assets/local-build.json";
constexpr const char* kDataDir = "/data";
constexpr int kNoDate = -2147483647;

std::unique_ptr<boxpack::WebRunner> runner;

// The page shows why the game did not start.
EM_JS(void, ShowFailure, (const char* why), {
    const text = UTF8ToString(why);
    console.error('boxpack: ' + text);
    if (Module.onFailure) Module.onFailure(text);
});

// The page's address may ask for fixed frames, as `boxpack play --frames` runs them:
// ?frames=N (then each frame steps 1/60 s, and after N the page holds still) and ?dt=S.
EM_JS(double, PageParameter, (const char* name, double fallback), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name));
    const number = value == null ? NaN : Number(value);
    return isFinite(number) ? number : fallback;
});

// ?date=YYYY-MM-DD fixes today's date (UTC) for the game, as `boxpack play --date` does: the
// day number, or `fallback` without one (or with one that is no real date).
// clang-format off
EM_JS(int, PageDate, (int fallback), {
    const value = new URLSearchParams(location.search).get('date');
    if (value == null || !/^[0-9]{4}-[0-9]{2}-[0-9]{2}$/.test(value)) return fallback;
    const time = Date.parse(value + 'T00:00:00Z');
    if (!isFinite(time) || new Date(time).toISOString().slice(0, 10) !== value) return fallback;
    return Math.floor(time / 86400000);
});
// clang-format on

}  // namespace

// The page does without the C++ demangler (41 KB of code, 13 KB of the download gzipped): only
// the default terminate handler and the dump's names of components of an unregistered type
// would use it, and both fall back to the mangled name, as for a name that cannot be
// demangled. Defined here, the C++ library's own is never linked into the page; the headless
// runner keeps it.
extern "C" char* __cxa_demangle(const char*, char*, size_t*, int* status) {
    if (status != nullptr) *status = -2;
    return nullptr;
}

int main() {
    boxpack::RegisterGameComponents();
    boxpack::WebStorage::Mount(kDataDir, [] {
        boxpack::WebRunner::Options options{
            .path = access(kLocalBuildList, F_OK) == 0 ? kLocalBuildList : kBuildList,
            .dataDir = kDataDir,
            .build = boxpack::kBuild};
        options.frames = static_cast<int>(PageParameter("frames", -1));
        options.fixedFrameTime = static_cast<float>(
            PageParameter("dt", options.frames >= 0 ? boxpack::Host::kFixedFrameTime : 0.0));
        if (const int day = PageDate(kNoDate); day != kNoDate) options.today = day;
        // A broken file is found after Start, in a task of its own: the runner stays, still.
        options.onFailure = [](const std::string& why) { ShowFailure(why.c_str()); };
        runner = std::make_unique<boxpack::WebRunner>(options);
        std::string error;
        if (!runner->Start(&error)) {
            ShowFailure(error.c_str());
            runner.reset();
        }
    });
    // The page lives on after main returns: the storage's callback starts the game.
    return 0;
}
