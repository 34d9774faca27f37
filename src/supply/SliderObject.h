#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Node.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class SliderController;
class Text;

// One stack (slot) of the conveyor: a node beneath the conveyor's pivot that shows one box at a
// time, its current box, and a count label. It makes the next box from its template when the
// current one is taken away, and takes a box back on undo. The counts live in the conveyor's
// SliderData; the stack shows them. Refills are made as children of the stack's node.
class SliderObject final : public Component {
public:
    // Shows "x" followed by the stack's count (a label in the world).
    Ref<Text> objectCount;
    // What refills are made from: a root node with a PlaceableObject and a GridArea, authored at
    // unit scale.
    Template objectPrefab;
    // The box on show, the one the player can pick from this stack; once the stack has run
    // empty, the last box that left it (it may then be absent).
    Ref<Node> currentObject;
    // The conveyor this stack belongs to, found at scene start.
    Ref<SliderController> controller;

    void Reflect(Reflector& r) override;
    // The label, the template (a PlaceableObject and a GridArea on its root) and the first box
    // (an active PlaceableObject on or beneath the stack's node) must be there.
    std::string Validate() const override;
    // Takes the first box laid out in the scene as the current box.
    void Awake() override;
    // Finds the conveyor and tells the current box it belongs to this stack.
    void Start() override;

    // Only sets the label: the first box is already in the scene.
    void InitialGeneration(int count);
    // After the count dropped to `count`: above 0, a fresh box grows out of the stack's own
    // position (from nothing to unit scale in 0.5 s) and becomes the current, pickable box;
    // otherwise no box is made and the current box stays the one that just left. The label
    // follows either way.
    void GenerateNewObject(int count);
    // Undo: `newCurrentObject` (already moved back under this stack) becomes the current box
    // again. A refill that had come up meanwhile stops being pickable at once, shrinks away in
    // 0.25 s and is destroyed 5.5 s later. The count goes up by 1 and the box is pickable again.
    void RefundMoveCount(Node* newCurrentObject);
    // The label's text becomes "x" followed by `count`.
    void UpdarteSliderObject(int count);
};

}  // namespace boxpack
