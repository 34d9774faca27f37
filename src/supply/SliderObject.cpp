/*
 * Keeps one stack's box on show, its label and its links to the conveyor in step as boxes leave
 * and come back. Awake picks up the box already in the scene, and Start ties it to the stack.
 * After that, GenerateNewObject fills the slot when a box has gone, and RefundMoveCount puts a
 * returned box back in place of any refill. The stack stores no count: each number on the label
 * arrives as an argument, and on undo the conveyor does the counting.
 */
#include "supply/SliderObject.h"

#include "grid/GridArea.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Scene.h"
#include "platform/data/SceneReader.h"
#include "platform/ui/Text.h"
#include "supply/SliderController.h"

namespace boxpack {

namespace {

constexpr float kGrowSeconds = 0.5f;
constexpr float kShrinkSeconds = 0.25f;
// Counted from the undo, not from the end of the shrink: the box reaches scale 0 after 0.25 s and
// stays in the scene for about 5.25 s more.
constexpr float kDisplacedLifetime = 5.5f;

}  // namespace

void SliderObject::Reflect(Reflector& r) {
    r.Field("objectCount", objectCount, {.required = true});
    r.Field("objectPrefab", objectPrefab, {.required = true});
    r.Field("currentObject", currentObject);
    r.Field("controller", controller);
}

std::string SliderObject::Validate() const {
    if (GetNode().GetComponentInChildren<PlaceableObject>() == nullptr)
        return "the stack has no box: an active node with a PlaceableObject must be on or beneath "
               "the stack's node";
    // An unset template passes here because Reflect already marks the field as required.
    if (!objectPrefab) return {};
    const std::string why =
        SceneReader::CheckTemplate(GetEngine(), objectPrefab, [](const Node& root) -> std::string {
            if (root.GetComponent<PlaceableObject>() == nullptr)
                return "has no PlaceableObject on its root node";
            if (root.GetComponent<GridArea>() == nullptr) return "has no GridArea on its root node";
            return {};
        });
    if (why.empty()) return {};
    return "field 'objectPrefab': the box template " + QuotedPath(objectPrefab->Name()) + " " + why;
}

void SliderObject::Awake() {
    PlaceableObject* first = GetNode().GetComponentInChildren<PlaceableObject>();
    // Replaces whatever value the field had, with null when no box is found.
    currentObject = first != nullptr ? &first->GetNode() : nullptr;
}

void SliderObject::Start() {
    controller = GetNode().GetComponentInParent<SliderController>();
    if (Node* box = currentObject.Get())
        if (auto* piece = box->GetComponent<PlaceableObject>()) piece->sliderObject = this;
}

void SliderObject::InitialGeneration(int count) {
    UpdarteSliderObject(count);
}

void SliderObject::GenerateNewObject(int count) {
    if (count > 0 && objectPrefab) {
        Node* box = GetScene().Instantiate(objectPrefab, &GetNode());
        if (box != nullptr) {
            if (auto* area = box->GetComponent<GridArea>()) area->DisableAllCollider();
            if (SliderController* conveyor = controller.Get()) conveyor->AddNewPlaceableObject(box);
            currentObject = box;
            // The scale tween is given only its target, so the box must be at 0 before it starts
            // in order to grow from nothing.
            box->SetLocalScale(Vec3(0.0f));
            GetEngine().GetTweens().Scale(*box, 1.0f, kGrowSeconds);
            box->SetLocalPosition(Vec3(0.0f));
            box->SetLocalRotation(kIdentityRotation);
            if (auto* piece = box->GetComponent<PlaceableObject>()) piece->sliderObject = this;
        }
    }
    UpdarteSliderObject(count);
}

void SliderObject::RefundMoveCount(Node* newCurrentObject) {
    Node* previous = currentObject.Get();
    currentObject = newCurrentObject;
    // The two are the same when the stack had run empty: a drop from 1 to 0 makes no refill, so
    // currentObject still names the box that left. Without this test, undo would shrink and
    // destroy the very box it brings back. After a drop from 2 to 1 they differ, and the refill
    // has to go.
    if (previous != nullptr && previous != newCurrentObject) {
        SliderController* conveyor = controller.Get();
        // The displaced refill leaves the pickable boxes now, not when it is destroyed: taken and
        // placed in the meantime, it would take cells that no count stands for and then vanish
        // from them.
        if (conveyor != nullptr)
            if (HolderController* holder = conveyor->holderController.Get())
                if (auto* piece = previous->GetComponent<PlaceableObject>())
                    holder->RemoveBlockTiles(piece);
        // A refill displaced while still growing would otherwise grow back after its shrink.
        TweenSystem& tweens = GetEngine().GetTweens();
        tweens.Kill(*previous);
        tweens.Scale(*previous, 0.0f, kShrinkSeconds);
        GetScene().Destroy(previous, kDisplacedLifetime);
    }
    if (SliderController* conveyor = controller.Get()) {
        conveyor->Refund(this);
        conveyor->AddNewPlaceableObject(newCurrentObject);
    }
}

void SliderObject::UpdarteSliderObject(int count) {
    if (Text* label = objectCount.Get()) label->text = "x" + std::to_string(count);
}

}  // namespace boxpack
