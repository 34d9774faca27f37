#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class ObjectController;
class SliderController;

// Moves the camera rig (its own node, the main camera's or one carrying it) for the two moments
// the view leaves the container: the coin camera after a passed layer, which swings to the piggy
// bank and sets the finale going, and the fail camera of a refused drop, which swings to a close
// view and back. The target views are the current layer's camera nodes. One per scene: a second
// copy removes itself when created; others reach it through `instance`.
class CameraManager final : public Component {
public:
    // The live CameraManager; absent once its scene is unloaded.
    static Ref<CameraManager> instance;
    // The container, asked for the current layer's camera nodes.
    Ref<ObjectController> controller;
    // The piggy bank's node, inactive until the coin camera activates it; may be unset.
    Ref<Node> pig;
    // The conveyor, lowered by the coin camera; may be unset.
    Ref<SliderController> sliderController;

    void Reflect(Reflector& r) override;
    void Awake() override;

    // The coin camera (launch with StartRoutine): after 2 s the conveyor sinks, the pig is
    // activated (and drops in), and the camera moves and turns to the layer's
    // finalSuccessCameraTransform over 1 s.
    Routine Delayer();
    // Starts Delayer on this component.
    void OpenCoinCamera();
    // Stops the camera's tweens, remembers its pose, and moves and turns it to the layer's
    // finalFailCameraTransform over 0.75 s.
    void OpenFailCamera();
    // Stops the camera's tweens and, after 0.2 s, moves and turns it back to the remembered pose
    // over 0.75 s.
    void CloseFailCamera();

private:
    // The camera's world pose when the fail camera last opened.
    Vec3 pos_{0.0f};
    Quat rot_ = kIdentityRotation;
};

}  // namespace boxpack
