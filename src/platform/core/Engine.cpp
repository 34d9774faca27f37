/*
 * Drives the frame loop and owns the change from one scene to the next. Requests made during a
 * frame are only recorded, and Frame carries them out once its steps no longer hold the scene.
 * Both deferred and immediate loads pass through LoadSceneData, which reads the new scene
 * completely before ReplaceScene tears down the old one. The work of physics, input, tweens,
 * drawing and scene reading is delegated to the services, whose order of calls is fixed here.
 */
#include "platform/core/Engine.h"

#include "platform/core/Component.h"
#include "platform/core/Excerpt.h"
#include "platform/core/FilePaths.h"

namespace boxpack {

// Members are built in declaration order, so the maker receives an engine whose clock, log, random
// source and scheduler exist but whose scene_ is still null; it must not call GetScene.
Engine::Engine(ServicesMaker makeServices)
    : scheduler_(clock_, log_),
      services_(makeServices(*this)),
      scene_(std::make_unique<Scene>(*this, "Empty")) {
    services_->AttachScene(scene_.get());
}

// Unloading here, before any member is destroyed, lets the objects' teardown still reach the
// services and the scheduler.
Engine::~Engine() {
    UnloadScene();
}

void Engine::SetBuildList(const BuildList& list) {
    NoteBuildFolder(services_->SetBuild(list));
}
void Engine::SetBuildList(BuildList&& list) {
    NoteBuildFolder(services_->SetBuild(std::move(list)));
}
// A list without a folder leaves the previous asset folder in force.
void Engine::NoteBuildFolder(const std::string& folder) {
    if (!folder.empty()) SetAssetFolder(folder);
}

Node* Engine::InstantiateTemplate(Scene& scene, const Template& source, Node* parent,
                                  const std::pair<Vec3, Quat>* pose) {
    return services_->Instantiate(scene, source, parent, pose);
}

void Engine::SetScreenSize(int width, int height) {
    // At least one pixel each way, so a size of 0 cannot become a zero divisor.
    screenWidth_ = width > 0 ? width : 1;
    screenHeight_ = height > 0 ? height : 1;
    scene_->NoteChange();
}

void Engine::SetSafeAreaInsets(const Insets& insets) {
    const auto atLeastZero = [](float v) { return v > 0.0f ? v : 0.0f; };
    const Insets next{atLeastZero(insets.left), atLeastZero(insets.top), atLeastZero(insets.right),
                      atLeastZero(insets.bottom)};
    // Compared after clamping, so going from 0 to -5 is no change and the scene is not notified.
    if (next == safeArea_) return;
    safeArea_ = next;
    scene_->NoteChange();
}

void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        log_.Write("LoadScene: no scene at build index " + std::to_string(buildIndex) +
                   " (the build has " + std::to_string(SceneCount()) + ")");
        return;
    }
    pendingLoad_ = buildIndex;
    // At most one request is pending, of either kind: the latest wins.
    pendingFile_.reset();
}

void Engine::LoadSceneFileLater(const std::string& path) {
    pendingFile_ = path;
    pendingLoad_.reset();
}

// Leaves scene_ null, so a caller must install another scene before anything uses GetScene.
// Objects are destroyed first, then the scheduler and services drop what they hold of them, and
// only then does Reclaim run.
void Engine::UnloadScene() {
    if (!scene_) return;
    // The world lets go of the scene before it goes; its colliders leave as they are destroyed.
    services_->AttachScene(nullptr);
    scene_->DestroyAll();
    scheduler_.Clear();
    services_->ClearScene();
    scene_->Reclaim();
    scene_.reset();
}

// `next` must not be null. The root count is read again on each pass, so roots appended by an
// Awake are visited too, and each root is tested just before waking because an earlier Awake may
// have destroyed or deactivated it.
void Engine::ReplaceScene(std::unique_ptr<Scene> next) {
    UnloadScene();
    scene_ = std::move(next);
    services_->AttachScene(scene_.get());
    // Every object exists before the first Awake; every Awake runs before the first Start.
    for (size_t i = 0; i < scene_->RootCount(); ++i)
        if (Node* root = scene_->Root(i); !root->IsDestroyed() && root->ActiveInHierarchy())
            root->WakeSubtree();
}

void Engine::SetAssetFolder(const std::string& folder) {
    assetFolder_ = folder.empty() ? std::string() : AbsolutePath(folder);
}

