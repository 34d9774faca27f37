#pragma once

#include <functional>
#include <string>

namespace boxpack {

class Scene;

// Checks that span a whole scene file rather than one component: a component that needs
// another somewhere in the scene, or what the scene at a build index must hold. The scene reader
// runs every registered check on each scene file it reads, once every field is set and every
// component's own check (Component::Validate) has passed; a non-empty text refuses the file with
// that reason. The scene's build index is known then (-1 for a scene read outside the build).
// Registration is explicit, like component types (the game registers its checks with its
// components).
class SceneChecks {
public:
    // The reason the scene is refused, or an empty text.
    using Check = std::function<std::string(const Scene& scene)>;

    // Adds a check under a name; a second check of the same name replaces the first.
    static void Add(const std::string& name, Check check);
    // The first refusal of the checks, in the order they were added; empty when all pass.
    static std::string Run(const Scene& scene);
};

}  // namespace boxpack
