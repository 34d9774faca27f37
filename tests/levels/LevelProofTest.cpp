// Every recorded proof of a shipped level (tests/data/proofs/, written by `boxpack generate` and
// `boxpack check --record`) played again in the shipped build, as a player arrives at that level:
// the recorded presses, moves and releases, frame for frame, must pass the layer to the success
// screen (under the sanitizers a sample of them: LevelProofs::Sampled). A proof that no longer
// passes means the level or the game changed under it: check the level again
// (scripts/check-levels) and record its proof anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flow/SceneLoader.h"
#include "game/GameComponents.h"
#include "hud/UIManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/BuildList.h"
#include "platform/host/Host.h"
#include "platform/sim/InputScript.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "support/LevelProofs.h"

namespace boxpack::test {

// The proof's file names the case in gtest's output.
void PrintTo(const LevelProofs::Proof& proof, std::ostream* out) {
    *out << proof.script.filename().string();
}

namespace {

const std::string kBuild = std::string(BOXPACK_SOURCE_DIR) + "/assets/build.json";
// Frames the replay may run past the script's last action before the success screen must show:
// the pig's burst and the coins' flight (the recording ends at the screen).
constexpr uint64_t kFramesAfterScript = 600;

Host::Options Options(int firstScene) {
    Host::Options options;
    options.path = kBuild;
    options.check = BuildLoader::Check::BootSceneOnly;
    options.firstScene = firstScene;
    options.seed = 1;  // the check's seed, which the proofs were recorded with
    return options;
}

class LevelProofTest : public testing::TestWithParam<LevelProofs::Proof> {
protected:
    LevelProofTest() { RegisterGameComponents(); }
};

TEST_P(LevelProofTest, TheRecordedPassPassesTheLevelInTheShippedBuild) {
    const LevelProofs::Proof& proof = GetParam();
    BuildList build;
    std::string error;
    ASSERT_TRUE(BuildList::Read(kBuild, build, &error)) << error;
    int index = -1;
    for (size_t i = 0; i < build.scenes.size(); ++i)
        if (std::filesystem::path(build.scenes[i]).stem() == proof.scene)
            index = static_cast<int>(i);
    ASSERT_GE(index, 0) << proof.script << " is the proof of a scene the build does not list";

    // The level number the build gives that scene, as the boot scene turns numbers into scenes.
    Host boot(Options(0));
    ASSERT_TRUE(boot.Open(&error) && boot.Load(&error)) << error;
    const SceneLoader* loader = boot.GetEngine().GetScene().FindComponent<SceneLoader>();
    ASSERT_NE(loader, nullptr);
    const int level = index - loader->passedLevel + loader->levelStartAt;

    InputScript script;
    ASSERT_TRUE(InputScript::Read(proof.script.string(), script, &error)) << error;
    ASSERT_FALSE(script.Steps().empty()) << proof.script << " holds no input";
    Host host(Options(index));
    ASSERT_TRUE(host.Open(&error)) << error;
    Engine& engine = host.GetEngine();
    engine.GetStore().SetInt("Level", level);
    engine.GetStore().SetInt("CurrentLayer", proof.layer);
    ASSERT_TRUE(host.Load(&error)) << error;

    const auto shown = [](Ref<Node> UIManager::*screen) {
        const UIManager* hud = UIManager::instance.Get();
        const Node* node = hud != nullptr ? (hud->*screen).Get() : nullptr;
        return node != nullptr && node->ActiveInHierarchy();
    };
    const uint64_t last = script.Steps().back().frame + kFramesAfterScript;
    uint64_t frame = 1;
    for (; frame <= last && !shown(&UIManager::successCanvas); ++frame) {
        script.QueueFrame(engine, frame);
        engine.Frame(1.0f / 60.0f);
        ASSERT_FALSE(shown(&UIManager::failCanvas))
            << "level " << level << " (" << proof.scene << ") failed at frame " << frame;
    }
    EXPECT_TRUE(shown(&UIManager::successCanvas))
        << "level " << level << " (" << proof.scene << ") is not passed " << kFramesAfterScript
        << " frames after the proof's last action";
    int completed = 0, failed = 0;
    for (const AnalyticsEvent& e : engine.GetAnalytics().Sent()) {
        completed += e.kind == AnalyticsEvent::Kind::LevelCompleted ? 1 : 0;
        failed += e.kind == AnalyticsEvent::Kind::LevelFailed ? 1 : 0;
    }
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(failed, 0);
    // Nothing in the error log but the game's own diagnostics: the sweep probe's report, the
    // coins counted, the coin flight's stops and waits in seconds.
    for (const std::string& line : engine.GetErrorLog().Lines()) {
        const bool diagnostic = line == "NoCollision" || line.starts_with("CollisionWith_") ||
                                line == "aDDgOLD" || line.starts_with("Stop") ||
                                line == "OpenNewLevel" ||
                                line.find_first_not_of("0123456789.-") == std::string::npos;
        EXPECT_TRUE(diagnostic) << "level " << level << " logged " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, LevelProofTest, testing::ValuesIn(LevelProofs::Sample()),
                         [](const testing::TestParamInfo<LevelProofs::Proof>& proof) {
                             return proof.param.scene + "_layer" +
                                    std::to_string(proof.param.layer + 1);
                         });

}  // namespace
}  // namespace boxpack::test
