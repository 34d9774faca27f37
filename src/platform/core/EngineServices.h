#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/core/Math.h"
#include "platform/core/Template.h"

namespace boxpack {

class Analytics;
class AudioDevice;
class Engine;
class FileWriter;
class Haptics;
class Input;
class KeyValueStore;
class Node;
class Physics;
class Renderer;
class Scene;
class ShareSheet;
class TemplateCache;
class TweenSystem;
struct BuildList;

// The engine's services from the rooms above core, as the engine reaches them: what it hands
// out, its part in each step of the frame, the scene's arrival and departure, and the reading of
// scene data. Core declares it and includes nothing above itself; the host's room builds the one
// an engine gets (HostServices, through HeadlessEngine). One per engine, made with the engine it
// serves and destroyed with it, after its scene.
class EngineServices {
public:
    virtual ~EngineServices() = default;

    // --- what the engine hands out (Engine::GetTweens and the like) ---
    virtual TweenSystem& Tweens() = 0;
    virtual Physics& GetPhysics() = 0;
    virtual Input& GetInput() = 0;
    virtual TemplateCache& Templates() = 0;
    virtual Renderer& GetRenderer() = 0;
    virtual void SetRenderer(std::unique_ptr<Renderer>&& renderer) = 0;
    virtual AudioDevice& GetAudio() = 0;
    virtual void SetAudio(std::unique_ptr<AudioDevice>&& audio) = 0;
    virtual Haptics& GetHaptics() = 0;
    virtual void SetHaptics(std::unique_ptr<Haptics>&& haptics) = 0;
    virtual ShareSheet& GetShareSheet() = 0;
    virtual void SetShareSheet(std::unique_ptr<ShareSheet>&& sheet) = 0;
    virtual KeyValueStore& GetStore() = 0;
    virtual void SetStore(std::unique_ptr<KeyValueStore>&& store) = 0;
    virtual Analytics& GetAnalytics() = 0;
    virtual void SetAnalytics(std::unique_ptr<Analytics>&& analytics) = 0;
    // The writer of the store's and the analytics queue's files (Engine::GetFileWriter); made
    // before the store and the analytics and gone after them.
    virtual FileWriter& Writer() = 0;
    virtual bool UsageDataOn() const = 0;
    virtual void SetUsageDataOn(bool on) = 0;

    // --- the build list ---
    virtual const BuildList& Build() const = 0;
    // Replaces the build list and forgets the scenes CheckBuild kept; its folder, "" for none.
    virtual const std::string& SetBuild(const BuildList& list) = 0;
    virtual const std::string& SetBuild(BuildList&& list) = 0;
    virtual int SceneCount() const = 0;
    // The scene file at a build index in [0, SceneCount()).
    virtual const std::string& SceneFile(int buildIndex) const = 0;

    // --- the steps of a frame, in Engine.h's order ---
    // From the start of a frame's steps to the end of its scene load, the file writer holds the
    // writes asked for (FileWriter::Hold); then they go, one job per file (ReleaseWrites), or, when
    // a step threw, wait for the writer's next request (AbandonWrites: FileWriter::Unhold).
    virtual void HoldWrites() = 0;
    virtual void ReleaseWrites() = 0;
    virtual void AbandonWrites() = 0;
    // 1. One physics simulation step of Clock::kFixedDeltaTime, trigger entries included.
    virtual void StepPhysics(Scene& scene) = 0;
    // 2. Pointer state latched, pointer events dispatched.
    virtual void DispatchInput(Engine& engine) = 0;
    // 5. Tweens advance by `seconds` of game time.
    virtual void AdvanceTweens(float seconds) = 0;
    // 6. The frame drawn.
    virtual void Draw(Scene& scene) = 0;

    // --- the scene's lifetime ---
    // The scene the world simulates; null while the current one goes.
    virtual void AttachScene(Scene* scene) = 0;
    // Drops what the tweens and the input hold of a scene that goes (after its objects are
    // destroyed, before they are reclaimed).
    virtual void ClearScene() = 0;

    // --- scene data ---
    // Reads the scene file at `path` into `scene`, or `checked` (what CheckBuild kept of it)
    // when given. False with the refusal.
    virtual bool ReadScene(Scene& scene, const std::string& path, const Template& checked,
                           std::string* error) = 0;
    // Engine::CheckBuild's work: every scene of the build read and checked, kept once all pass.
    virtual bool CheckBuild(Engine& engine, std::string* error) = 0;
    // The scene a CheckBuild kept for a build index; null when none was kept.
    virtual Template CheckedScene(int buildIndex) const = 0;
    // A copy of a template's tree in `scene` (Engine::InstantiateTemplate).
    virtual Node* Instantiate(Scene& scene, const Template& source, Node* parent,
                              const std::pair<Vec3, Quat>* pose) = 0;
};

}  // namespace boxpack
