#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"
#include "platform/physics/LayerMask.h"
#include "supply/SliderData.h"
#include "supply/SliderObject.h"

namespace boxpack {

class HolderController;

// The conveyor: a row of stacks (SliderObject) hanging beneath a movable pivot, which the player
// drags sideways. It keeps the stacks' counts, tells the drop controller which boxes may be
// picked up, takes a placed box off its stack (asking for the level's end once every stack is
// empty), gives a box back on undo, and moves its own node down for the level-end presentation.
// The conveyor's node carries the box collider the pointer ray hits to start a drag.
class SliderController final : public Component {
public:
    // Set the first time the pivot is more than 3 world units from where it started; never
    // cleared.
    bool isSlided = false;
    // Lowest and highest world x a drag may give the pivot (minX at most maxX).
    float minX = 0.0f;
    float maxX = 0.0f;
    // What the pointer ray may hit to start and follow a drag.
    LayerMask layerMask;
    // The node a drag moves; the stacks hang beneath it.
    Ref<Node> sliderPivot;
    // Greatest speed of the pivot during a drag, world units per second (above 0).
    float slideForce = 0.0f;
    // The stacks, in order, with their counts.
    std::vector<SliderData> sliderData;
    // The drop controller.
    Ref<HolderController> holderController;

    void Reflect(Reflector& r) override;
    // The pivot, the drop controller and every entry's stack must be set; minX at most maxX and
    // slideForce above 0.
    std::string Validate() const override;
    // Varies the counts of the entries that ask for it (before any component starts).
    void Awake() override;
    // Labels every stack and makes its shown box pickable.
    void Start() override;
    // The drag, unless a box is held.
    void Update() override;

    // A box was placed: the stack showing `droppedItem` loses it (no longer pickable), counts one
    // less and brings up its next box; then, with every stack empty, the level's end is asked for.
    void DropItem(Node* droppedItem);
    // Makes the PlaceableObject of `placeableObject` pickable (once, however often it is asked).
    void AddNewPlaceableObject(Node* placeableObject);
    // Undo: every entry of `sObject` counts one more, and its label follows.
    void Refund(SliderObject* sObject);
    // Whether any stack still holds a box (the counts add up to more than 0).
    bool HasObject() const;
    // The sum of all counts (0 with no entries).
    int GetTotalCount() const;
    // The stack of the first entry with a count of at least 1; null when there is none.
    SliderObject* GetEmptySliderPbject() const;
    // The conveyor's own node sinks 10 units in world y over 1 s.
    void MoveDown();
    // The conveyor's own node dips 2 units over 0.5 s and comes back up 2 s later, over 0.5 s.
    void MoveDownUp();
    // Begins a drag when the ray from the main camera through the pointer hits `layerMask`:
    // remembers where the conveyor was grabbed and answers true; false (changing nothing) on a
    // miss.
    bool RaycastMousePosition();

    // The pivot's world position at scene start.
    Vec3 StartPosition() const { return startPos_; }
    // A drag that began on the conveyor is under way.
    bool IsTouched() const { return isTouched_; }

private:
    // Follows the pointer ray during a drag: its latest hit's world x.
    void GetRayPosition();
    // Asks the drop controller for the level's end when every stack is empty.
    void FinishConditionTest();

    Vec3 startPos_{0.0f};
    bool isTouched_ = false;
    // Where the conveyor was grabbed (hit x minus pivot x), and the latest hit's world x.
    float firstTouched_ = 0.0f;
    float lastRayPosition_ = 0.0f;
};

}  // namespace boxpack
