#pragma once

#include <string>

#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"

namespace boxpack::test {

// A level played through the real pointer path, for a fixture derived from EngineFixture whose
// level has the drop controller at "Holder", the conveyor at "Conveyor" with its stacks at
// "Conveyor/Pivot/Stack A", "Stack B"..., and a main camera. The accessors read the current
// scene each time, so they hold across scene loads.
template <class Fixture>
class LevelPlay : public Fixture {
protected:
    // --- the scene ---
    HolderController& Holder() { return *this->template Get<HolderController>("Holder"); }
    SliderController& Conveyor() { return *this->template Get<SliderController>("Conveyor"); }
    SliderObject& Stack(char which) {
        return *this->template Get<SliderObject>(std::string("Conveyor/Pivot/Stack ") + which);
    }
    // The box stack `which` shows now.
    PlaceableObject* Shown(char which) {
        Node* box = Stack(which).currentObject.Get();
        return box != nullptr ? box->GetComponent<PlaceableObject>() : nullptr;
    }

    // --- pointer input ---
    Vec2 ScreenOf(Vec3 world) {
        const Vec3 s = Camera::Main(this->Current())->WorldToScreenPoint(world);
        return Vec2(s.x, s.y);
    }
    // The screen point over the top of a box.
    Vec2 ScreenOf(const PlaceableObject& box) {
        return ScreenOf(box.GetNode().Position() + Vec3(0.0f, 1.0f, 0.0f));
    }
    void Press(Vec2 at, int pointer = 0) {
        this->engine.GetInput().Queue(PointerAction::Press(at, pointer));
    }
    void MoveTo(Vec2 at, int pointer = 0) {
        this->engine.GetInput().Queue(PointerAction::Move(at, pointer));
    }
    void Release(Vec2 at, int pointer = 0) {
        this->engine.GetInput().Queue(PointerAction::Release(at, pointer));
    }
    // Presses the top of `box` and runs the frame that takes it.
    void Take(const PlaceableObject& box, int pointer = 0) {
        Press(ScreenOf(box), pointer);
        this->Frames(1);
    }
    // Moves the pointer over world (x, z) and drags for `frames` frames (the held box eases there).
    void DragOver(float x, float z, int frames = 60) {
        MoveTo(ScreenOf(Vec3(x, 0.0f, z)));
        this->Frames(frames);
    }
    // Releases the pointer where it is and runs the frame of the drop; the drop's time.
    double ReleaseHere(int pointer = 0) {
        Release(*this->engine.GetInput().PointerPosition(pointer), pointer);
        this->Frames(1);
        return this->Now();
    }
    // Takes `box`, drags it over world (x, z) and drops it there; the drop's time.
    double DropAt(const PlaceableObject& box, float x, float z) {
        Take(box);
        DragOver(x, z);
        return ReleaseHere();
    }
    // The same, then lets the drop's tweens end.
    void PlaceAt(const PlaceableObject& box, float x, float z) {
        this->RunUntil(DropAt(box, x, z) + 1.0);
    }
};

}  // namespace boxpack::test
