/*
 * Owns a scene's root nodes and carries its objects through creation, starting and destruction.
 * Destruction has two steps: Destroy runs the teardown at once, while the memory stays in the
 * graveyard or in the owning node until Reclaim frees it, so raw pointers held meanwhile still
 * point at an object. Starts are queued when a component wakes and run later by RunPendingStarts.
 * The component lists hold weak handles, so destroyed entries read as null.
 */
#include "platform/core/Scene.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"

namespace boxpack {

Scene::Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

// Done explicitly while the scene's members still exist, because nodes call back into the scene
// through a plain pointer during teardown.
Scene::~Scene() {
    DestroyAll();
    Reclaim();
}

Node* Scene::CreateNode(std::string name, Node* parent) {
    auto node = std::make_unique<Node>(*this, std::move(name));
    Node* raw = node.get();
    if (parent != nullptr && !parent->IsDestroyed()) {
        parent->AdoptChild(std::move(node));
        // A new node starts out active, so under an inactive parent its flag must be switched off
        // here.
        raw->RefreshActive();
    } else {
        roots_.push_back(std::move(node));
    }
    NoteChange();
    return raw;
}

Node* Scene::Find(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // "/Box/Lid" finds the first live root "Box" and leaves "Lid" to Node::Find; other roots named
    // "Box" are not tried.
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (auto& root : roots_) {
        if (root->IsDestroyed() || root->Name() != first) continue;
        return slash == std::string_view::npos ? root.get() : root->Find(path.substr(slash + 1));
    }
    return nullptr;
}

Node* Scene::FindWithTag(std::string_view tag) const {
    Node* found = nullptr;
    VisitNodes(false, [&](const Node& n) {
        if (n.Tag() == tag) found = const_cast<Node*>(&n);
        return found == nullptr;
    });
    return found;
}

std::vector<Node*> Scene::FindAllWithTag(std::string_view tag) const {
    std::vector<Node*> out;
    VisitNodes(false, [&](const Node& n) {
        if (n.Tag() == tag) out.push_back(const_cast<Node*>(&n));
        return true;
    });
    return out;
}

Node* Scene::Instantiate(const Template& source, Node* parent) {
    return engine_.InstantiateTemplate(*this, source, parent, nullptr);
}

Node* Scene::Instantiate(const Template& source, Vec3 position, Quat rotation, Node* parent) {
    const std::pair<Vec3, Quat> pose{position, rotation};
    return engine_.InstantiateTemplate(*this, source, parent, &pose);
}

void Scene::Destroy(Object* object) {
    if (object == nullptr || object->IsDestroyed()) return;
    if (auto* node = dynamic_cast<Node*>(object)) {
        // Detached first, so nothing walking the tree meets it; then torn down.
        std::unique_ptr<Node> owned =
            node->Parent() != nullptr ? node->Parent()->ReleaseChild(node) : ReleaseRoot(node);
        node->DestroyTree();
        if (owned) graveyard_.push_back(std::move(owned));
    } else if (auto* component = dynamic_cast<Component*>(object)) {
        component->RunDestroy();
        // The component is still in its node's list, and this makes Reclaim walk the trees to drop
        // it. A destroyed node needs no such walk, having already left the tree.
        hasDestroyedComponents_ = true;
    }
    destroyedSinceReclaim_ = true;
    NoteChange();
}

void Scene::Destroy(Object* object, float delay) {
    if (delay <= 0.0f) {
        Destroy(object);
        return;
    }
    engine_.GetScheduler().DestroyLater(object, delay);
}

void Scene::RegisterComponent(Component* component) {
    components_.emplace_back(component);
}

void Scene::QueueStart(Component* component) {
    // Without the queued mark, a component whose node is switched off and on again before its
    // Start would be entered twice.
    if (component->Started() || component->StartQueued()) return;
    component->SetStartQueued(true);
    pendingStarts_.emplace_back(component);
}

void Scene::RunPendingStarts() {
    // Starts queued by these Starts run in this same call, before any step.
    for (size_t i = 0; i < pendingStarts_.size(); ++i) {
        // Read by index and afresh each turn, since a Start may queue more and so reallocate the
        // list.
        Component* c = pendingStarts_[i].Get();
        if (c == nullptr) continue;
        if (!c->IsActiveAndEnabled()) {
            // Deactivated or disabled meanwhile: it starts when it runs again.
            c->SetStartQueued(false);
            continue;
        }
        c->RunStart();
    }
    pendingStarts_.clear();
}

void Scene::AdoptRoot(std::unique_ptr<Node> node) {
    roots_.push_back(std::move(node));
}

std::unique_ptr<Node> Scene::ReleaseRoot(Node* node) {
    // From the back: unloading destroys the last root first, and what play makes and destroys
    // is mostly recent, so releasing every root of a scene is linear, not quadratic.
    auto it = std::find_if(roots_.rbegin(), roots_.rend(),
                           [node](const auto& r) { return r.get() == node; });
    if (it == roots_.rend()) return nullptr;
    std::unique_ptr<Node> owned = std::move(*it);
    roots_.erase(std::next(it).base());
    return owned;
}

void Scene::Bury(std::unique_ptr<Node> node) {
    if (node) graveyard_.push_back(std::move(node));
}

void Scene::Reclaim() {
    graveyard_.clear();
    if (hasDestroyedComponents_) {
        for (auto& root : roots_) root->ReclaimDestroyed();
        hasDestroyedComponents_ = false;
    }
    // Handles resolve through the id table, not the object's memory, so they can be tested after
    // the graveyard is freed.
    if (destroyedSinceReclaim_) {
        // The scene-order list keeps only live components.
        std::erase_if(components_, [](const Ref<Component>& r) { return !r; });
        destroyedSinceReclaim_ = false;
    }
}

// The last root is looked up anew each turn, so roots created during teardown go too; the loop
// ends because Destroy takes each root out of roots_.
void Scene::DestroyAll() {
    while (!roots_.empty()) Destroy(roots_.back().get());
    pendingStarts_.clear();
}

}  // namespace boxpack
