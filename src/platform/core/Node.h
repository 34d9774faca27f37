#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Ref.h"

namespace boxpack {

class Component;
class Scene;

// A node of the scene graph: name, tag, physics layer, active flag, transform, ordered children
// and components. The scene owns root nodes; a node owns its children and components.
class Node final : public Object {
public:
    // Use Scene::CreateNode or Node::CreateChild; a node always belongs to a scene.
    Node(Scene& scene, std::string name);
    ~Node() override;

    Scene& GetScene() const { return *scene_; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    // Physics layer, 0 to 31; decides which ray masks see the node's colliders.
    int Layer() const { return layer_; }
    void SetLayer(int layer);

    // --- active flags ---
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    // Activating a node for the first time wakes its components (Awake now, Start pending).
    void SetActive(bool active);

    // --- hierarchy ---
    Node* Parent() const { return parent_; }
    // Moves the node under `parent` (null: to the scene's roots), appended as the last child.
    // With keepWorld the world position, rotation and scale stay as they were.
    void SetParent(Node* parent, bool keepWorld = true);
    size_t ChildCount() const { return children_.size(); }
    Node* Child(size_t index) const { return children_[index].get(); }
    int SiblingIndex() const;
    // A descendant by a path of names separated by '/', e.g. "Lid/Handle"; null when absent.
    // The first child of each name wins.
    Node* Find(std::string_view path) const;
    // Names from the root, separated by '/'.
    std::string Path() const;
    bool IsDescendantOf(const Node* ancestor) const;

    // --- transform ---
    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p);
    Quat LocalRotation() const { return localRotation_; }
    void SetLocalRotation(Quat q);
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s);
    Vec3 LocalEulerAngles() const { return EulerFromQuat(localRotation_); }
    void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(QuatFromEuler(degrees)); }

    Vec3 Position() const;
    void SetPosition(Vec3 world);
    Quat Rotation() const;
    void SetRotation(Quat world);
    Vec3 EulerAngles() const { return EulerFromQuat(Rotation()); }
    void SetEulerAngles(Vec3 degrees) { SetRotation(QuatFromEuler(degrees)); }
    // Scale in world space, ignoring shear (the product of the scales up the chain).
    Vec3 LossyScale() const;
    void SetPositionAndRotation(Vec3 world, Quat rotation);

    Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }
    Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
    Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }
    void SetUp(Vec3 up);

    const Mat4& LocalToWorld() const;
    Mat4 WorldToLocal() const { return glm::inverse(LocalToWorld()); }
    Vec3 TransformPoint(Vec3 local) const { return Vec3(LocalToWorld() * Vec4(local, 1.0f)); }
    Vec3 InverseTransformPoint(Vec3 world) const {
        return Vec3(WorldToLocal() * Vec4(world, 1.0f));
    }
    Vec3 TransformDirection(Vec3 local) const { return Rotation() * local; }

    // Counts every change to this node's world transform (its own or an ancestor's); observers
    // compare it to the copy they took.
    uint64_t TransformVersion() const { return transformVersion_; }

    // --- components ---
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned));
        return raw;
    }
    // Attaches a component made elsewhere (the scene reader); wakes it if the node is active.
    Component* Attach(std::unique_ptr<Component> component, bool wake = true);

    size_t ComponentCount() const { return components_.size(); }
    Component* ComponentAt(size_t index) const { return components_[index].get(); }

    // The first live component of type T on this node, or null.
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGone(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGone(c.get())) out.push_back(t);
        return out;
    }
    // This node first, then its descendants depth-first; only nodes active in the hierarchy
    // unless includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        Visit(includeInactive, [&](const Node& n) {
            found = n.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        Visit(includeInactive, [&](const Node& n) {
            for (T* t : n.GetComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    // This node first, then its ancestors up to the root.
    template <class T>
    T* GetComponentInParent() const {
        for (const Node* n = this; n != nullptr; n = n->parent_)
            if (T* t = n->GetComponent<T>()) return t;
        return nullptr;
    }

    // Depth-first walk from this node; `visit` returns false to stop. Skips inactive subtrees
    // unless includeInactive.
    template <class F>
    bool Visit(bool includeInactive, F&& visit) const {
        if (!includeInactive && !activeInHierarchy_) return true;
        if (!visit(*this)) return false;
        for (auto& child : children_)
            if (!child->IsDestroyed() && !child->Visit(includeInactive, visit)) return false;
        return true;
    }

    // Engine internals: used by Scene and the scene reader.
    // Awake, then a pending Start, for every sleeping component of an active subtree.
    void WakeSubtree();
    // Recomputes active-in-hierarchy from the parent (after a node is attached).
    void RefreshActive() {
        UpdateActiveInHierarchy(parent_ == nullptr || parent_->activeInHierarchy_);
    }
    void DestroyTree();
    std::unique_ptr<Node> ReleaseChild(Node* child);
    void AdoptChild(std::unique_ptr<Node> child);
    void ReclaimDestroyed();

private:
    static bool IsGone(const Component* c);
    void MarkTransformDirty();
    void UpdateActiveInHierarchy(bool parentActive);
    bool PropagateActive(bool parentActive);
    void RefreshWorld() const;

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;

    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;

    Vec3 localPosition_{0.0f};
    Quat localRotation_ = kIdentityRotation;
    Vec3 localScale_{1.0f};

    mutable bool worldDirty_ = true;
    mutable Mat4 localToWorld_{1.0f};
    mutable Quat worldRotation_ = kIdentityRotation;
    uint64_t transformVersion_ = 0;
};

}  // namespace boxpack
