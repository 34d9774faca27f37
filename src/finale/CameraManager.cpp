/*
 * Drives the camera rig with move and turn tweens toward poses taken from the current layer's
 * data. The coin path is a delayed routine that also sets the conveyor and the pig in motion and
 * has no way back. The fail path is a pair: opening saves the rig's pose in `pos_` and `rot_`, and
 * closing tweens back to it, so the opening call has to come first.
 */
#include "finale/CameraManager.h"

#include "box/ObjectController.h"
#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "supply/SliderController.h"

namespace boxpack {

namespace {

constexpr float kCoinCameraDelay = 2.0f;
constexpr float kCoinCameraSeconds = 1.0f;
constexpr float kFailCameraSeconds = 0.75f;
constexpr float kFailCameraReturnDelay = 0.2f;

}  // namespace

Ref<CameraManager> CameraManager::instance;

void CameraManager::Reflect(Reflector& r) {
    r.Field("controller", controller, {.required = true});
    r.Field("pig", pig);
    r.Field("sliderController", sliderController);
    r.Method("OpenCoinCamera", [this] { OpenCoinCamera(); });
    r.Method("OpenFailCamera", [this] { OpenFailCamera(); });
    r.Method("CloseFailCamera", [this] { CloseFailCamera(); });
}

void CameraManager::Awake() {
    KeepSingleInstance(instance);
}

Routine CameraManager::Delayer() {
    co_await Wait(kCoinCameraDelay);
    if (SliderController* conveyor = sliderController.Get()) conveyor->MoveDown();
    if (Node* piggyBank = pig.Get()) piggyBank->SetActive(true);
    // The conveyor and the pig have already been started here, so a missing container or camera
    // node costs only the camera move, not the finale.
    ObjectController* container = controller.Get();
    if (container == nullptr) co_return;
    Node* target = container->GetLayerData().finalSuccessCameraTransform.Get();
    if (target == nullptr) co_return;
    TweenSystem& tweens = GetEngine().GetTweens();
    tweens.Move(GetNode(), target->Position(), kCoinCameraSeconds);
    tweens.Rotate(GetNode(), target->Rotation(), kCoinCameraSeconds);
}

void CameraManager::OpenCoinCamera() {
    StartRoutine(Delayer());
}

void CameraManager::OpenFailCamera() {
    TweenSystem& tweens = GetEngine().GetTweens();
    Node& rig = GetNode();
    // Tweens are killed before the pose is read, so no earlier move keeps pulling the rig during
    // the new one.
    tweens.Kill(rig);
    pos_ = rig.Position();
    rot_ = rig.Rotation();
    ObjectController* container = controller.Get();
    Node* target =
        container != nullptr ? container->GetLayerData().finalFailCameraTransform.Get() : nullptr;
    // The pose is saved before this return, so CloseFailCamera has a valid one even when the layer
    // has no fail view.
    if (target == nullptr) return;
    tweens.Move(rig, target->Position(), kFailCameraSeconds);
    tweens.Rotate(rig, target->Rotation(), kFailCameraSeconds);
}

void CameraManager::CloseFailCamera() {
    TweenSystem& tweens = GetEngine().GetTweens();
    Node& rig = GetNode();
    tweens.Kill(rig);
    tweens.Move(rig, pos_, kFailCameraSeconds).SetDelay(kFailCameraReturnDelay);
    tweens.Rotate(rig, rot_, kFailCameraSeconds).SetDelay(kFailCameraReturnDelay);
}

}  // namespace boxpack
