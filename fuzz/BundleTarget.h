#pragma once

#include <map>
#include <string>
#include <string_view>

namespace boxpack {

// The other readers of outside data under fuzzing, together as `boxpack sim --store --input`
// runs them: the store (FileStore), the analytics queue (AnalyticsQueue, and the upload body made
// from what it holds), the input script (InputScript), and a build list with its boot scene, so
// that the boot scene's components see a build and a store (SceneLoader's level arithmetic).
//
// An input is a bundle of files, each after a line that names it:
//   #build            a build list, written as fuzz-build.json beside the shipped scenes
//   #scene            a scene, written as fuzz-scene.json (the build list may name it)
//   #store            the store file, on an in-memory disk (SimulatedFileOps)
//   #queue            the analytics queue file, on the same disk
//   #input            an input script
// A part holds every byte up to the line that names the next one (its last newline included);
// bytes before the first such line are not part of any, and a part named again replaces the
// earlier one. Parts left out are missing files (no store, no queue, no input) or nothing to
// load.
//
// The queue's first event is taken out as an upload would; the build is loaded (or, without
// one, the scene alone), and what loads runs two frames with the script's input; the store then
// takes a write and the queue an event. The world is not dumped: the dump of a level scene cost
// more than everything else an input does, and reads nothing from outside. The libFuzzer entry
// point (BundleFuzzer.cpp) and the replay of fuzz/regressions/bundle/ share this.
class BundleTarget {
public:
    static constexpr int kFrames = 2;
    static constexpr float kFrameTime = 1.0f / 60.0f;

    // The parts of an input by name ("build", "scene", "store", "queue", "input").
    static std::map<std::string, std::string> Split(std::string_view bytes);

    // Runs one input. "" when it was handled soundly (every refusal and error-log line
    // printable, the upload body valid JSON); else what went wrong. With `account`, what
    // happened is written there too (see FuzzWorkspace::Account).
    static std::string Run(std::string_view bytes, std::string* account = nullptr);
};

}  // namespace boxpack
