// The daily levels played in the shipped build as a player plays them: from the main
// progression, today's daily level opens, its recorded pass passes it, the pass counts in the
// daily record, and the next press returns to the progression where it was ("Level" and
// "CurrentLayer" as they were). Under the sanitizers a sample of fewer days.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "box/ObjectController.h"
#include "flow/DailyLevel.h"
#include "flow/DailyStreak.h"
#include "flow/LevelManager.h"
#include "game/GameComponents.h"
#include "hud/ShareButton.h"
#include "hud/UIManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/core/UtcDate.h"
#include "platform/host/Host.h"
#include "platform/sim/InputScript.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Text.h"

namespace boxpack::test::daily_play {
namespace {

namespace fs = std::filesystem;

const std::string kBuild = std::string(BOXPACK_SOURCE_DIR) + "/assets/build.json";
const fs::path kProofs = fs::path(BOXPACK_SOURCE_DIR) / "tests" / "data" / "daily-proofs";
// At 60 frames a second this is 10 s of game time after the script's last step, for the boxes to
// settle and the success screen to come up.
constexpr uint64_t kFramesAfterScript = 600;
#ifdef BOXPACK_SANITIZED
// Five days of 2027: January 1, April 2, July 2, October 1 and December 31 (offsets 0, 91, 182,
// 273, 364).
constexpr int kStride = 91;
#else
// Thirteen days, offsets 0 to 360. Each sampled date needs its recorded pass in kProofs, so a new
// stride needs proofs for the dates it lands on.
constexpr int kStride = 30;
#endif

// Seed and date are both fixed, so a run does not depend on the day it is made.
Host::Options Options(const std::string& today) {
    Host::Options options;
    options.path = kBuild;
    options.check = BuildLoader::Check::BootSceneOnly;
    options.seed = 1;
    options.today = UtcDate::Parse(today);
    return options;
}

// The screen comes as a pointer to member, so the HUD is looked up anew on each call, across scene
// changes too. Without a HUD or the screen's node it counts as not shown.
bool Shown(Ref<Node> UIManager::*screen) {
    const UIManager* hud = UIManager::instance.Get();
    const Node* node = hud != nullptr ? (hud->*screen).Get() : nullptr;
    return node != nullptr && node->ActiveInHierarchy();
}

// Empty when there is no HUD or label, so a comparison fails with a message instead of reading
// through null.
std::string LevelLabel() {
    const UIManager* hud = UIManager::instance.Get();
    const Text* label = hud != nullptr ? hud->currentLevel.Get() : nullptr;
    return label != nullptr ? label->text : "";
}

std::vector<std::string> SampledDays() {
    std::vector<std::string> days;
    const int first = *UtcDate::Parse("2027-01-01");
    for (int day = first; day <= *UtcDate::Parse("2027-12-31"); day += kStride)
        days.push_back(UtcDate::Format(day));
    return days;
}

class DailyPlayTest : public testing::TestWithParam<std::string> {
protected:
    DailyPlayTest() { RegisterGameComponents(); }
};

TEST_P(DailyPlayTest, TodaysLevelPassesAndThePlayerReturnsWhereTheyWere) {
    const std::string date = GetParam();
    const int day = *UtcDate::Parse(date);
    InputScript script;
    std::string error;
    // For example daily-2027-01-31-layer1.json. It is read before the host opens, so a date
    // without a proof stops here.
    const fs::path proof = kProofs / ("daily-" + date + "-layer1.json");
    ASSERT_TRUE(InputScript::Read(proof.string(), script, &error)) << error;

    Host host(Options(date));
    ASSERT_TRUE(host.Open(&error)) << error;
    Engine& engine = host.GetEngine();
    KeyValueStore& store = engine.GetStore();
    // Stored between Open and Load, so the first scene loaded already follows this progression.
    // Layers count from 0, so 1 is the second layer.
    store.SetInt("Level", 7);
    store.SetInt("CurrentLayer", 1);
    ASSERT_TRUE(host.Load(&error)) << error;
    for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60.0f);
    ASSERT_EQ(engine.GetScene().Name(), "Level 7");
    const int gold = store.GetInt("Gold", 0);

    ASSERT_NE(LevelManager::instance.Get(), nullptr);
    LevelManager::instance.Get()->OpenDailyLevel();
    // The order matters: the frames of level 7 may have drawn from the generator, so it is seeded
    // again after the daily is asked for and before its first frame.
    engine.GetRandom().Seed(1);  // the check's seed, which the pass was recorded with
    engine.Frame(1.0f / 60.0f);
    ASSERT_EQ(engine.GetScene().Name(), "Daily " + date);
    EXPECT_EQ(fs::path(engine.GetScene().File()).filename(), DailyLevel::FileFor(day));

