/*
 * Builds the engine's services and passes its calls on to them, one owned object per service. The
 * player's usage-data choice ties two of them together: it is read from the store and applied to
 * the analytics whenever either is replaced. The build list and the template cache also move
 * together, since checked scenes are cached under their index in the list. CheckBuild fills that
 * cache, CheckedScene looks scenes up in it, and ReadScene can take a checked scene in place of
 * reading its file.
 */
#include "platform/host/HostServices.h"

#include "platform/anim/TweenSystem.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/data/BuildList.h"
#include "platform/data/JsonFile.h"
#include "platform/data/SceneReader.h"
#include "platform/data/TemplateCache.h"
#include "platform/input/Haptics.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraFit.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/UsageData.h"
#include "platform/ui/AspectLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScenePlane.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/Text.h"
#include "platform/ui/UsageDataToggle.h"

namespace boxpack {

// The static flag makes repeat calls return at once, so each new HostServices can call this and
// the types are still registered a single time. The strings are the names the types are registered
// under; a new engine component needs its line here.
void HostServices::RegisterEngineComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = ComponentRegistry::Instance();
    r.Register<BoxCollider>("BoxCollider");
    r.Register<SphereCollider>("SphereCollider");
    r.Register<MeshCollider>("MeshCollider");
    r.Register<Rigidbody>("Rigidbody");
    r.Register<Camera>("Camera");
    r.Register<CameraFit>("CameraFit");
    r.Register<Canvas>("Canvas");
    r.Register<RectTransform>("RectTransform");
    r.Register<AspectLayout>("AspectLayout");
    r.Register<Text>("Text");
    r.Register<Image>("Image");
    r.Register<Button>("Button");
    r.Register<ScenePlane>("ScenePlane");
    r.Register<MeshRenderer>("MeshRenderer");
    r.Register<LineRenderer>("LineRenderer");
    r.Register<AudioSource>("AudioSource");
    r.Register<UsageDataToggle>("UsageDataToggle");
}

// The members are built in the order the header declares them, with the writer first. The engine's
// error log, clock and random source must exist by now, as the writer and the tweens are given
// them.
HostServices::HostServices(Engine& engine)
    : writer_(std::make_unique<FileWriter>(engine.GetErrorLog())),
      tweens_(std::make_unique<TweenSystem>(engine.GetClock(), engine.GetRandom())),
      physics_(std::make_unique<Physics>()),
      input_(std::make_unique<Input>()),
      templates_(std::make_unique<TemplateCache>()),
      renderer_(std::make_unique<HeadlessRenderer>()),
      audio_(std::make_unique<SilentAudioDevice>()),
      haptics_(std::make_unique<Haptics>()),
      shareSheet_(std::make_unique<ShareSheet>()),
      store_(std::make_unique<MemoryStore>()),
      analytics_(std::make_unique<AnalyticsRecorder>()),
      build_(std::make_unique<BuildList>()) {
    RegisterEngineComponents();
}

HostServices::~HostServices() = default;

std::unique_ptr<EngineServices> HostServices::Make(Engine& engine) {
    return std::make_unique<HostServices>(engine);
}

void HostServices::HoldWrites() {
    writer_->Hold();
}
void HostServices::ReleaseWrites() {
    writer_->Release();
}
// Abandoning is the writer's Unhold, a different call from the Release above.
void HostServices::AbandonWrites() {
    writer_->Unhold();
}

