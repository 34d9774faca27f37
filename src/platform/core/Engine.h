#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/EngineServices.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Scheduler.h"
#include "platform/core/Template.h"

namespace boxpack {

// The engine: owns the current scene and every service the game's components reach through
// their node (clock, scheduler, tweens, physics, input, audio, rendering, store, analytics,
// random source, error log). The services of the rooms above core come through EngineServices;
// a file that uses one includes its header. One frame runs in this order:
//   1. physics steps: while a fixed step of 0.02 s fits the accumulated game time: pending
//      Starts, FixedUpdate of every running component, one simulation step, trigger entries;
//   2. input: pointer state latched, pointer-down / pointer-up events dispatched;
//   3. pending Starts, then Update of every running component in scene order;
//   4. due delayed calls and routine resumptions;
//   5. tweens advance;
//   6. destroyed objects reclaimed; a scene load asked for this frame happens; the frame's
//      writes to the store and the analytics go to the file writer; the frame is drawn.
class Engine {
public:
    // Makes the services of the rooms above core for the engine being built (its clock, random
    // source and error log are ready). HeadlessEngine (platform/host) passes the one in use.
    using ServicesMaker = std::unique_ptr<EngineServices> (*)(Engine& engine);
    explicit Engine(ServicesMaker makeServices);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Clock& GetClock() { return clock_; }
    const Clock& GetClock() const { return clock_; }
    Scheduler& GetScheduler() { return scheduler_; }
    TweenSystem& GetTweens() { return services_->Tweens(); }
    Physics& GetPhysics() { return services_->GetPhysics(); }
    Input& GetInput() { return services_->GetInput(); }
    Random& GetRandom() { return random_; }
    ErrorLog& GetErrorLog() { return log_; }
    TemplateCache& GetTemplates() { return services_->Templates(); }
    // The writer of the files of the store and the analytics queue a runner gives the engine
    // (FileWriter::DefaultMode: a thread of its own natively). It is held while a frame runs,
    // so a frame's changes go out as one write per file, after the frame's steps, while it is
    // drawn; it outlives the store and the analytics, which write what is left as they go.
    FileWriter& GetFileWriter() { return services_->Writer(); }

    // Shared assets (materials, meshes, sounds) by key, loaded once per engine. FindAsset gives
    // null for a key never added, and for one added as another type.
    template <class T>
    std::shared_ptr<T> FindAsset(const std::string& key) const {
        auto it = assets_.find(key);
        if (it == assets_.end() || it->second.type != typeid(T)) return nullptr;
        return std::static_pointer_cast<T>(it->second.pointer);
    }
    template <class T>
    void AddAsset(const std::string& key, std::shared_ptr<T> asset) {
        assets_.insert_or_assign(key, StoredAsset{std::move(asset), typeid(T)});
    }
    Scene& GetScene() { return *scene_; }

    // Back ends; the defaults are headless (draw nothing, record sounds, keep the store and the
    // analytics events in memory).
    Renderer& GetRenderer() { return services_->GetRenderer(); }
    void SetRenderer(std::unique_ptr<Renderer>&& renderer) {
        services_->SetRenderer(std::move(renderer));
    }
    AudioDevice& GetAudio() { return services_->GetAudio(); }
    // The new device takes over the muted choice of the one it replaces.
    void SetAudio(std::unique_ptr<AudioDevice>&& audio) { services_->SetAudio(std::move(audio)); }
    // The device's vibration (platform/input/Haptics.h); by default none.
    Haptics& GetHaptics() { return services_->GetHaptics(); }
    void SetHaptics(std::unique_ptr<Haptics>&& haptics) {
        services_->SetHaptics(std::move(haptics));
    }
    // The system's share sheet or clipboard (platform/ui/ShareSheet.h); by default one that keeps
    // the text and reports it copied. Null restores that default.
    ShareSheet& GetShareSheet() { return services_->GetShareSheet(); }
    void SetShareSheet(std::unique_ptr<ShareSheet>&& sheet) {
        services_->SetShareSheet(std::move(sheet));
    }
    // Setting either the store or the analytics applies the player's usage-data choice kept in
    // the store to the analytics.
    KeyValueStore& GetStore() { return services_->GetStore(); }
    void SetStore(std::unique_ptr<KeyValueStore>&& store) { services_->SetStore(std::move(store)); }
    Analytics& GetAnalytics() { return services_->GetAnalytics(); }
    void SetAnalytics(std::unique_ptr<Analytics>&& analytics) {
        services_->SetAnalytics(std::move(analytics));
    }
    // The player's choice about usage data (UsageData): kept in the store across launches;
    // while off, the analytics take no events.
    bool UsageDataOn() const { return services_->UsageDataOn(); }
    void SetUsageDataOn(bool on) { services_->SetUsageDataOn(on); }

