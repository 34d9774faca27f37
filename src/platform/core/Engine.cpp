#include "platform/core/Engine.h"

// The engine is where the rooms meet: this file (with EngineComponents.cpp) builds it from
// every room's services, the one place in core that includes the rooms above it.
#include "platform/anim/TweenSystem.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Component.h"
#include "platform/core/ComponentRegistry.h"
#include "platform/core/Excerpt.h"
#include "platform/core/FilePaths.h"
#include "platform/data/BuildList.h"
#include "platform/data/JsonFile.h"
#include "platform/data/SceneReader.h"
#include "platform/data/TemplateCache.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Renderer.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/UsageData.h"

namespace boxpack {

Engine::Engine()
    : writer_(std::make_unique<FileWriter>(log_)),
      scheduler_(clock_, log_),
      tweens_(std::make_unique<TweenSystem>(clock_, random_)),
      physics_(std::make_unique<Physics>()),
      input_(std::make_unique<Input>()),
      templates_(std::make_unique<TemplateCache>()),
      renderer_(std::make_unique<HeadlessRenderer>()),
      audio_(std::make_unique<SilentAudioDevice>()),
      store_(std::make_unique<MemoryStore>()),
      analytics_(std::make_unique<AnalyticsRecorder>()),
      build_(std::make_unique<BuildList>()),
      scene_(std::make_unique<Scene>(*this, "Empty")) {
    physics_->SetScene(scene_.get());
    RegisterEngineComponents();
}

Engine::~Engine() {
    UnloadScene();
}

void Engine::SetRenderer(std::unique_ptr<Renderer> renderer) {
    renderer_ = std::move(renderer);
}
void Engine::SetAudio(std::unique_ptr<AudioDevice> audio) {
    // A device given while the game runs keeps the player's choice to mute.
    if (audio_ && audio) audio->SetMuted(audio_->Muted());
    audio_ = std::move(audio);
}
void Engine::SetStore(std::unique_ptr<KeyValueStore> store) {
    store_ = std::move(store);
    UsageData::Apply(*store_, *analytics_);
}
void Engine::SetAnalytics(std::unique_ptr<Analytics> analytics) {
    analytics_ = std::move(analytics);
    UsageData::Apply(*store_, *analytics_);
}
bool Engine::UsageDataOn() const {
    return UsageData::IsOn(*store_);
}
void Engine::SetUsageDataOn(bool on) {
    UsageData::Set(*store_, *analytics_, on);
}
void Engine::SetBuildList(BuildList list) {
    *build_ = std::move(list);
    templates_->ClearCheckedScenes();
    if (!build_->folder.empty()) SetAssetFolder(build_->folder);
}
int Engine::SceneCount() const {
    return static_cast<int>(build_->scenes.size());
}

Node* Engine::InstantiateTemplate(Scene& scene, const Template& source, Node* parent,
                                  const std::pair<Vec3, Quat>* pose) {
    return SceneReader::Instantiate(scene, source, parent, pose);
}

void Engine::SetScreenSize(int width, int height) {
    screenWidth_ = width > 0 ? width : 1;
    screenHeight_ = height > 0 ? height : 1;
    scene_->NoteChange();
}

void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        log_.Write("LoadScene: no scene at build index " + std::to_string(buildIndex) +
                   " (the build has " + std::to_string(SceneCount()) + ")");
        return;
    }
    pendingLoad_ = buildIndex;
}

void Engine::UnloadScene() {
    if (!scene_) return;
    // The world lets go of the scene before it goes; its colliders leave as they are destroyed.
    physics_->SetScene(nullptr);
    scene_->DestroyAll();
    scheduler_.Clear();
    tweens_->Clear();
    input_->Clear();
    scene_->Reclaim();
    scene_.reset();
}

void Engine::ReplaceScene(std::unique_ptr<Scene> next) {
    UnloadScene();
    scene_ = std::move(next);
    physics_->SetScene(scene_.get());
    // Every object exists before the first Awake; every Awake runs before the first Start.
    for (size_t i = 0; i < scene_->RootCount(); ++i)
        if (Node* root = scene_->Root(i); !root->IsDestroyed() && root->ActiveInHierarchy())
            root->WakeSubtree();
}

void Engine::SetAssetFolder(const std::string& folder) {
    assetFolder_ = folder.empty() ? std::string() : AbsolutePath(folder);
}

std::string Engine::CheckAssetPath(const std::string& file) const {
    if (assetFolder_.empty() || IsWithinFolder(AbsolutePath(file), assetFolder_)) return {};
    return PathExcerpt(file) + ": outside the game's folder " + PathExcerpt(assetFolder_);
}

