#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "ShippedBuild.h"
#include "game/GameComponents.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Engine.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "supply/SliderObject.h"

namespace {

using namespace boxpack;

// The core test level.
std::string CoreLevel() {
    return bench::SourcePath("tests/data/core/level.json");
}

Vec2 ScreenOf(Engine& engine, Vec3 world) {
    const Vec3 s = Camera::Main(engine.GetScene())->WorldToScreenPoint(world);
    return Vec2(s.x, s.y);
}

// One frame of 1/60 s (with its physics steps: the snap evaluation of the held piece, the
// wrong-place probe, collider sync) of the core level while the first 2 x 2 box of the conveyor
// is dragged round and round over the container, its four rays landing on the floor cells.
void BM_Frame_CoreLoop_HeldPiece(benchmark::State& state) {
    RegisterGameComponents();
    HeadlessEngine engine;
    std::string error;
    if (!engine.LoadSceneFile(CoreLevel(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    constexpr float kFrame = 1.0f / 60.0f;
    engine.Frame(kFrame);
    Node* stack = engine.GetScene().Find("Conveyor/Pivot/Stack A");
    auto* holder = engine.GetScene().Find("Holder")->GetComponent<HolderController>();
    Node* box = stack->GetComponent<SliderObject>()->currentObject.Get();
    engine.GetInput().Queue(
        PointerAction::Press(ScreenOf(engine, box->Position() + Vec3(0.0f, 1.0f, 0.0f))));
    for (int i = 0; i < 60; ++i) engine.Frame(kFrame);
    if (holder->_selected.Get() == nullptr) {
        state.SkipWithError("the box was not taken");
        return;
    }
    int frame = 0;
    int fitted = 0;
    for (auto _ : state) {
        const float angle = 0.03f * static_cast<float>(frame++);
        const Vec3 over(1.1f * std::cos(angle), 0.0f, 1.1f * std::sin(angle));
        engine.GetInput().Queue(PointerAction::Move(ScreenOf(engine, over)));
        engine.Frame(kFrame);
        fitted += holder->_selected->fadeObject->ActiveSelf() ? 1 : 0;
    }
    state.counters["fitted"] =
        benchmark::Counter(static_cast<double>(fitted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Frame_CoreLoop_HeldPiece)->Unit(benchmark::kMicrosecond);

}  // namespace