    // Screen size in pixels (origin bottom-left, y up).
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }
    void SetScreenSize(int width, int height);
    // What of the screen a notch, rounded corners or a home indicator may cover: pixels in from
    // each edge, as the platform reports them (none: all 0). Screen-space canvases lay out
    // within the rest.
    struct Insets {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
        bool operator==(const Insets&) const = default;
    };
    const Insets& SafeAreaInsets() const { return safeArea_; }
    // Negative insets count as 0.
    void SetSafeAreaInsets(const Insets& insets);

    // --- scenes ---
    // Also makes the build list's folder the asset folder.
    void SetBuildList(const BuildList& list);
    void SetBuildList(BuildList&& list);
    const BuildList& GetBuildList() const { return services_->Build(); }
    int SceneCount() const { return services_->SceneCount(); }
    // The folder every asset a scene names (templates, materials, meshes) must lie in: that of
    // the build list, or of a scene read on its own (set by the reader). Empty: anywhere, for
    // scenes built in code. Kept absolute and normal.
    const std::string& AssetFolder() const { return assetFolder_; }
    void SetAssetFolder(const std::string& folder);
    // "" when `file` (relative, or through "..") lies within the asset folder; otherwise a
    // refusal that names the file and the folder, for the caller to put in its message.
    std::string CheckAssetPath(const std::string& file) const;
    // Asks for the scene at a build index; it replaces the current scene at the end of this
    // frame. Out-of-range indices are written to the error log and ignored.
    void LoadScene(int buildIndex);
    bool IsLoadPending() const { return pendingLoad_.has_value(); }
    // Asked at the end of a frame, before the scene LoadScene asked for is read, whether its file
    // can be read now. While it answers false the load waits: the current scene runs on and is
    // drawn, the question is asked again at the end of each frame, and a later LoadScene takes
    // the waiting one's place. A runner that fetches scene files as play reaches them (the page)
    // sets it; null, the default: every file can be read at once.
    using SceneGate = std::function<bool(int buildIndex, const std::string& file)>;
    void SetSceneGate(SceneGate gate) { sceneGate_ = std::move(gate); }
    // Replaces the current scene now with the scene file at `path`; false with a message on a
    // broken file (the current scene is then left as it was). Refused the same way while a frame
    // runs, which holds the scene to the end: LoadScene loads at the end of the frame.
    bool LoadSceneFile(const std::string& path, std::string* error, int buildIndex = -1);
    // Asks for the scene file at `path` (one the build list names apart from its scenes: a daily
    // level) to replace the current scene at the end of this frame, as LoadScene does and
    // through the same gate (with build index -1); a later LoadScene or LoadSceneFileLater
    // takes its place. A broken file is written to the error log and the scene stays.
    void LoadSceneFileLater(const std::string& path);
    // Replaces the current scene now with the build's scene at `buildIndex` (as LoadSceneFile;
    // from the data CheckBuild kept, when it checked the build).
    bool LoadBuildScene(int buildIndex, std::string* error);
    // Reads and checks every scene of the build list, in build order, as LoadBuildScene loads
    // it, without loading any: false with the first refusal (LoadSceneFile's message for that
    // file). Once the whole build has passed, each scene's data is kept until the build list
    // changes, so that LoadBuildScene neither reads the file again nor repeats its checks.
    bool CheckBuild(std::string* error);
    // Replaces the current scene with an empty one (tests build scenes in code). While a frame
    // runs it is refused with a line in the error log, and the current scene is returned.
    Scene& ResetScene(std::string name = "Test");

    // A copy of a template's tree in `scene` (see Scene::Instantiate): the scene reader builds it.
    Node* InstantiateTemplate(Scene& scene, const Template& source, Node* parent,
                              const std::pair<Vec3, Quat>* pose);

    // Runs one frame of `seconds` real time (see the order above).
    void Frame(float seconds);
    // Runs `count` frames of `seconds` each.
    void RunFrames(int count, float seconds);

private:
    void UnloadScene();
    void ReplaceScene(std::unique_ptr<Scene> next);
    // LoadSceneFile, from `checked` (the data CheckBuild kept) when given.
    bool LoadSceneData(const std::string& path, const Template& checked, std::string* error,
                       int buildIndex);
    void NoteBuildFolder(const std::string& folder);

    Clock clock_;
    ErrorLog log_;
    Random random_;
    Scheduler scheduler_;
    struct StoredAsset {
        std::shared_ptr<void> pointer;
        std::type_index type;  // of what was added (const ignored)
    };
    std::map<std::string, StoredAsset> assets_;
    // After the assets: the renderer and the physics go before the assets they drew and held.
    std::unique_ptr<EngineServices> services_;
    std::string assetFolder_;
    std::optional<int> pendingLoad_;
    std::optional<std::string> pendingFile_;
    SceneGate sceneGate_;
    // Set from the start of a frame to its scene load: the frame holds the current scene.
    bool frameRunning_ = false;
    Insets safeArea_;
    int screenWidth_ = 1080;
    int screenHeight_ = 1920;
    std::unique_ptr<Scene> scene_;
};

}  // namespace boxpack
