// Nearest-hit ray casts among 1,000 box colliders: the physics (Bullet's broadphase, then an
// exact test per candidate) against testing every box in turn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"

namespace boxpack {
namespace {

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit
};

// A box in world space, for the brute-force pass.
struct WorldBox {
    Vec3 center;
    glm::mat3 axes;  // columns: the box's axes in world space
    Vec3 half;
    uint32_t layerBit;
    const Node* node;
};

// Layers 1, 2, 3 and 5 of the eight in use.
constexpr uint32_t kMask = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5);
constexpr int kBoxes = 1000;
constexpr size_t kRays = 1024;

// 1,000 boxes of assorted sizes and turns over a 60 × 60 field, eight layers, and rays cast down
// into it from above; the layout is fixed by the seed.
class BoxField {
public:
    BoxField() : scene_(engine.ResetScene("RayCastBench")) {
        std::mt19937 random(20240601);
        auto uniform = [&](float a, float b) {
            return std::uniform_real_distribution<float>(a, b)(random);
        };
        for (int i = 0; i < kBoxes; ++i) {
            Node* node = scene_.CreateNode("Box");
            node->SetPosition({uniform(-30, 30), uniform(0, 8), uniform(-30, 30)});
            node->SetEulerAngles({uniform(-15, 15), uniform(0, 360), uniform(-15, 15)});
            node->SetLayer(static_cast<int>(random() % 8));
            const Vec3 size(uniform(0.5f, 2.5f), uniform(0.5f, 2.5f), uniform(0.5f, 2.5f));
            node->AddComponent<BoxCollider>()->SetSize(size);
            boxes.push_back({node->Position(), glm::mat3_cast(node->Rotation()), size * 0.5f,
                             1u << node->Layer(), node});
        }
        for (size_t i = 0; i < kRays; ++i) {
            const Vec3 origin(uniform(-32, 32), 40, uniform(-32, 32));
            const Vec3 direction =
                glm::normalize(Vec3(uniform(-0.2f, 0.2f), -1, uniform(-0.2f, 0.2f)));
            rays.push_back({origin, direction});
        }
        engine.GetPhysics().SyncTransforms(scene_);
    }

    HeadlessEngine engine;
    std::vector<WorldBox> boxes;
    std::vector<Ray> rays;

private:
    Scene& scene_;
};

BoxField& Field() {
    static BoxField field;
    return field;
}

// Slab test in the box's own axes.
bool RayBox(const Ray& ray, const WorldBox& box, float& t) {
    const Vec3 o = glm::transpose(box.axes) * (ray.origin - box.center);
    const Vec3 d = glm::transpose(box.axes) * ray.direction;
    float t0 = 0.0f, t1 = INFINITY;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0f) {
            if (std::abs(o[i]) > box.half[i]) return false;
            continue;
        }
        float a = (-box.half[i] - o[i]) / d[i];
        float b = (box.half[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    t = t0;
    return true;
}

const Node* BruteForceNearest(const BoxField& field, const Ray& ray, uint32_t mask, float& best) {
    const Node* nearest = nullptr;
    best = INFINITY;
    for (const WorldBox& box : field.boxes) {
        if ((box.layerBit & mask) == 0) continue;
        float t;
        if (RayBox(ray, box, t) && t < best) {
            best = t;
            nearest = box.node;
        }
    }
    return nearest;
}

void BM_RayCast_1000Boxes(benchmark::State& state) {
    BoxField& field = Field();
    Physics& physics = field.engine.GetPhysics();
    // Both passes must find the same boxes, or the timing means nothing.
    for (const Ray& ray : field.rays) {
        float t;
        const Node* expected = BruteForceNearest(field, ray, kMask, t);
        const auto hit = physics.RayCast(ray.origin, ray.direction, kMask);
        if ((hit ? hit->node : nullptr) != expected ||
            (hit && std::abs(hit->distance - t) > 1e-3f)) {
            state.SkipWithError("the physics and the brute force disagree");
            return;
        }
    }
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const Ray& ray = field.rays[i++ % kRays];
        const auto hit = physics.RayCast(ray.origin, ray.direction, kMask);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_fraction"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RayCast_1000Boxes);

void BM_RayCast_1000Boxes_BruteForce(benchmark::State& state) {
    BoxField& field = Field();
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const Ray& ray = field.rays[i++ % kRays];
        float t;
        const Node* hit = BruteForceNearest(field, ray, kMask, t);
        hits += hit != nullptr;
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_fraction"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RayCast_1000Boxes_BruteForce);

}  // namespace
}  // namespace boxpack