    // Needs a script with at least one step. With a last step at frame 900, play is given up after
    // frame 1500.
    const uint64_t last = script.Steps().back().frame + kFramesAfterScript;
    // Each frame's input is queued before the frame that consumes it, and no more is queued once
    // the success screen shows.
    for (uint64_t frame = 1; frame <= last && !Shown(&UIManager::successCanvas); ++frame) {
        script.QueueFrame(engine, frame);
        engine.Frame(1.0f / 60.0f);
        ASSERT_FALSE(Shown(&UIManager::failCanvas)) << date << " failed at frame " << frame;
    }
    // The loop also ends when its frames run out; this tells a pass from that.
    ASSERT_TRUE(Shown(&UIManager::successCanvas)) << date << " is not passed";
    EXPECT_EQ(LevelLabel(), "DAILY " + date + "  STREAK 1");
    for (int i = 0; i < 240; ++i) engine.Frame(1.0f / 60.0f);  // the coins land

    // SHARE shares the day's result, not a level number.
    const ShareButton* share = engine.GetScene().FindComponent<ShareButton>();
    ASSERT_NE(share, nullptr);
    const std::string shared = share->TextToShare();
    // With a start position of 0, rfind can match only at the beginning, so this checks a prefix.
    // What stands between it and the suffix below, the star count included, is left open.
    EXPECT_EQ(shared.rfind("boxpack daily " + date + ": passed in ", 0), 0u) << shared;
    EXPECT_TRUE(shared.ends_with(" of 3 stars, streak 1")) << shared;

    // The daily's events: level 0, its scene named by its date.
    std::vector<std::string> seen;
    // Design events are checked by prefix only and kept out of the list. A missing level reads as
    // -1, since 0 is the daily's own level.
    for (const AnalyticsEvent& e : engine.GetAnalytics().Sent())
        if (e.kind == AnalyticsEvent::Kind::Design)
            EXPECT_EQ(e.name.rfind("Success_Level0_MC_", 0), 0u) << e.name;
        else
            seen.push_back(std::string(AnalyticsKindName(e.kind)) + " " +
                           std::to_string(e.level.value_or(-1)) + " " + e.scene);
    // The whole list is compared, so an extra, missing or reordered event fails.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"level_started 7 Level 7", "level_started 0 Daily " + date,
                                        "level_completed 0 Daily " + date}));

    // Next: back to the progression, at the level and layer it left.
    ObjectController* container = engine.GetScene().FindComponent<ObjectController>();
    ASSERT_NE(container, nullptr);
    // Called directly, in place of a press on the button.
    container->UpdateLayer();
    for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(engine.GetScene().Name(), "Level 7");
    EXPECT_EQ(store.GetInt("Level", 0), 7);
    EXPECT_EQ(store.GetInt("CurrentLayer", 0), 1);
    EXPECT_GT(store.GetInt("Gold", 0), gold) << "a daily pass wins its coins as any pass does";
    const DailyStreak streak(store);
    EXPECT_TRUE(streak.Passed(day));
    EXPECT_EQ(streak.Current(day), 1);
    EXPECT_EQ(LevelLabel(), "LEVEL 7");
}

INSTANTIATE_TEST_SUITE_P(Shipped, DailyPlayTest, testing::ValuesIn(SampledDays()),
                         [](const testing::TestParamInfo<std::string>& date) {
                             // GoogleTest allows no dashes in test names: 2027-01-31 becomes
                             // 2027_01_31.
                             std::string name = date.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// A date the build has no daily level for: a word where the level shows, and play goes on.
TEST(DailyMissingTest, ADateWithoutADailyLevelSaysSoAndStays) {
    // A plain TEST has no fixture constructor to register the components for it.
    RegisterGameComponents();
    Host host(Options("2026-12-31"));
    std::string error;
    ASSERT_TRUE(host.Open(&error) && host.Load(&error)) << error;
    Engine& engine = host.GetEngine();
    for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60.0f);
    const std::string scene = engine.GetScene().Name();
    ASSERT_NE(LevelManager::instance.Get(), nullptr);
    LevelManager::instance.Get()->OpenDailyLevel();
    for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(engine.GetScene().Name(), scene);
    EXPECT_EQ(LevelLabel(), "NO DAILY LEVEL TODAY");
    const std::vector<std::string>& lines = engine.GetErrorLog().Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "DailyLevel: the build has no daily level for 2026-12-31"),
              lines.end());
    // Asking for a daily that does not exist must leave no streak record behind.
    EXPECT_FALSE(engine.GetStore().HasKey("DailyStreak"));
}

}  // namespace
}  // namespace boxpack::test::daily_play
