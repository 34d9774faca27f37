#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "platform/core/Math.h"
#include "platform/data/Reflection.h"
#include "platform/data/TemplateAsset.h"

namespace boxpack {

class Engine;
class Node;
class Scene;

// Reads scene and template files (the format is in docs/scene-format.md). Every broken file is
// refused with one message naming the file, the node path, the field and what was expected.
// A read either succeeds whole or leaves nothing behind: no nodes, no cached templates.
class SceneReader {
public:
    // Deepest nesting of nodes (children and templates together) a file may have.
    static constexpr int kMaxDepth = 256;
    // Most nodes one read may make (a scene with every template it places, or one template
    // copy): far more than a level needs, few enough to load in well under a second.
    static constexpr int kMaxNodes = 100000;

    // Builds the scene file at `path` into `scene` (which must be empty) without waking anything.
    // False with a message on a broken file; the scene is then left empty.
    static bool ReadScene(Scene& scene, const std::string& path, std::string* error);
    // The same from JSON already parsed; `file` names it in messages and anchors relative paths.
    static bool ReadSceneJson(Scene& scene, const Json& data, const std::string& file,
                              std::string* error);
    // The same for data ReadSceneJson accepted before in this engine, at the same build index
    // of the same build (Engine::CheckBuild keeps it): built again without running the
    // components' checks, the scene's checks or those of the templates its fields name.
    static bool ReadCheckedSceneJson(Scene& scene, const Json& data, const std::string& file,
                                     std::string* error);
    // Loads (once per engine) and checks a template file. Null with a message when broken.
    static Template LoadTemplate(Engine& engine, const std::string& path, std::string* error);
    // A copy of a template's tree under `parent`, at `pose` (world) when given, else at the
    // template's own local transform; its components wake as objects made during play do. The
    // template was checked when it was loaded; the copy is not checked again.
    // Null (with the reason in the error log) for a null template or a destroyed parent.
    static Node* Instantiate(Scene& scene, const Template& source, Node* parent,
                             const std::pair<Vec3, Quat>* pose);
    // For a component's checks (Component::Validate) of a template one of its fields names:
    // builds a copy of `source` in a scene of its own, wakes nothing (no Awake: nothing joins
    // the physics world or any other service), runs no checks of the copy's own, and returns
    // what `check` says of the copy's root: empty when it is fine, else the reason. "cannot be
    // copied" when no copy can be built, "is not given" for a null template. The copy is gone
    // when this returns; `check` must not keep anything of it.
    static std::string CheckTemplate(Engine& engine, const Template& source,
                                     const std::function<std::string(const Node& root)>& check);
};

}  // namespace boxpack
