/*
 * Runs a conveyor of item stacks that the player drags sideways. A press that hits the conveyor's
 * layers starts a drag, and Update then moves the pivot toward the pointer at a limited speed.
 * Each stack has a count, varied in Awake if asked, used in Start to build the stack, lowered by
 * DropItem and raised by Refund. The stacks' first pieces are registered with the holder, which is
 * told to finish when a drop leaves the total at zero. Two tweened moves lower the whole conveyor,
 * one of them bringing it back.
 */
#include "supply/SliderController.h"

#include <cmath>
#include <string>

#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Numbers.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"

namespace boxpack {

namespace {

// How far the pivot may wander from where it started before the conveyor counts as slid.
constexpr float kSlidDistance = 3.0f;
constexpr float kMoveDownDistance = 10.0f;
constexpr float kMoveDownSeconds = 1.0f;
// The dip takes 3 seconds in all: 0.5 down, 2 held, 0.5 up.
constexpr float kDipDistance = 2.0f;
constexpr float kDipSeconds = 0.5f;
constexpr float kDipHoldSeconds = 2.0f;

}  // namespace

void SliderController::Reflect(Reflector& r) {
    r.Field("isSlided", isSlided);
    r.Field("minX", minX);
    r.Field("maxX", maxX);
    r.Field("layerMask", layerMask);
    r.Field("sliderPivot", sliderPivot, {.required = true});
    r.Field("slideForce", slideForce);
    r.Field("sliderData", sliderData);
    r.Field("holderController", holderController, {.required = true});
    r.Method("MoveDown", [this] { MoveDown(); });
    r.Method("MoveDownUp", [this] { MoveDownUp(); });
}

// Returns the first problem found, or an empty string when the settings are usable. Equal limits
// pass and pin the pivot to one x while it is dragged.
std::string SliderController::Validate() const {
    if (minX > maxX)
        return "'minX' (" + NumberText(minX) + ") must not be above 'maxX' (" + NumberText(maxX) +
               ")";
    // Written as a negated comparison so that NaN is refused as well as zero and negative values.
    if (!(slideForce > 0.0f))
        return "'slideForce' must be above 0 (world units per second), got " +
               NumberText(slideForce);
    for (size_t i = 0; i < sliderData.size(); ++i)
        if (!sliderData[i].sliderObject)
            return "'sliderData': item " + std::to_string(i) + " has no stack ('sliderObject')";
    return {};
}

// Counts must be settled before Start, which builds the stacks from them. The floor of 1 keeps a
// varied stack from starting empty: a count of 1 varied by -1 gives 0 and is raised to 1.
void SliderController::Awake() {
    Random& random = GetEngine().GetRandom();
    for (SliderData& entry : sliderData) {
        if (!entry.randomizeCount) continue;
        const int varied = entry.count + random.Range(-1, 2);
        entry.count = varied < 1 ? 1 : varied;
    }
}

void SliderController::Start() {
    // The pivot's starting place is the reference for isSlided in Update.
    if (Node* pivot = sliderPivot.Get()) startPos_ = pivot->Position();
    for (SliderData& entry : sliderData) {
        SliderObject* stack = entry.sliderObject.Get();
        if (stack == nullptr) continue;
        stack->InitialGeneration(entry.count);
        AddNewPlaceableObject(stack->currentObject.Get());
    }
}

void SliderController::Update() {
    // While the holder has a selection the conveyor stands still, and neither presses nor releases
    // are read here.
    if (const HolderController* holder = holderController.Get(); holder && holder->_selected)
        return;
    Node* pivot = sliderPivot.Get();
    if (pivot == nullptr) return;
    const Input& input = GetEngine().GetInput();
    // A press off the conveyor's layers leaves isTouched_ false, so moving the pointer onto them
    // afterwards starts no drag.
    if (input.ButtonPressed()) isTouched_ = RaycastMousePosition();
    // The release is tested before the drag, so a press and release within one frame moves
    // nothing.
    if (input.ButtonReleased()) {
        firstTouched_ = pivot->Position().x;
        lastRayPosition_ = pivot->Position().x;
        isTouched_ = false;
    } else if (isTouched_) {
        GetRayPosition();
        // firstTouched_ is the grab offset during a drag, which keeps the pivot from jumping to
        // the pointer. Grabbed at x 3 with the pivot at 1, the offset is 2; when the ray then hits
        // x 4, the target is 2, before the limits are applied.
        float targetX = lastRayPosition_ - firstTouched_;
        if (targetX < minX)
            targetX = minX;
        else if (targetX > maxX)
            targetX = maxX;
        const Vec3 current = pivot->Position();
        const Vec3 target(targetX, current.y, current.z);
        // slideForce acts as a speed in units per second: at 10, a frame of 0.02 seconds moves the
        // pivot at most 0.2.
        const float step = GetEngine().GetClock().DeltaTime() * slideForce;
        const float distance = glm::length(target - current);
        // Landing on the target when it is within one step prevents overshoot, and the zero test
        // keeps the division below from a zero length.
        if (distance == 0.0f || distance <= step)
            pivot->SetPosition(target);
        else
            pivot->SetPosition(current + (target - current) / distance * step);
    }
    // Nothing here sets isSlided back, so returning the pivot to its start does not undo it.
    if (glm::length(pivot->Position() - startPos_) > kSlidDistance) isSlided = true;
}

// Starts a drag by storing how far the hit lies from the pivot in x. Without a camera, a pivot or
// a hit it returns false and leaves the old offset alone.
bool SliderController::RaycastMousePosition() {
    Engine& engine = GetEngine();
    Camera* camera = Camera::Main(GetScene());
    Node* pivot = sliderPivot.Get();
    if (camera == nullptr || pivot == nullptr) return false;
    const Ray ray = camera->ScreenPointToRay(engine.GetInput().PointerPosition());
    const auto hit = engine.GetPhysics().RayCast(ray.origin, ray.direction, layerMask);
    if (!hit) return false;
    firstTouched_ = hit->point.x - pivot->Position().x;
    return true;
}

// A ray that misses keeps the last hit's x, so the pivot goes on to its last target when the
// pointer leaves the conveyor.
void SliderController::GetRayPosition() {
    Engine& engine = GetEngine();
    Camera* camera = Camera::Main(GetScene());
    if (camera == nullptr) return;
    const Ray ray = camera->ScreenPointToRay(engine.GetInput().PointerPosition());
    if (const auto hit = engine.GetPhysics().RayCast(ray.origin, ray.direction, layerMask))
        lastRayPosition_ = hit->point.x;
}

// Only a stack whose current object is the dropped node is charged for it. The piece is taken from
// the holder before GenerateNewObject changes the stack, which gets the lowered count: 3 becomes
// 2, and 2 is passed on. The finish test comes last so that it sees the new total.
void SliderController::DropItem(Node* droppedItem) {
    HolderController* holder = holderController.Get();
    for (SliderData& entry : sliderData) {
        SliderObject* stack = entry.sliderObject.Get();
        if (stack == nullptr || droppedItem == nullptr || stack->currentObject.Get() != droppedItem)
            continue;
        if (holder != nullptr)
            holder->RemoveBlockTiles(droppedItem->GetComponent<PlaceableObject>());
        --entry.count;
        stack->GenerateNewObject(entry.count);
    }
    FinishConditionTest();
}

void SliderController::AddNewPlaceableObject(Node* placeableObject) {
    HolderController* holder = holderController.Get();
    if (holder == nullptr || placeableObject == nullptr) return;
    if (auto* piece = placeableObject->GetComponent<PlaceableObject>())
        holder->AddBlockTiles(piece);
}

// Undoes the count change of a drop and passes the stack its raised count. A stack that is not in
// sliderData is ignored.
void SliderController::Refund(SliderObject* sObject) {
    if (sObject == nullptr) return;
    for (SliderData& entry : sliderData) {
        if (entry.sliderObject.Get() != sObject) continue;
        ++entry.count;
        sObject->UpdarteSliderObject(entry.count);
    }
}

bool SliderController::HasObject() const {
    return GetTotalCount() > 0;
}

int SliderController::GetTotalCount() const {
    int total = 0;
    for (const SliderData& entry : sliderData) total += entry.count;
    return total;
}

// Picks by list order, not by size: counts of 0, 2 and 5 give the second entry's stack. Null when
// no entry has an item left.
SliderObject* SliderController::GetEmptySliderPbject() const {
    for (const SliderData& entry : sliderData)
        if (entry.count >= 1) return entry.sliderObject.Get();
    return nullptr;
}

// The target is relative to the height at the time of the call, so a later call lowers the
// conveyor further.
void SliderController::MoveDown() {
    Node& node = GetNode();
    GetEngine().GetTweens().MoveY(node, node.Position().y - kMoveDownDistance, kMoveDownSeconds);
}

void SliderController::MoveDownUp() {
    Node& node = GetNode();
    TweenSystem& tweens = GetEngine().GetTweens();
    // The low point is computed once and captured, so the way back ends at the starting height:
    // from y 5 down to 3, then up to 3 + 2 = 5.
    const float low = node.Position().y - kDipDistance;
    Ref<Node> conveyor(&node);
    // The second half reaches the tweens through the conveyor's handle: gone, it does nothing.
    tweens.MoveY(node, low, kDipSeconds).OnComplete([conveyor, low] {
        if (Node* n = conveyor.Get())
            n->GetScene()
                .GetEngine()
                .GetTweens()
                .MoveY(*n, low + kDipDistance, kDipSeconds)
                .SetDelay(kDipHoldSeconds);
    });
}

// Tests the sum over the stacks, so one empty stack does not finish anything while another still
// has items.
void SliderController::FinishConditionTest() {
    if (GetTotalCount() != 0) return;
    if (HolderController* holder = holderController.Get()) holder->Finish();
}

}  // namespace boxpack
