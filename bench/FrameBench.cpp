/*
 * Times one engine frame on a crowded scene with no game content. BuildScene resets the engine to
 * a tree of nodes, hangs routines and tweens on some of them, and runs one frame so that start-up
 * work is done before the clock starts. The timed loop then only advances that same scene. Because
 * the routines never return and the tweens loop for good, the load stays the same however many
 * iterations the library picks.
 */
#include <benchmark/benchmark.h>

#include "platform/anim/TweenSystem.h"
#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Routine.h"
#include "platform/core/Scene.h"
#include "platform/host/HeadlessEngine.h"

namespace {

using namespace boxpack;

// Keeps one routine running for good: every frame (a wait of 0) or on a short wait.
class Ticker : public Component {
public:
    explicit Ticker(float wait) : wait_(wait) {}
    void Start() override { StartRoutine(Tick()); }
    Routine Tick() {
        for (;;) {
            // The coroutine hands control back here on each pass; without this wait the endless
            // loop would never return to the frame.
            co_await Wait(wait_);
            ++ticks_;
        }
    }

private:
    float wait_;
    int ticks_ = 0;
};

// A play scene of the size a level reaches: 2,000 nodes (roots with children and
// grandchildren), 200 endless tweens of every node kind and float tweens, 100 routines.
void BuildScene(Engine& engine, float& value) {
    Scene& scene = engine.ResetScene("Bench");
    TweenSystem& tweens = engine.GetTweens();
    std::vector<Node*> nodes;
    nodes.reserve(2000);
    // A full pass adds five nodes: a root, its first child with a leaf, and two more children. So
    // 2,000 nodes make 400 roots, and the inner size checks stop the count from overshooting.
    while (nodes.size() < 2000) {
        const size_t i = nodes.size();
        Node* root = scene.CreateNode("Root" + std::to_string(i));
        root->SetLocalPosition(Vec3(static_cast<float>(i % 40), 0.0f, static_cast<float>(i / 40)));
        nodes.push_back(root);
        for (int c = 0; c < 3 && nodes.size() < 2000; ++c) {
            Node* child = scene.CreateNode("Child", root);
            child->SetLocalPosition(Vec3(0.0f, 0.5f * static_cast<float>(c + 1), 0.0f));
            nodes.push_back(child);
            if (c == 0 && nodes.size() < 2000) nodes.push_back(scene.CreateNode("Leaf", child));
        }
    }
    for (int i = 0; i < 100; ++i)
        nodes[static_cast<size_t>(i) * 19]->AddComponent<Ticker>(i % 2 == 0 ? 0.0f : 0.05f);
    // The step of 9 gives each tween its own node, the last at 199 * 9 + 1 = 1792, inside the
    // 2,000.
    for (int i = 0; i < 200; ++i) {
        Node& n = *nodes[static_cast<size_t>(i) * 9 + 1];
        const float d = 0.5f + 0.01f * static_cast<float>(i % 50);
        Tween* t = nullptr;
        switch (i % 8) {
            case 0:
                t = &tweens.Move(n, n.Position() + Vec3(0, 1, 0), d);
                break;
            case 1:
                t = &tweens.LocalMoveY(n, 2.0f, d);
                break;
            case 2:
                t = &tweens.Jump(n, n.Position() + Vec3(1, 0, 0), 0.5f, 2, d);
                break;
            case 3:
                t = &tweens.LocalRotate(n, Vec3(0, 90, 0), d);
                break;
            case 4:
                t = &tweens.Scale(n, 1.2f, d);
                break;
            case 5:
                t = &tweens.PunchScale(n, Vec3(0.2f), d);
                break;
            case 6:
                t = &tweens.ShakePosition(n, d, 0.1f);
                break;
            default:
                // These tweens name no node and share one float by reference, so the caller's
                // value must outlive the frames that run them.
                t = &tweens.To([&value] { return value; }, [&value](float v) { value = v; }, 1.0f,
                               d);
                break;
        }
        t->SetLoops(-1).SetEase(i % 3 == 0 ? Ease::Linear : Ease::OutQuad);
    }
    engine.Frame(1.0f / 60.0f);  // Starts run and the routines launch
}

void BM_Frame_2000Nodes_200Tweens(benchmark::State& state) {
    HeadlessEngine engine;
    float value = 0.0f;
    BuildScene(engine, value);
    for (auto _ : state) engine.Frame(1.0f / 60.0f);
    state.counters["tweens"] = static_cast<double>(engine.GetTweens().Count());
    state.counters["routines"] = static_cast<double>(engine.GetScheduler().RoutineCount());
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_Frame_2000Nodes_200Tweens)->Unit(benchmark::kMicrosecond);

}  // namespace
