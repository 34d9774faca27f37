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

// The page's address may ask for fixed frames, as `boxpack play --frames` runs them:
// ?frames=N (then each frame steps 1/60 s) and ?dt=S.
EM_JS(double, PageParameter, (const char* name, double fallback), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name));
    const number = value == null ? NaN : Number(value);
    return isFinite(number) ? number : fallback;
});

// ?build=NAME plays another build list, NAME.json from the page's own folder, written beside
// the shipped one in the page's file system so that its scenes are the shipped scenes (a
// developer's or a test's build list naming a collector on this machine). Only a page served
// from this machine honours it: a link must not make a player's page send its events to an
// address of the link's choosing. Returns whether the list is being read; the answer comes to
// boxpack_build_list_read. (JavaScript: not formatted; no backslashes, which the build's
// metadata would not keep.)
// clang-format off
EM_JS(int, ReadPageBuildList, (), {
    const name = new URLSearchParams(location.search).get('build');
    if (name == null) return 0;
    const host = location.hostname;
    if (!(host == 'localhost' || host == '[::1]' || /^127[.][0-9]+[.][0-9]+[.][0-9]+$/.test(host))) {
        console.warn('boxpack: ?build= is taken only from a page on localhost; the shipped build plays');
        return 0;
    }
    const path = '/assets/' + name;
    const done = function(error) {
        Module.boxpackBuildList = {path: path.substring(1), error: error};
        Module._boxpack_build_list_read();
    };
    if (!/^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,200}[.]json$/.test(name)) {
        setTimeout(done, 0, '?build=' + name + ": not the name of a .json file in the page's folder");
    } else if (FS.analyzePath(path).exists) {
        setTimeout(done, 0, '?build=' + name + ': the shipped build has a file of that name');
    } else {
        fetch(name, {cache: 'no-store'}).then(function(response) {
            if (!response.ok) throw new Error('HTTP ' + response.status);
            return response.arrayBuffer();
        }).then(function(data) {
            FS.writeFile(path, new Uint8Array(data));
            done('');
        }).catch(function(error) {
            done('?build=' + name + ': cannot read it (' + (error.message || error) + ')');
        });
    }
    return 1;
});

EM_JS(void, TakePageBuildList, (char* path, int pathSize, char* error, int errorSize), {
    const list = Module.boxpackBuildList;
    stringToUTF8(list.path, path, pathSize);
    stringToUTF8(list.error, error, errorSize);
});
// clang-format on

void Start(std::string path) {
    boxpack::WebRunner::Options options{
        .path = std::move(path), .dataDir = kDataDir, .build = boxpack::kBuild};
    options.frames = static_cast<int>(PageParameter("frames", -1));
    options.fixedFrameTime =
        static_cast<float>(PageParameter("dt", options.frames >= 0 ? 1.0 / 60.0 : 0.0));
    runner = std::make_unique<boxpack::WebRunner>(options);
    std::string error;
    if (!runner->Start(&error)) {
        ShowFailure(error.c_str());
        runner.reset();
    }
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void boxpack_build_list_read() {
    char path[300], error[600];
    TakePageBuildList(path, sizeof path, error, sizeof error);
    if (error[0] != '\0')
        ShowFailure(error);
    else
        Start(path);
}

int main() {
    boxpack::RegisterGameComponents();
    boxpack::WebStorage::Mount(kDataDir, [] {
        if (!ReadPageBuildList()) Start(kBuildList);
    });
    // The page lives on after main returns: the storage's callback starts the game.
    return 0;
}
