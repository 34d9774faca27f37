// Seeded random sessions of the shipped build through the real pointer path: taps on the band,
// drags from the stacks to cells and anywhere, taps on the pig and on every button, releases
// off the screen, up to five fingers at once and frame times from 1/120 s to 0.25 s. The play
// invariants are checked after every frame, and the store is kept from one session to the
// next. It runs only when BOXPACK_SOAK_RUNS is set (scripts/soak sets it, and CTest for the
// bounded soak of the test runs: tests/CMakeLists.txt); BOXPACK_SOAK_FRAMES and
// BOXPACK_SOAK_SEED set the length of a run and the first seed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bot/PlayInvariants.h"
#include "grid/GridTile.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "supply/SliderObject.h"
#include "support/ShippedBuildFixture.h"

namespace boxpack::test {
namespace {

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    const int n = std::atoi(value);
    return n > 0 ? n : fallback;
}

// One random player: picks where its fingers go from what the scene shows.
class RandomPlayer {
public:
    explicit RandomPlayer(unsigned seed) : rng_(seed) {}

    void Act(Engine& engine) {
        Scene& scene = engine.GetScene();
        const float width = static_cast<float>(engine.ScreenWidth());
        const float height = static_cast<float>(engine.ScreenHeight());
        for (int finger = 0; finger < kFingers; ++finger) {
            const bool down = fingerDown_[finger];
            const float roll = Uniform(0.0f, 1.0f);
            // The first finger plays; the others come and go more rarely.
            const float pressChance = finger == 0 ? 0.08f : 0.01f;
            if (!down && roll < pressChance) {
                Queue(engine, PointerAction::Press(PickTarget(scene, width, height), finger));
                fingerDown_[finger] = true;
            } else if (down && roll < 0.06f) {
                // A release off the screen now and then.
                const Vec2 at = Uniform(0.0f, 1.0f) < 0.1f
                                    ? Vec2(Uniform(-200.0f, width + 200.0f), -50.0f)
                                    : PickTarget(scene, width, height);
                Queue(engine, PointerAction::Release(at, finger));
                fingerDown_[finger] = false;
            } else if (down) {
                Queue(engine, PointerAction::Move(PickTarget(scene, width, height), finger));
            }
        }
    }

    float FrameTime() {
        static constexpr float kTimes[] = {1.0f / 120, 1.0f / 60, 1.0f / 60,
                                           1.0f / 30,  0.1f,      0.25f};
        return kTimes[std::uniform_int_distribution<size_t>(0, std::size(kTimes) - 1)(rng_)];
    }

    // A new scene: every finger starts up again.
    void Reset() { fingerDown_.assign(kFingers, false); }

    int presses = 0;

private:
    static constexpr int kFingers = 5;

    void Queue(Engine& engine, const PointerAction& action) {
        if (action.kind == PointerActionKind::Press) ++presses;
        engine.GetInput().Queue(action);
    }

    float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }

    Vec2 Project(Scene& scene, Vec3 world, float width, float height) {
        Camera* camera = Camera::Main(scene);
        if (camera == nullptr) return {Uniform(0.0f, width), Uniform(0.0f, height)};
        const Vec3 p = camera->WorldToScreenPoint(world);
        return {p.x, p.y};
    }

    // A stack's box, a cell of a grid, the pig, a button, or anywhere.
    Vec2 PickTarget(Scene& scene, float width, float height) {
        const float roll = Uniform(0.0f, 1.0f);
        if (roll < 0.3f) {
            std::vector<Vec3> boxes;
            for (SliderObject* stack : scene.FindComponents<SliderObject>())
                if (Node* box = stack->currentObject.Get()) boxes.push_back(box->Position());
            if (!boxes.empty()) return Project(scene, Pick(boxes), width, height);
        } else if (roll < 0.6f) {
            std::vector<Vec3> cells;
            for (GridTile* tile : scene.FindComponents<GridTile>())
                cells.push_back(tile->GetNode().Position());
            if (!cells.empty()) return Project(scene, Pick(cells), width, height);
        } else if (roll < 0.7f) {
            if (Node* pig = scene.Find("Level/Pig"); pig != nullptr && pig->ActiveInHierarchy())
                return Project(scene, pig->Position(), width, height);
        } else if (roll < 0.8f) {
            std::vector<Vec2> buttons;
            for (Button* button : scene.FindComponents<Button>())
                if (auto* rect = button->GetNode().GetComponent<RectTransform>())
                    buttons.push_back(rect->ScreenRect().Center());
            if (!buttons.empty()) return Pick(buttons);
        }
        return {Uniform(0.0f, width), Uniform(0.0f, height)};
    }

