/*
 * Keeps the scene tree consistent as nodes are activated, moved, posed and destroyed. A node
 * caches two things derived from its ancestors: the active-in-hierarchy flag, pushed down at once
 * when it changes, and the world pose, only marked stale on a change and recomputed on the next
 * read. Component callbacks may alter the tree, so waking and tearing down work from snapshots,
 * weak handles or indices instead of live iterators. Destroyed objects stay in memory until a
 * later reclaim pass frees them.
 */
#include "platform/core/Node.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/Scene.h"

namespace boxpack {

Node::Node(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

Node::~Node() {
    // Children and components go first, while this node is still whole.
    children_.clear();
    components_.clear();
}

void Node::SetLayer(int layer) {
    layer_ = std::clamp(layer, 0, 31);
    scene_->NoteChange();
}

bool Node::IsGone(const Component* c) {
    return c->IsDestroyed();
}

// --- active flags ---

void Node::SetActive(bool active) {
    if (activeSelf_ == active || IsDestroyed()) return;
    activeSelf_ = active;
    UpdateActiveInHierarchy(parent_ == nullptr || parent_->activeInHierarchy_);
}

// Flags settle across the whole subtree before any component wakes, so an Awake sees the final
// active states. Only a change to active wakes anything.
void Node::UpdateActiveInHierarchy(bool parentActive) {
    if (PropagateActive(parentActive) && activeInHierarchy_) WakeSubtree();
}

bool Node::PropagateActive(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    // A child's flag depends only on its own setting and this one, so an unchanged value ends the
    // descent here.
    if (now == activeInHierarchy_) return false;
    activeInHierarchy_ = now;
    scene_->NoteChange();
    for (auto& child : children_) child->PropagateActive(now);
    return true;
}

void Node::WakeSubtree() {
    // Collected first: Awake may change the tree it is walking.
    std::vector<Ref<Component>> sleeping;
    Visit(false, [&](const Node& n) {
        for (auto& c : n.components_)
            if (!c->IsDestroyed() && !c->Started()) sleeping.emplace_back(c.get());
        return true;
    });
    // The weak handles and the repeated active test matter: an earlier Awake may have destroyed a
    // later component or switched its node off.
    for (auto& ref : sleeping)
        if (Component* c = ref.Get(); c && c->GetNode().ActiveInHierarchy()) {
            if (!c->Awoken()) c->RunAwake();
            if (!c->IsDestroyed()) scene_->QueueStart(c);
        }
}

// --- hierarchy ---

void Node::SetParent(Node* parent, bool keepWorld) {
    if (parent == parent_ || IsDestroyed()) return;
    // Refusing itself or a descendant as parent keeps the tree free of cycles. The self test is
    // separate because IsDescendantOf does not count the node itself.
    if (parent != nullptr && (parent == this || parent->IsDescendantOf(this))) return;
    // World values are read before detaching, because they are computed through parent_, which
    // ReleaseChild clears.
    const Vec3 worldPosition = Position();
    const Quat worldRotation = Rotation();
    const Vec3 worldScale = LossyScale();

    std::unique_ptr<Node> self =
        parent_ != nullptr ? parent_->ReleaseChild(this) : scene_->ReleaseRoot(this);
    if (!self) return;
    if (parent != nullptr)
        parent->AdoptChild(std::move(self));
    else
        scene_->AdoptRoot(std::move(self));

    if (keepWorld) {
        // The new local scale is the old world scale divided by the new parent's, per axis: 2
        // under a parent of 4 gives 0.5. Where the parent's scale is zero the world value is used
        // undivided.
        const Vec3 parentScale = parent_ != nullptr ? parent_->LossyScale() : Vec3(1.0f);
        localScale_ = Vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                           parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                           parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z);
        MarkTransformDirty();
        SetPositionAndRotation(worldPosition, worldRotation);
    } else {
        MarkTransformDirty();
    }
    UpdateActiveInHierarchy(parent_ == nullptr || parent_->activeInHierarchy_);
}

std::unique_ptr<Node> Node::ReleaseChild(Node* child) {
    // From the back, as Scene::ReleaseRoot: the newest child is the likeliest to go.
    auto it = std::find_if(children_.rbegin(), children_.rend(),
                           [child](const auto& c) { return c.get() == child; });
    if (it == children_.rend()) return nullptr;
    std::unique_ptr<Node> owned = std::move(*it);
    // A reverse iterator's base() lies one element past it, so next(it).base() is the forward
    // iterator to the same slot: for C in {A, B, C} it points at index 2.
    children_.erase(std::next(it).base());
    owned->parent_ = nullptr;
    return owned;
}

void Node::AdoptChild(std::unique_ptr<Node> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
}

int Node::SiblingIndex() const {
    if (parent_ == nullptr) {
        for (size_t i = 0; i < scene_->RootCount(); ++i)
            if (scene_->Root(i) == this) return static_cast<int>(i);
        return -1;
    }
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return static_cast<int>(i);
    return -1;
}

// Takes one name per turn: "Lid/Handle" looks up "Lid", then "Handle" below it. Empty parts and
// "." are skipped, so "Lid//Handle" gives the same result and an empty path returns this node.
// There is no backtracking: if the first live "Lid" has no "Handle", a second "Lid" is not tried.
Node* Node::Find(std::string_view path) const {
    const Node* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        const Node* next = nullptr;
        for (auto& child : current->children_)
            if (!child->IsDestroyed() && child->name_ == part) {
                next = child.get();
                break;
            }
        if (next == nullptr) return nullptr;
        current = next;
    }
    return const_cast<Node*>(current);
}

