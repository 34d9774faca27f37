// The game's web page: the shipped build in the page's file system, progress in IndexedDB.
#include <emscripten.h>

#include <memory>
#include <string>

#include "app/Build.h"
#include "game/GameComponents.h"
#include "platform/web/WebRunner.h"
#include "platform/web/WebStorage.h"

namespace {

constexpr const char* kBuildList = "assets/build.json";
constexpr const char* kDataDir = "/data";

std::unique_ptr<boxpack::WebRunner> runner;

// The page shows why the game did not start.
EM_JS(void, ShowFailure, (const char* why), {
    const text = UTF8ToString(why);
    console.error('boxpack: ' + text);
    if (Module.onFailure) Module.onFailure(text);
});

}  // namespace

int main() {
    boxpack::RegisterGameComponents();
    boxpack::WebStorage::Mount(kDataDir, [] {
        runner = std::make_unique<boxpack::WebRunner>(boxpack::WebRunner::Options{
            .path = kBuildList, .dataDir = kDataDir, .build = boxpack::kBuild});
        std::string error;
        if (!runner->Start(&error)) {
            ShowFailure(error.c_str());
            runner.reset();
        }
    });
    // The page lives on after main returns: the storage's callback starts the game.
    return 0;
}