    template <class T>
    const T& Pick(const std::vector<T>& items) {
        return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(rng_)];
    }

    std::mt19937 rng_;
    std::vector<bool> fingerDown_ = std::vector<bool>(kFingers, false);
};

class SoakTest : public ShippedBuildFixture {};

TEST_F(SoakTest, RandomSessionsKeepEveryPlayInvariant) {
    if (std::getenv("BOXPACK_SOAK_RUNS") == nullptr)
        GTEST_SKIP() << "runs only when asked for: scripts/soak [RUNS] [FRAMES] [SEED]";
    const int levelScenes = engine.SceneCount() - kFirstLevelScene;
    const int runs = EnvInt("BOXPACK_SOAK_RUNS", levelScenes);
    const int framesPerRun = EnvInt("BOXPACK_SOAK_FRAMES", 600);
    const unsigned seed = static_cast<unsigned>(EnvInt("BOXPACK_SOAK_SEED", 1000));
    int frames = 0;
    int presses = 0;
    int passedOnTheirOwn = 0;
    std::set<int> levelsPlayed;
    std::vector<std::string> findings;
    // Run r replays with its store and the engine's random draws only after the runs before it:
    // scripts/soak r+1 FRAMES SEED plays it last. Each run is named before it starts, so that
    // a sanitizer's abort is replayable too.
    const auto replay = [&](int run) {
        return "scripts/soak " + std::to_string(run + 1) + " " + std::to_string(framesPerRun) +
               " " + std::to_string(seed);
    };
    for (int run = 0; run < runs; ++run) {
        std::cout << "soak: run " << run << " (" << replay(run) << ")\n" << std::flush;
        RandomPlayer player(seed + static_cast<unsigned>(run));
        // A session starts at the boot scene with the store the last one left. One that ended
        // without a pass is followed by a session on the next level, as a player who skipped
        // ahead, so that the runs reach every level.
        const int levelBefore = engine.GetStore().GetInt("Level", 1);
        std::string error;
        ASSERT_TRUE(engine.LoadBuildScene(0, &error)) << error;
        bot::PlayInvariants invariants;
        const Scene* current = &engine.GetScene();
        for (int frame = 0; frame < framesPerRun; ++frame) {
            player.Act(engine);
            engine.Frame(player.FrameTime());
            ++frames;
            if (&engine.GetScene() != current) {
                current = &engine.GetScene();
                invariants = bot::PlayInvariants();
                player.Reset();
            }
            if (current->BuildIndex() >= kFirstLevelScene)
                levelsPlayed.insert(current->BuildIndex() - kFirstLevelScene + 1);
            // A broken invariant ends the session: what follows would only repeat it.
            if (const std::string broken = invariants.Check(engine.GetScene()); !broken.empty()) {
                findings.push_back("seed " + std::to_string(seed) + ", run " + std::to_string(run) +
                                   ", frame " + std::to_string(frame) + " (" +
                                   engine.GetScene().Name() + "): " + broken +
                                   "; replay: " + replay(run));
                break;
            }
        }
        presses += player.presses;
        const int levelAfter = engine.GetStore().GetInt("Level", 1);
        if (levelAfter > levelBefore)
            ++passedOnTheirOwn;
        else
            engine.GetStore().SetInt("Level", levelBefore % levelScenes + 1);
    }
    std::cout << "soak: seed " << seed << ", " << runs << " runs of " << framesPerRun << " frames, "
              << frames << " frames, " << presses << " presses, " << levelsPlayed.size() << " of "
              << levelScenes << " levels played, " << passedOnTheirOwn
              << " sessions passed a level on their own; " << findings.size() << " findings\n";
    for (const std::string& finding : findings) ADD_FAILURE() << finding;
}

}  // namespace
}  // namespace boxpack::test