bool Engine::LoadSceneFile(const std::string& path, std::string* error, int buildIndex) {
    return LoadSceneData(path, nullptr, error, buildIndex);
}

bool Engine::LoadSceneData(const std::string& path, const Template& checked, std::string* error,
                           int buildIndex) {
    if (frameRunning_) {
        if (error)
            *error = PathExcerpt(path) +
                     ": the scene cannot be replaced while a frame runs (LoadScene loads "
                     "at the end of the frame)";
        return false;
    }
    auto next = std::make_unique<Scene>(*this);
    next->SetFile(path);
    next->SetBuildIndex(buildIndex);
    if (checked ? !SceneReader::ReadCheckedSceneJson(*next, checked->Root(), path, error)
                : !SceneReader::ReadScene(*next, path, error))
        return false;
    ReplaceScene(std::move(next));
    return true;
}

bool Engine::LoadBuildScene(int buildIndex, std::string* error) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        if (error) *error = "no scene at build index " + std::to_string(buildIndex);
        return false;
    }
    const std::string& file = build_->scenes[static_cast<size_t>(buildIndex)];
    return LoadSceneData(file, templates_->FindCheckedScene(buildIndex), error, buildIndex);
}

bool Engine::CheckBuild(std::string* error) {
    templates_->ClearCheckedScenes();
    std::vector<Template> checked;
    for (int index = 0; index < SceneCount(); ++index) {
        const std::string& file = build_->scenes[static_cast<size_t>(index)];
        Json data;
        if (std::string why; !ReadJsonFile(file, data, why)) {
            if (error) *error = PathExcerpt(file) + ": " + why;
            return false;
        }
        // Built and checked as its load would, then let go: nothing of it ever wakes.
        Scene scratch(*this);
        scratch.SetFile(file);
        scratch.SetBuildIndex(index);
        if (!SceneReader::ReadSceneJson(scratch, data, file, error)) return false;
        scratch.DestroyAll();
        scratch.Reclaim();
        checked.push_back(std::make_shared<const TemplateAsset>(file, std::move(data)));
    }
    // Kept only once the whole build has passed.
    for (size_t index = 0; index < checked.size(); ++index)
        templates_->AddCheckedScene(static_cast<int>(index), std::move(checked[index]));
    return true;
}

Scene& Engine::ResetScene(std::string name) {
    if (frameRunning_) {
        log_.Write("ResetScene: the scene cannot be replaced while a frame runs");
        return *scene_;
    }
    ReplaceScene(std::make_unique<Scene>(*this, std::move(name)));
    return *scene_;
}

void Engine::Frame(float seconds) {
    // Steps 1 to 6 hold the scene, so nothing they call may replace it before its load.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };
    std::optional<Running> running(std::in_place, frameRunning_);
    // The frame's writes wait for its end, and then go as one job per file.
    struct Held {
        FileWriter& writer;
        bool held = true;
        explicit Held(FileWriter& w) : writer(w) { writer.Hold(); }
        ~Held() {
            // Only when a step threw: the writes go once the writer is next asked for one.
            if (held) writer.Unhold();
        }
        void Release() {
            held = false;
            writer.Release();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    } held(*writer_);
    clock_.BeginFrame(seconds);
    Scene& scene = *scene_;

    // 1. Physics steps.
    while (clock_.TakeFixedStep()) {
        scene.RunPendingStarts();
        scene.ForEachRunning([](Component& c) { c.FixedUpdate(); });
        physics_->Step(scene, Clock::kFixedDeltaTime);
    }
    // 2. Input.
    input_->Dispatch(*this);
    // 3. Starts, then Update.
    scene.RunPendingStarts();
    scene.ForEachRunning([](Component& c) { c.Update(); });
    // 4. Delayed calls and routines.
    scheduler_.RunDue();
    // 5. Tweens.
    tweens_->Advance(clock_.DeltaTime());
    // 6. Reclaim, load, draw.
    scene.Reclaim();
    running.reset();
    if (pendingLoad_) {
        const int index = *pendingLoad_;
        pendingLoad_.reset();
        std::string error;
        if (!LoadBuildScene(index, &error)) log_.Write("LoadScene: " + error);
    }
    held.Release();
    renderer_->Draw(*scene_);
}

void Engine::RunFrames(int count, float seconds) {
    for (int i = 0; i < count; ++i) Frame(seconds);
}

}  // namespace boxpack
