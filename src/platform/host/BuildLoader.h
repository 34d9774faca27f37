#pragma once

#include <string>

namespace boxpack {

class Engine;

// How play starts: loads a build list (its boot scene, scene 0) or one scene file on its own
// into an engine. Every runner loads through it, as do the tools that play a build.
class BuildLoader {
public:
    // How much of a build Load reads before its first frame.
    enum class Check {
        Whole,         // every scene, read and checked (Engine::CheckBuild), then scene 0
        BootSceneOnly  // scene 0 only; the others are read and checked as play reaches them
    };
    // Loads `path` into `engine`: a build list's scene 0 after the check asked for (the build
    // list then stays the engine's), or a scene file alone. False with the first refusal.
    static bool Load(Engine& engine, const std::string& path, std::string* error,
                     Check check = Check::Whole);
};

}  // namespace boxpack
