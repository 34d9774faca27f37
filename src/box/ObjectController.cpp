/*
 * Carries a layer from its choice in the store to the step to the next one. CurrentLayer resolves
 * the shared currentLayerIndex, and the lid, sound and mesh methods do nothing when it finds no
 * record, so ChooseLayer has to run before them. The over-height reaction is split in time:
 * DelayCloseOpen waits and starts a lid slide, the slide's callback tests the box at each step,
 * and Strike ends it. lidWaits_ ties these together and is what AwaitsLid answers from.
 */
#include "box/ObjectController.h"

#include <algorithm>
#include <limits>

#include "box/LidStrike.h"
#include "finale/CameraManager.h"
#include "flow/LevelManager.h"
#include "flow/StoredKeys.h"
#include "hud/HapticCues.h"
#include "hud/UIManager.h"
#include "placement/PlaceableObject.h"
#include "platform/anim/TweenSystem.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/storage/KeyValueStore.h"
#include "supply/SliderController.h"

namespace boxpack {

namespace {

constexpr float kLidSeconds = 1.0f;
constexpr float kStrikeSlideSeconds = 1.5f;
// The dropped box takes this long to land after the reaction's delay.
constexpr float kLandingSeconds = 0.25f;
constexpr float kBackToSlotSeconds = 0.5f;
constexpr float kCloseAfterFinish = 1.1f;
// The closing slide starts at 1.1 s and lasts kLidSeconds, so it ends at 2.1 s, 0.1 s before this
// opening begins. Lengthening the slide or moving either time can make the two overlap on the same
// lid.
constexpr float kOpenAfterFinish = 2.2f;
constexpr float kFailScreenDelay = 1.0f;
constexpr float kHideMeshDelay = 1.0f;
constexpr float kShakeSeconds = 1.0f;
constexpr int kShakeVibrato = 1;
constexpr float kShakeRandomness = 90.0f;

}  // namespace

void ObjectController::Reflect(Reflector& r) {
    r.Field("currentLayerIndex", currentLayerIndex);
    r.Field("layerDatas", layerDatas);
    r.Field("slider", slider, {.required = true});
    // Start and CheckFinish hand "OpenHideMesh", "Close" and "Open" to Invoke as strings, so these
    // names and those calls have to change together.
    r.Method("Open", [this] { Open(); });
    r.Method("Close", [this] { Close(); });
    r.Method("OpenHideMesh", [this] { OpenHideMesh(); });
    r.Method("UpdateLayer", [this] { UpdateLayer(); });
    r.Method("ShakeMe", [this] { ShakeMe(); });
}

// Stops at the first problem and returns its text; an empty string means the data is accepted.
std::string ObjectController::Validate() const {
    if (layerDatas.empty()) return "'layerDatas' needs at least one layer";
    for (size_t i = 0; i < layerDatas.size(); ++i) {
        const LayerData& d = layerDatas[i];
        const std::string item = "'layerDatas': layer " + std::to_string(i) + " ";
        if (!d.gridArea) return item + "has no floor grid ('gridArea')";
        if (!d.layer) return item + "has no lid ('layer')";
        if (!d.finalSuccessCameraTransform)
            return item + "has no camera target after a pass ('finalSuccessCameraTransform')";
        if (!d.finalFailCameraTransform)
            return item + "has no camera target for a refused drop ('finalFailCameraTransform')";
    }
    return {};
}

void ObjectController::Awake() {
    audioSource_ = GetNode().GetComponent<AudioSource>();
}

void ObjectController::Start() {
    // Has to come first: the floor, Open and OpenHideMesh below all work on the layer this index
    // selects.
    ChooseLayer();
    if (const LayerData* data = CurrentLayer())
        if (GridArea* floor = data->gridArea.Get()) floor->GetNode().SetActive(true);
    Open();
    Invoke("OpenHideMesh", kHideMeshDelay);
}

void ObjectController::ChooseLayer() {
    currentLayerIndex = ChosenLayer();
}

int ObjectController::ChosenLayer() const {
    const int stored = GetEngine().GetStore().GetInt(kCurrentLayerKey, kCurrentLayerDefault);
    // A stored index the layers do not have (a scene with fewer layers, or a damaged store)
    // plays layer 0; only UpdateLayer rewrites the key.
    return LayerFor(stored, layerDatas.size());
}

// The sign is tested before the cast, since a negative int would turn into a huge size_t. With 3
// layers, a stored 2 gives 2, while 3 and -1 both give 0.
int ObjectController::LayerFor(int stored, size_t layers) {
    return stored >= 0 && static_cast<size_t>(stored) < layers ? stored : 0;
}

int ObjectController::NextLayer(int current, size_t layers, bool* wrapped) {
    // The first two tests keep current + 1 from going negative, which the cast would distort, and
    // from overflowing. With 3 layers, 1 gives 2, and 2 gives 0 with `wrapped` set; -1 gives 0 as
    // an ordinary step, without `wrapped`.
    const bool wraps = current < -1 || current == std::numeric_limits<int>::max() ||
                       static_cast<size_t>(current + 1) >= layers;
    if (wrapped != nullptr) *wrapped = wraps;
    return wraps ? 0 : current + 1;
}

// The pointer leads into layerDatas, so it must not be kept across a change to that vector.
const LayerData* ObjectController::CurrentLayer() const {
    if (currentLayerIndex < 0 || static_cast<size_t>(currentLayerIndex) >= layerDatas.size())
        return nullptr;
    return &layerDatas[static_cast<size_t>(currentLayerIndex)];
}

LayerData ObjectController::GetLayerData() {
    // This also resets currentLayerIndex to the stored choice, so a caller that only wants the
    // index without that effect uses ChosenLayer.
    ChooseLayer();
    const LayerData* data = CurrentLayer();
    return data != nullptr ? *data : LayerData();
}

void ObjectController::Play(const AudioClipRef& sound) {
    AudioSource* source = audioSource_.Get();
    if (source == nullptr) return;
    // One source serves both lid sounds, so a new one cuts off whatever is still playing.
    source->Stop();
    source->SetClip(sound);
    source->Play();
}

void ObjectController::SlideLid(float x, float z, float seconds) {
    const LayerData* data = CurrentLayer();
    Node* lid = data != nullptr ? data->layer.Get() : nullptr;
    if (lid == nullptr) return;
    GetEngine().GetTweens().LocalMove(*lid, Vec3(x, lid->LocalPosition().y, z), seconds);
}

void ObjectController::Open() {
    const LayerData* data = CurrentLayer();
    if (data == nullptr) return;
    Play(data->openSound);
    SlideLid(data->openXLocalPos, data->openZLocalPos, kLidSeconds);
}

void ObjectController::Close() {
    const LayerData* data = CurrentLayer();
    if (data == nullptr) return;
    Play(data->closeSound);
    SlideLid(data->closeXLocalPos, data->closeZLocalPos, kLidSeconds);
}

void ObjectController::CheckFinish(float height) {
    const LayerData* data = CurrentLayer();
    if (data == nullptr) return;
    UIManager* hud = UIManager::instance.Get();
    // A height exactly at the limit passes.
    if (height <= data->height) {
        if (hud != nullptr) hud->FeedbackMove(true);
        Invoke("Close", kCloseAfterFinish);
        if (CameraManager* camera = CameraManager::instance.Get())
            camera->StartRoutine(camera->Delayer());
        Invoke("Open", kOpenAfterFinish);
        if (hud != nullptr) hud->DisableBackButton();
    } else if (hud != nullptr) {
        hud->ShowFailCanvas(kFailScreenDelay);
    }
}

void ObjectController::UpdateLayer() {
    bool wrapped = false;
    currentLayerIndex = NextLayer(currentLayerIndex, layerDatas.size(), &wrapped);
    // Required output (see ErrorLog.h): the layer index wrapped to 0.
    if (wrapped) GetEngine().GetErrorLog().Write("OpenNewLevel");
    // With no level manager the step counts as ordinary progress: the index is stored, but no
    // level is opened. The store is written before OpenNextLevel, so the new index is already
    // there when the level opens.
    LevelManager* levels = LevelManager::instance.Get();
    // A daily level leaves the progression's layer as it was.
    if (levels == nullptr || !levels->DailyDay())
        GetEngine().GetStore().SetInt(kCurrentLayerKey, currentLayerIndex);
    if (levels != nullptr) levels->OpenNextLevel();
}

void ObjectController::CloseOpen(PlaceableObject* z, float delay, Node* parent) {
    StartRoutine(DelayCloseOpen(z, delay, parent));
}

Routine ObjectController::DelayCloseOpen(Ref<PlaceableObject> z, float delay, Ref<Node> parent) {
    // The ticket, not the box, identifies a reaction, so two reactions to the same box can end
    // separately. The wait is recorded before the first co_await, which makes AwaitsLid true from
    // the moment the routine runs.
    const uint64_t ticket = nextTicket_++;
    lidWaits_.push_back(LidWait{ticket, z, false});
    if (SliderController* conveyor = slider.Get()) conveyor->MoveDownUp();
    if (CameraManager* camera = CameraManager::instance.Get()) camera->OpenFailCamera();
    co_await Wait(delay + kLandingSeconds);

    // Looked up only after the wait, so no pointer into the layer data is held while the routine
    // is suspended. Without a lid there is nothing to slide, and the wait is dropped so that the
    // box can be taken again.
    const LayerData* data = CurrentLayer();
    Node* lid = data != nullptr ? data->layer.Get() : nullptr;
    if (lid == nullptr) {
        EndLidWait(ticket);
        co_return;
    }
    Play(data->closeSound);
    // Searched by ticket because other reactions may have added or removed entries during the
    // wait. The mark tells Strike which waits lose their slide when it stops the lid.
    for (LidWait& wait : lidWaits_)
        if (wait.ticket == ticket) wait.sliding = true;
    const float hitZPos = data->hitZPos;
    const Vec3 closed(data->closeXLocalPos, lid->LocalPosition().y, data->closeZLocalPos);
    // The callbacks run after this routine has returned, so they capture copies and Refs, and test
    // each Ref before use.
    Ref<ObjectController> self(this);
    GetEngine()
        .GetTweens()
        .LocalMove(*lid, closed, kStrikeSlideSeconds)
        .OnUpdate([self, z, parent, hitZPos] {
            ObjectController* container = self.Get();
            PlaceableObject* box = z.Get();
            if (container == nullptr || box == nullptr) return;
            // Centre plus half the depth along z: a box at z 1.0 with offset 0 and scale 2.0
            // reaches 2.0, so a hitZPos of 1.8 triggers the strike and one of 2.0 does not.
            const float farEdge = box->GetNode().Position().z + box->offset.z + box->scale.z * 0.5f;
            if (farEdge > hitZPos) container->Strike(*box, parent.Get());
        })
        .OnComplete([self, ticket] {
            if (ObjectController* container = self.Get()) container->EndLidWait(ticket);
        });
}

void ObjectController::Strike(PlaceableObject& z, Node* parent) {
    TweenSystem& tweens = GetEngine().GetTweens();
    if (UIManager* hud = UIManager::instance.Get()) hud->FeedbackMove(false);
    HapticCues::Pulse(GetEngine(), HapticCues::kStrikeMilliseconds);
    if (const LayerData* data = CurrentLayer())
        if (Node* lid = data->layer.Get()) {
            // Stopping the slide also ends its per-step test, so the strike does not repeat, and
            // it clears the lid for the opening slide that Open starts below. Waits still in their
            // delay are kept, as their slides are yet to start.
            tweens.Kill(*lid);
            if (LidStrike* look = lid->GetComponent<LidStrike>())
                look->Show(
                    Vec3(data->closeXLocalPos, lid->LocalPosition().y, data->closeZLocalPos));
        }
    // Every slide under way has just been stopped, this one's and those of other reactions:
    // their boxes are no longer waiting for the lid.
    std::erase_if(lidWaits_, [](const LidWait& wait) { return wait.sliding; });
    // The new parent comes first, because the move to local zero is measured in its space and so
    // ends at the slot's origin.
    Node& box = z.GetNode();
    box.SetParent(parent);
    tweens.Rotate(box, z.lastRotation, kBackToSlotSeconds);
    tweens.LocalMove(box, Vec3(0.0f), kBackToSlotSeconds);
    Open();
    ShakeMe();
    if (CameraManager* camera = CameraManager::instance.Get()) camera->CloseFailCamera();
}

void ObjectController::EndLidWait(uint64_t ticket) {
    std::erase_if(lidWaits_, [ticket](const LidWait& wait) { return wait.ticket == ticket; });
}

bool ObjectController::AwaitsLid(const PlaceableObject* box) const {
    // Without this test a null argument would match a wait whose box reference has become null.
    if (box == nullptr) return false;
    return std::any_of(lidWaits_.begin(), lidWaits_.end(),
                       [box](const LidWait& wait) { return wait.box.Get() == box; });
}

void ObjectController::ShakeMe() {
    GetEngine().GetTweens().ShakePosition(GetNode(), kShakeSeconds, Vec3(kShakeStrength),
                                          kShakeVibrato, kShakeRandomness);
}

void ObjectController::OpenHideMesh() {
    const LayerData* data = CurrentLayer();
    if (data == nullptr) return;
    // Hiding goes first, so a node listed in both sets ends up switched on.
    for (const Ref<Node>& node : data->hideMesh)
        if (Node* n = node.Get()) n->SetActive(false);
    for (const Ref<Node>& node : data->showMesh)
        if (Node* n = node.Get()) n->SetActive(true);
}

}  // namespace boxpack