// The renderer must not be null: it is stored as given, and Draw and GetRenderer dereference it.
void HostServices::SetRenderer(std::unique_ptr<Renderer>&& renderer) {
    renderer_ = std::move(renderer);
}
void HostServices::SetAudio(std::unique_ptr<AudioDevice>&& audio) {
    // A device given while the game runs keeps the player's choice to mute.
    if (audio_ && audio) audio->SetMuted(audio_->Muted());
    audio_ = std::move(audio);
}
// Null puts a plain Haptics back, so GetHaptics has an object to return.
void HostServices::SetHaptics(std::unique_ptr<Haptics>&& haptics) {
    haptics_ = haptics ? std::move(haptics) : std::make_unique<Haptics>();
}
void HostServices::SetShareSheet(std::unique_ptr<ShareSheet>&& sheet) {
    shareSheet_ = sheet ? std::move(sheet) : std::make_unique<ShareSheet>();
}
// The choice lives in the store, so a new store may hold another one; it is applied to the current
// analytics at once. SetAnalytics does the same from its side, which lets the two be set in either
// order.
void HostServices::SetStore(std::unique_ptr<KeyValueStore>&& store) {
    store_ = std::move(store);
    UsageData::Apply(*store_, *analytics_);
}
void HostServices::SetAnalytics(std::unique_ptr<Analytics>&& analytics) {
    analytics_ = std::move(analytics);
    UsageData::Apply(*store_, *analytics_);
}
bool HostServices::UsageDataOn() const {
    return UsageData::IsOn(*store_);
}
void HostServices::SetUsageDataOn(bool on) {
    UsageData::Set(*store_, *analytics_, on);
}

const std::string& HostServices::SetBuild(const BuildList& list) {
    return SetBuild(BuildList(list));
}
const std::string& HostServices::SetBuild(BuildList&& list) {
    *build_ = std::move(list);
    // Checked scenes are found by index alone: without this, scene 2 of the old list could be
    // served as scene 2 of the new one.
    templates_->ClearCheckedScenes();
    return build_->folder;
}
int HostServices::SceneCount() const {
    return static_cast<int>(build_->scenes.size());
}
// The index is used as it comes, so it must be from 0 to SceneCount() - 1.
const std::string& HostServices::SceneFile(int buildIndex) const {
    return build_->scenes[static_cast<size_t>(buildIndex)];
}

void HostServices::StepPhysics(Scene& scene) {
    physics_->Step(scene, Clock::kFixedDeltaTime);
}
void HostServices::DispatchInput(Engine& engine) {
    input_->Dispatch(engine);
}
void HostServices::AdvanceTweens(float seconds) {
    tweens_->Advance(seconds);
}
void HostServices::Draw(Scene& scene) {
    renderer_->Draw(scene);
}
void HostServices::AttachScene(Scene* scene) {
    physics_->SetScene(scene);
}
void HostServices::ClearScene() {
    tweens_->Clear();
    input_->Clear();
}

bool HostServices::ReadScene(Scene& scene, const std::string& path, const Template& checked,
                             std::string* error) {
    // With a template, its parsed JSON is used and path is only passed along; with null, the scene
    // is read from the file at path.
    return checked ? SceneReader::ReadCheckedSceneJson(scene, checked->Root(), path, error)
                   : SceneReader::ReadScene(scene, path, error);
}

// Works in two passes, so that the cache ends up with every scene or none: the scenes are first
// read into a local list, which goes to the cache after the last one passes. If scene 1 of 3 is
// refused, scene 0 is not cached either.
bool HostServices::CheckBuild(Engine& engine, std::string* error) {
    templates_->ClearCheckedScenes();
    std::vector<Template> checked;
    for (int index = 0; index < SceneCount(); ++index) {
        const std::string& file = SceneFile(index);
        Json data;
        if (std::string why; !ReadJsonFile(file, data, why)) {
            if (error) *error = PathExcerpt(file) + ": " + why;
            return false;
        }
        // Built and checked as its load would, then let go: nothing of it ever wakes.
        Scene scratch(engine);
        scratch.SetFile(file);
        scratch.SetBuildIndex(index);
        if (!SceneReader::ReadSceneJson(scratch, data, file, error)) return false;
        scratch.DestroyAll();
        scratch.Reclaim();
        // The data is moved away last, since the scene above was read from it. A later load can
        // then use the template without parsing the file again.
        checked.push_back(std::make_shared<const TemplateAsset>(file, std::move(data)));
    }
    // Kept only once the whole build has passed.
    for (size_t index = 0; index < checked.size(); ++index)
        templates_->AddCheckedScene(static_cast<int>(index), std::move(checked[index]));
    return true;
}

Template HostServices::CheckedScene(int buildIndex) const {
    return templates_->FindCheckedScene(buildIndex);
}

Node* HostServices::Instantiate(Scene& scene, const Template& source, Node* parent,
                                const std::pair<Vec3, Quat>* pose) {
    return SceneReader::Instantiate(scene, source, parent, pose);
}

}  // namespace boxpack
