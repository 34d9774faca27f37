#pragma once

#include <memory>

#include "platform/core/EngineServices.h"

namespace boxpack {

// The composition root: the engine's services built from every room above core (tweens,
// physics, input, templates and the scene reader, the build list) with the headless devices
// (a renderer that draws nothing, a silent audio device that records what plays, the store and
// the analytics in memory), which a back end replaces through the engine's setters. Making one
// registers the engine's own component types. Reached through HeadlessEngine.
class HostServices final : public EngineServices {
public:
    explicit HostServices(Engine& engine);
    ~HostServices() override;

    // Engine::ServicesMaker.
    static std::unique_ptr<EngineServices> Make(Engine& engine);
    // The engine's own component types (colliders, camera, widgets, renderers, audio) in the
    // component registry. Idempotent.
    static void RegisterEngineComponents();

    TweenSystem& Tweens() override { return *tweens_; }
    Physics& GetPhysics() override { return *physics_; }
    Input& GetInput() override { return *input_; }
    TemplateCache& Templates() override { return *templates_; }
    Renderer& GetRenderer() override { return *renderer_; }
    void SetRenderer(std::unique_ptr<Renderer>&& renderer) override;
    AudioDevice& GetAudio() override { return *audio_; }
    void SetAudio(std::unique_ptr<AudioDevice>&& audio) override;
    Haptics& GetHaptics() override { return *haptics_; }
    void SetHaptics(std::unique_ptr<Haptics>&& haptics) override;
    ShareSheet& GetShareSheet() override { return *shareSheet_; }
    void SetShareSheet(std::unique_ptr<ShareSheet>&& sheet) override;
    KeyValueStore& GetStore() override { return *store_; }
    void SetStore(std::unique_ptr<KeyValueStore>&& store) override;
    Analytics& GetAnalytics() override { return *analytics_; }
    void SetAnalytics(std::unique_ptr<Analytics>&& analytics) override;
    FileWriter& Writer() override { return *writer_; }
    bool UsageDataOn() const override;
    void SetUsageDataOn(bool on) override;

    const BuildList& Build() const override { return *build_; }
    const std::string& SetBuild(const BuildList& list) override;
    const std::string& SetBuild(BuildList&& list) override;
    int SceneCount() const override;
    const std::string& SceneFile(int buildIndex) const override;

    void HoldWrites() override;
    void ReleaseWrites() override;
    void AbandonWrites() override;
    void StepPhysics(Scene& scene) override;
    void DispatchInput(Engine& engine) override;
    void AdvanceTweens(float seconds) override;
    void Draw(Scene& scene) override;
    void AttachScene(Scene* scene) override;
    void ClearScene() override;

    bool ReadScene(Scene& scene, const std::string& path, const Template& checked,
                   std::string* error) override;
    bool CheckBuild(Engine& engine, std::string* error) override;
    Template CheckedScene(int buildIndex) const override;
    Node* Instantiate(Scene& scene, const Template& source, Node* parent,
                      const std::pair<Vec3, Quat>* pose) override;

private:
    // First, so that it goes last: the store and the analytics write what is left through it.
    std::unique_ptr<FileWriter> writer_;
    std::unique_ptr<TweenSystem> tweens_;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<TemplateCache> templates_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<AudioDevice> audio_;
    std::unique_ptr<Haptics> haptics_;
    std::unique_ptr<ShareSheet> shareSheet_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<BuildList> build_;
};

}  // namespace boxpack
