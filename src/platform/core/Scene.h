#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Template.h"

namespace boxpack {

class Component;
class Engine;

// The loaded scene: owns the root nodes, keeps every component in scene order (the order they
// were created), the pending Starts, and the objects destroyed this frame until reclaimed.
class Scene {
public:
    explicit Scene(Engine& engine, std::string name = {});
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& GetEngine() const { return engine_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // The file this scene was read from; empty for scenes built in code.
    const std::string& File() const { return file_; }
    void SetFile(std::string file) { file_ = std::move(file); }
    int BuildIndex() const { return buildIndex_; }
    void SetBuildIndex(int index) { buildIndex_ = index; }

    // A new, active node under `parent` (null: a root node).
    Node* CreateNode(std::string name, Node* parent = nullptr);

    size_t RootCount() const { return roots_.size(); }
    Node* Root(size_t index) const { return roots_[index].get(); }
    // The node at a '/'-separated path from the roots; null when absent.
    Node* Find(std::string_view path) const;
    // The first node (depth-first, scene order) active in the hierarchy with this tag.
    Node* FindWithTag(std::string_view tag) const;
    std::vector<Node*> FindAllWithTag(std::string_view tag) const;

    // A copy of the template's node tree under `parent` (null: a root), at the template's own
    // local transform. Components wake as for any object created during play.
    Node* Instantiate(const Template& source, Node* parent = nullptr);
    // The same, placed at a world pose.
    Node* Instantiate(const Template& source, Vec3 position, Quat rotation, Node* parent = nullptr);

    // Destroys a node (with its components and children) or a component. Handles read as
    // absent at once; memory goes at the end of the frame.
    void Destroy(Object* object);
    // The same after `delay` seconds of game time (a delay of 0 destroys at once).
    void Destroy(Object* object, float delay);

    // Depth-first visit of every node, roots in order.
    template <class F>
    void VisitNodes(bool includeInactive, F&& visit) const {
        for (auto& root : roots_)
            if (!root->IsDestroyed() && !root->Visit(includeInactive, visit)) return;
    }
    // Every live component of type T on a node active in the hierarchy, in scene order.
    template <class T>
    std::vector<T*> FindComponents() const {
        std::vector<T*> out;
        for (auto& ref : components_)
            if (auto* c = ref.Get())
                if (auto* t = dynamic_cast<T*>(c); t && c->GetNode().ActiveInHierarchy())
                    out.push_back(t);
        return out;
    }
    template <class T>
    T* FindComponent() const {
        for (auto& ref : components_)
            if (auto* c = ref.Get())
                if (auto* t = dynamic_cast<T*>(c); t && c->GetNode().ActiveInHierarchy()) return t;
        return nullptr;
    }

    // Changes whenever a transform or an active flag anywhere in the scene changes, so that
    // observers (physics) can skip their sync when nothing moved.
    uint64_t ChangeEpoch() const { return changeEpoch_; }
    void NoteChange() { ++changeEpoch_; }

    // --- engine internals ---
    void RegisterComponent(Component* component);
    void QueueStart(Component* component);
    // Runs the pending Starts (those queued while running go next time round).
    void RunPendingStarts();
    bool HasPendingStarts() const { return !pendingStarts_.empty(); }
    // Calls `f` on every started, enabled component on an active node, in scene order; those
    // created during the walk wait for the next walk.
    template <class F>
    void ForEachRunning(F&& f) {
        const size_t count = components_.size();
        for (size_t i = 0; i < count; ++i) {
            Component* c = components_[i].Get();
            if (c != nullptr && c->Started() && c->IsActiveAndEnabled()) f(*c);
        }
    }
    void AdoptRoot(std::unique_ptr<Node> node);
    std::unique_ptr<Node> ReleaseRoot(Node* node);
    void Bury(std::unique_ptr<Node> node);
    // Frees what was destroyed this frame.
    void Reclaim();
    // Destroys every node (scene unload).
    void DestroyAll();

private:
    Engine& engine_;
    std::string name_;
    std::string file_;
    int buildIndex_ = -1;
    std::vector<std::unique_ptr<Node>> roots_;
    std::vector<Ref<Component>> components_;
    std::vector<Ref<Component>> pendingStarts_;
    std::vector<std::unique_ptr<Node>> graveyard_;
    bool hasDestroyedComponents_ = false;
    bool destroyedSinceReclaim_ = false;
    uint64_t changeEpoch_ = 1;
};

}  // namespace boxpack
