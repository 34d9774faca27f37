#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/anim/TweenSystem.h"
#include "platform/audio/AudioDevice.h"
#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/BuildList.h"
#include "platform/data/Reflection.h"
#include "platform/data/SceneReader.h"
#include "platform/data/TemplateCache.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Renderer.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "support/GlmPrint.h"

namespace boxpack::test {

inline constexpr float kFrame = 1.0f / 60.0f;

// Each axis of `actual` within `eps` of `expected`; `what` names the case in a failure.
inline void ExpectVec(Vec3 actual, Vec3 expected, float eps = 1e-4f, const std::string& what = {}) {
    EXPECT_NEAR(actual.x, expected.x, eps) << what;
    EXPECT_NEAR(actual.y, expected.y, eps) << what;
    EXPECT_NEAR(actual.z, expected.z, eps) << what;
}

// A fresh engine with an empty scene built in code.
class EngineFixture : public ::testing::Test {
protected:
    HeadlessEngine engine;
    Scene& scene = engine.ResetScene();

    void Frames(int count, float seconds = kFrame) { engine.RunFrames(count, seconds); }
    double Now() const { return engine.GetClock().Time(); }
    // Runs frames of `seconds` until the clock reaches `time` (game seconds).
    void RunUntil(double time, float seconds = kFrame) {
        while (Now() + 1e-6 < time) Frames(1, seconds);
    }
    void RunFor(double duration, float seconds = kFrame) { RunUntil(Now() + duration, seconds); }

    // The scene the engine runs now: `scene` until another is loaded.
    Scene& Current() { return engine.GetScene(); }

    // The node at `path` in the current scene; a test failure when there is none.
    Node* Find(const std::string& path) {
        Node* node = engine.GetScene().Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node;
    }
    // The component T on the node at `path`; null when either is missing.
    template <class T>
    T* Get(const std::string& path) {
        Node* node = Find(path);
        return node != nullptr ? node->GetComponent<T>() : nullptr;
    }
    // Plays scene `data` read as if it came from `file`, in a fresh scene named `name`, as a
    // scene load does (everything built before the first Awake), and runs its first frame.
    void PlaySceneJson(const Json& data, const std::string& file, const std::string& name) {
        Scene& fresh = engine.ResetScene(name);
        std::string error;
        ASSERT_TRUE(SceneReader::ReadSceneJson(fresh, data, file, &error)) << error;
        for (size_t i = 0; i < fresh.RootCount(); ++i)
            if (Node* root = fresh.Root(i); root->ActiveInHierarchy()) root->WakeSubtree();
        Frames(1);
    }
    // Why scene `data` read as if it came from `file` (a scene of build index `buildIndex`) is
    // refused; empty when it reads, and then it is thrown away. The current scene stays.
    std::string SceneJsonRefusal(const Json& data, const std::string& file, int buildIndex = -1) {
        Scene scratch(engine);
        scratch.SetBuildIndex(buildIndex);
        std::string error;
        if (SceneReader::ReadSceneJson(scratch, data, file, &error)) {
            scratch.DestroyAll();
            scratch.Reclaim();
            return {};
        }
        return error;
    }

    // How many lines of the error log are exactly `line`.
    int LogCount(const std::string& line) {
        int n = 0;
        for (const std::string& l : engine.GetErrorLog().Lines()) n += l == line ? 1 : 0;
        return n;
    }
};

// Writes each lifecycle call into a shared journal as "<name>.<call>".
class Journal : public Component {
public:
    Journal() = default;
    Journal(std::string n, std::vector<std::string>* j) : name(std::move(n)), journal(j) {}

    std::string name;
    std::vector<std::string>* journal = nullptr;

    void Reflect(Reflector& r) override {
        r.Field("name", name);
        r.Method("Ping", [this] { Log("Ping"); });
    }
    void Awake() override { Log("Awake"); }
    void Start() override { Log("Start"); }
    void Update() override { Log("Update"); }
    void FixedUpdate() override { Log("FixedUpdate"); }
    void OnDestroy() override { Log("OnDestroy"); }

    void Log(const std::string& call) {
        if (journal) journal->push_back(name + "." + call);
    }
};

}  // namespace boxpack::test