std::string Node::Path() const {
    return parent_ == nullptr ? name_ : parent_->Path() + "/" + name_;
}

bool Node::IsDescendantOf(const Node* ancestor) const {
    for (const Node* n = parent_; n != nullptr; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

// --- transform ---

void Node::MarkTransformDirty() {
    // The walk does not stop at nodes that are already stale, because transformVersion_ must count
    // this change in every descendant too.
    ++transformVersion_;
    worldDirty_ = true;
    scene_->NoteChange();
    for (auto& child : children_) child->MarkTransformDirty();
}

void Node::RefreshWorld() const {
    if (!worldDirty_) return;
    const Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                       glm::scale(Mat4(1.0f), localScale_);
    if (parent_ != nullptr) {
        // Reading through the parent's getters refreshes stale ancestors first. Rotation is
        // composed from quaternions rather than taken from the matrix, where scale is mixed in.
        localToWorld_ = parent_->LocalToWorld() * local;
        worldRotation_ = glm::normalize(parent_->Rotation() * localRotation_);
    } else {
        localToWorld_ = local;
        worldRotation_ = localRotation_;
    }
    worldDirty_ = false;
}

const Mat4& Node::LocalToWorld() const {
    RefreshWorld();
    return localToWorld_;
}

void Node::SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    MarkTransformDirty();
}

void Node::SetLocalRotation(Quat q) {
    localRotation_ = glm::normalize(q);
    MarkTransformDirty();
}

void Node::SetLocalScale(Vec3 s) {
    localScale_ = s;
    MarkTransformDirty();
}

Vec3 Node::Position() const {
    return Vec3(LocalToWorld()[3]);
}

void Node::SetPosition(Vec3 world) {
    SetLocalPosition(parent_ != nullptr ? parent_->InverseTransformPoint(world) : world);
}

Quat Node::Rotation() const {
    RefreshWorld();
    return worldRotation_;
}

void Node::SetRotation(Quat world) {
    SetLocalRotation(parent_ != nullptr ? glm::inverse(parent_->Rotation()) * world : world);
}

Vec3 Node::LossyScale() const {
    Vec3 s = localScale_;
    for (const Node* n = parent_; n != nullptr; n = n->parent_) s *= n->localScale_;
    return s;
}

// Sets both parts before a single dirty pass, so transformVersion_ rises by one, not by two as
// with the separate setters.
void Node::SetPositionAndRotation(Vec3 world, Quat rotation) {
    if (parent_ != nullptr) {
        localPosition_ = parent_->InverseTransformPoint(world);
        localRotation_ = glm::normalize(glm::inverse(parent_->Rotation()) * rotation);
    } else {
        localPosition_ = world;
        localRotation_ = glm::normalize(rotation);
    }
    MarkTransformDirty();
}

void Node::SetUp(Vec3 up) {
    const float len = glm::length(up);
    if (len == 0.0f) return;
    // glm::rotation needs unit vectors and gives the shortest turn from +Y to `up`, so any earlier
    // heading about that axis is replaced.
    SetRotation(glm::rotation(Vec3(0, 1, 0), up / len));
}

// --- components ---

Component* Node::Attach(std::unique_ptr<Component> component, bool wake) {
    Component* raw = component.get();
    raw->BindNode(this);
    components_.push_back(std::move(component));
    scene_->RegisterComponent(raw);
    scene_->NoteChange();
    // A component attached to an inactive node, or with wake false, stays asleep until WakeSubtree
    // reaches it.
    if (wake && activeInHierarchy_) {
        raw->RunAwake();
        if (!raw->IsDestroyed()) scene_->QueueStart(raw);
    }
    return raw;
}

// --- destruction ---

void Node::DestroyTree() {
    if (IsDestroyed()) return;
    // Marked before the callbacks run, so a nested call on this node returns at once.
    MarkDestroyed();
    scene_->NoteChange();
    // OnDestroy may add components to this node, or add, move or destroy its children, so the
    // lists are walked by index and by snapshot: components added meanwhile go too, children
    // moved elsewhere stay, and children added meanwhile go in another pass.
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->RunDestroy();
    for (bool again = true; again;) {
        again = false;
        std::vector<Node*> children;
        children.reserve(children_.size());
        for (auto& child : children_) children.push_back(child.get());
        for (Node* child : children)
            if (child->parent_ == this && !child->IsDestroyed()) {
                child->DestroyTree();
                again = true;
            }
    }
}

void Node::ReclaimDestroyed() {
    std::erase_if(components_, [](const auto& c) { return c->IsDestroyed(); });
    std::erase_if(children_, [](const auto& c) { return c->IsDestroyed(); });
    for (auto& child : children_) child->ReclaimDestroyed();
}

}  // namespace boxpack