std::string Engine::CheckAssetPath(const std::string& file) const {
    // Both sides are made absolute before comparing, so a relative path or one through ".." is
    // judged by where it leads.
    if (assetFolder_.empty() || IsWithinFolder(AbsolutePath(file), assetFolder_)) return {};
    return PathExcerpt(file) + ": outside the game's folder " + PathExcerpt(assetFolder_);
}

bool Engine::LoadSceneFile(const std::string& path, std::string* error, int buildIndex) {
    // Null stands for no kept data, so the services read the file itself.
    return LoadSceneData(path, nullptr, error, buildIndex);
}

bool Engine::LoadSceneData(const std::string& path, const Template& checked, std::string* error,
                           int buildIndex) {
    // Frame keeps a reference to the scene during its steps; replacing it here would leave that
    // reference dangling.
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
    // On failure only `next` is discarded. Until this succeeds, the old and new scenes exist
    // together.
    if (!services_->ReadScene(*next, path, checked, error)) return false;
    ReplaceScene(std::move(next));
    return true;
}

bool Engine::LoadBuildScene(int buildIndex, std::string* error) {
    // Checked again although LoadScene did so, since a load can wait at the gate while the build
    // list changes; SceneFile requires an index in range.
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        if (error) *error = "no scene at build index " + std::to_string(buildIndex);
        return false;
    }
    return LoadSceneData(services_->SceneFile(buildIndex), services_->CheckedScene(buildIndex),
                         error, buildIndex);
}

bool Engine::CheckBuild(std::string* error) {
    return services_->CheckBuild(*this, error);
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
    // Optional so that the flag can be cleared partway through the function, while a throwing step
    // still clears it on the way out.
    std::optional<Running> running(std::in_place, frameRunning_);
    // The frame's writes wait for its end, and then go as one job per file.
    struct Held {
        EngineServices& services;
        bool held = true;
        explicit Held(EngineServices& s) : services(s) { services.HoldWrites(); }
        ~Held() {
            // Only when a step threw: the writes go once the writer is next asked for one.
            if (held) services.AbandonWrites();
        }
        void Release() {
            // Cleared first, so the destructor does not abandon writes that have been released.
            held = false;
            services.ReleaseWrites();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    } held(*services_);
    clock_.BeginFrame(seconds);
    Scene& scene = *scene_;

    // 1. Physics steps.
    while (clock_.TakeFixedStep()) {
        // Inside the loop, so a component created in one step can start before the next. At scale
        // 1, a 0.05 s frame on an empty accumulator runs two steps and leaves 0.01 s.
        scene.RunPendingStarts();
        scene.ForEachRunning([](Component& c) { c.FixedUpdate(); });
        services_->StepPhysics(scene);
    }
    // 2. Input.
    services_->DispatchInput(*this);
    // 3. Starts, then Update.
    scene.RunPendingStarts();
    scene.ForEachRunning([](Component& c) { c.Update(); });
    // 4. Delayed calls and routines.
    scheduler_.RunDue();
    // 5. Tweens.
    services_->AdvanceTweens(clock_.DeltaTime());
    // 6. Reclaim, load, draw.
    scene.Reclaim();
    // Must precede the loads below, which LoadSceneData would otherwise refuse. `scene` must not
    // be used once a load has run.
    running.reset();
    // A scene whose file has not come yet (the gate) waits; one out of range is refused below.
    const auto ready = [this](int index) {
        return !sceneGate_ || index < 0 || index >= SceneCount() ||
               sceneGate_(index, services_->SceneFile(index));
    };
    if (pendingLoad_ && ready(*pendingLoad_)) {
        const int index = *pendingLoad_;
        // Cleared before loading, so a LoadScene called from an Awake of the new scene survives as
        // a fresh request for the next frame. A LoadSceneFileLater called there is picked up just
        // below, in this same frame.
        pendingLoad_.reset();
        std::string error;
        if (!LoadBuildScene(index, &error)) log_.Write("LoadScene: " + error);
    }
    if (pendingFile_ && (!sceneGate_ || sceneGate_(-1, *pendingFile_))) {
        const std::string file = std::move(*pendingFile_);
        // Moving the string out leaves the optional engaged, so it needs its own reset.
        pendingFile_.reset();
        std::string error;
        if (!LoadSceneFile(file, &error)) log_.Write("LoadSceneFileLater: " + error);
    }
    // After the loads, so writes requested while the scenes change go out with the rest of the
    // frame's.
    held.Release();
    // Goes through scene_ again, because a load may have replaced the scene the steps ran on.
    services_->Draw(*scene_);
}

void Engine::RunFrames(int count, float seconds) {
    for (int i = 0; i < count; ++i) Frame(seconds);
}

}  // namespace boxpack
