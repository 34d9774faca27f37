/*
 * Turns a live scene into JSON keyed by node path. The constructor walks the tree once, filling
 * both the path table and the visiting order; Nodes then follows that order and passes the object
 * itself as the write context, so NodePath answers from the same table. DumpWorld adds the
 * analytics, store, clock and scene details. Nodes follows the stored pointers again, so the
 * scene's nodes must still exist by then; DumpWorld makes the dump and uses it within one call.
 */
#include "platform/sim/StateDump.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

namespace {

// Sibling names made unique in scene order: "Box", "Box#2", "Box#3".
class UniqueNames {
public:
    std::string Next(const std::string& name) {
        const int n = ++counts_[name];
        return n == 1 ? name : name + "#" + std::to_string(n);
    }

private:
    std::map<std::string, int> counts_;
};

std::string TypeKey(Component& component) {
    const std::string_view registered = component.TypeName();
    if (!registered.empty()) return std::string(registered);
    // Unregistered types (made in code) still get a readable, stable name.
    int status = 0;
    // The demangler returns a malloc'd buffer, hence std::free as the deleter; on failure the raw
    // typeid name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(component).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : typeid(component).name();
}

}  // namespace

StateDump::StateDump(const Scene& scene) : scene_(scene) {
    // The lambda takes itself as self because it cannot call itself by name. A parent is recorded
    // before its children: a root Room with two children named Box gives Room, Room/Box and
    // Room/Box#2.
    auto walk = [this](auto& self, const Node& node, const std::string& path) -> void {
        paths_[&node] = path;
        order_.push_back(&node);
        UniqueNames names;
        for (size_t i = 0; i < node.ChildCount(); ++i) {
            const Node* child = node.Child(i);
            // Skipped before Next is called, so a destroyed node uses up no number, and its whole
            // subtree is left out.
            if (child->IsDestroyed()) continue;
            self(self, *child, path + "/" + names.Next(child->Name()));
        }
    };
    UniqueNames roots;
    for (size_t i = 0; i < scene.RootCount(); ++i) {
        const Node* root = scene.Root(i);
        if (root->IsDestroyed()) continue;
        walk(walk, *root, roots.Next(root->Name()));
    }
}

std::string StateDump::NodePath(const Node& node) {
    auto it = paths_.find(&node);
    return it != paths_.end() ? it->second : node.Path();
}

Json StateDump::Nodes() {
    Json nodes = Json::object();
    for (const Node* node : order_) {
        // A node may have been destroyed since the constructor ran.
        if (node->IsDestroyed()) continue;
        const Vec3 position = node->Position();
        const Quat rotation = node->Rotation();
        const Vec3 scale = node->LossyScale();
        Json entry{
            {"active", node->ActiveSelf()},
            {"activeInHierarchy", node->ActiveInHierarchy()},
            {"position", CodecOf<Vec3>().Write(&position, *this)},
            {"rotation", CodecOf<Quat>().Write(&rotation, *this)},
            {"scale", CodecOf<Vec3>().Write(&scale, *this)},
            {"tag", node->Tag()},
            {"layer", node->Layer()},
        };
        Json components = Json::object();
        // Starts afresh for each node, so a suffix tells apart only components of one type on the
        // same node.
        UniqueNames types;
        for (size_t i = 0; i < node->ComponentCount(); ++i) {
            Component* component = node->ComponentAt(i);
            if (component->IsDestroyed()) continue;
            components[types.Next(TypeKey(*component))] = WriteFields(*component, *this);
        }
        entry["components"] = std::move(components);
        nodes[paths_[node]] = std::move(entry);
    }
    return nodes;
}

Json DumpWorld(Engine& engine) {
    Scene& scene = engine.GetScene();
    StateDump dump(scene);
    Json analytics = Json::array();
    for (const AnalyticsEvent& event : engine.GetAnalytics().Sent())
        analytics.push_back(AnalyticsEventToJson(event));
    Json store = Json::object();
    for (const auto& [key, value] : engine.GetStore().All()) store[key] = value;
    const Clock& clock = engine.GetClock();
    return Json{
        {"nodes", dump.Nodes()},
        {"analytics", std::move(analytics)},
        {"store", std::move(store)},
        {"time", {{"seconds", clock.Time()}, {"frames", clock.FrameCount()}}},
        {"scene",
         {{"name", scene.Name()}, {"file", scene.File()}, {"buildIndex", scene.BuildIndex()}}},
    };
}

}  // namespace boxpack
