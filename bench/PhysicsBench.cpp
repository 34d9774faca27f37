// Rigid bodies in the physics: a shower of coins (spheres, as the piggy bank spills them) onto a
// floor of boxes, stepped at the engine's fixed step.
#include <benchmark/benchmark.h>

#include <random>

#include "platform/core/Engine.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace boxpack {
namespace {

// Arg: coins. Each iteration is 3 s of fixed steps of 0.02 s from the coins' release: the fall,
// the landing on a 5 x 4 floor of box colliders and the coins coming to rest among each other.
void BM_Physics_CoinShower(benchmark::State& state) {
    const int coins = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        HeadlessEngine engine;
        Scene& scene = engine.ResetScene("PhysicsBench");
        for (int x = 0; x < 5; ++x)
            for (int z = 0; z < 4; ++z) {
                Node* box = scene.CreateNode("Box");
                box->SetPosition(
                    {static_cast<float>(x) - 2.0f, 0.5f, static_cast<float>(z) - 1.5f});
                box->AddComponent<BoxCollider>()->SetSize({1.0f, 1.0f, 1.0f});
            }
        std::mt19937 random(7);
        std::uniform_real_distribution<float> across(-1.0f, 1.0f);
        for (int i = 0; i < coins; ++i) {
            Node* coin = scene.CreateNode("Coin");
            coin->SetPosition({across(random), 5.0f + across(random), across(random)});
            coin->SetLocalScale({0.25f, 0.06f, 0.25f});
            coin->AddComponent<SphereCollider>();
            coin->AddComponent<Rigidbody>();
        }
        state.ResumeTiming();
        for (int step = 0; step < 150; ++step) engine.GetPhysics().Step(scene, 0.02f);
    }
    state.counters["steps"] = benchmark::Counter(150.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Physics_CoinShower)->Arg(40)->Arg(170)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace boxpack
