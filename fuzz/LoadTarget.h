#pragma once

#include <string>
#include <string_view>

namespace boxpack {

// The scene, template and build-list readers under fuzzing, through the loading path of
// `boxpack sim`: a build list is read as one (its scenes may name the shipped files beside it),
// a scene as a scene, and bytes that name neither "scenes" nor "nodes" as a template placed by
// a fixed wrapper scene. What loads runs two frames at the runner's frame time. The libFuzzer entry
// point (LoadFuzzer.cpp) and the replay of fuzz/regressions/load/ share this.
class LoadTarget {
public:
    // Frames run after a load, and their length (the runner's default): the first runs every
    // Start and Update, the second a physics step too.
    static constexpr int kFrames = 2;
    static constexpr float kFrameTime = 1.0f / 60.0f;

    // Runs one input. "" when it was handled soundly (loaded and ran, or refused with a
    // printable message, and every error-log line printable); else what went wrong. A crash, a
    // leak or a sanitizer report is the fuzzer's (or the replay's) to see. With `account`, what
    // happened is written there too, a line each: the refusal or the scene run, the log lines.
    static std::string Run(std::string_view bytes, std::string* account = nullptr);
};

}  // namespace boxpack
