#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/Reflection.h"

namespace boxpack {

class Engine;
class Node;
class Scene;

// Names every node of a scene by a unique path from the scene's roots: names joined by '/', a
// second sibling of the same name is "Name#2", a third "Name#3", in scene order. Destroyed
// nodes are left out. The names hold for the scene as it was when this was made.
class StateDump final : public WriteContext {
public:
    explicit StateDump(const Scene& scene);

    // The node's unique path; for a node this scene does not hold, its plain path.
    std::string NodePath(const Node& node) override;
    // Every node by unique path: active, activeInHierarchy, world position, rotation (Euler
    // degrees), lossy scale, tag, layer and components (by type name, "Type#2" for a second of
    // a type, with every reflected field).
    Json Nodes();

private:
    const Scene& scene_;
    std::unordered_map<const Node*, std::string> paths_;
    std::vector<const Node*> order_;  // depth-first, scene order
};

// The world as stable JSON: "nodes" (StateDump::Nodes of the current scene), "analytics" (the
// events sent, in order), "store" (every key and value), "time" (game time in seconds and frame
// count) and "scene" (name, file and build index). The same run gives the same text.
Json DumpWorld(Engine& engine);

}  // namespace boxpack
