/*
 * Plays through the loop between the boot scene and the level scenes, with the store as the only
 * thing that carries progress across. The boot scene's SceneLoader turns the stored "Level" into a
 * build index in its first frame, and the chosen scene loads at the end of that frame and starts
 * in the next. Leaving a level therefore takes one frame to reach the boot scene and two more
 * until a level has started, which is what the Frames counts rely on. Other tests cover duplicate
 * managers, the tap overlay, refused builds and boot scenes, and numbers at the ends of the int
 * range.
 */
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "flow/FlowFixture.h"
#include "flow/SceneLoader.h"
#include "flow/TapToPlayTrigger.h"
#include "platform/input/Input.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"

namespace boxpack::test {
namespace {

// Two kinds of build are used: UseBuildOf where only the chosen index matters, and the inherited
// UseBuild where the level scenes' managers and HUD are needed.
class SceneFlowTest : public FlowFixture {
protected:
    // A build of `count` scenes: the boot scene, then scenes that only mark their build index.
    void UseBuildOf(int count) {
        BuildList build;
        build.scenes.push_back(FlowData("boot.json"));
        // The same file fills each place after the boot scene, so BuildIndex() is what tells these
        // scenes apart. A count of 12 gives indexes 0 to 11.
        for (int i = 1; i < count; ++i) build.scenes.push_back(FlowData("intro.json"));
        engine.SetBuildList(std::move(build));
    }
    // The build index the boot scene loads for a stored level.
    int SceneFor(int storedLevel) {
        engine.GetStore().SetInt("Level", storedLevel);
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // compiles only in void functions.
        EXPECT_TRUE(engine.LoadBuildScene(0, &error)) << error;
        Frames(1);  // the boot scene starts and its choice loads at the end of the same frame
        return Current().BuildIndex();
    }
};

TEST_F(SceneFlowTest, BootSceneTurnsTheStoredLevelIntoABuildIndexWithWrapAround) {
    // Level scenes start at index 2, so 12 scenes hold 10 of them, at 2 to 11. Level 10 opens 2 +
    // 10 - 1 = 11, level 11 starts over at 2, and level 20 is back at 11.
    UseBuildOf(12);
    const struct {
        int level;
        int buildIndex;
    } cases[] = {{1, 2},
                 {2, 3},
                 {10, 11},
                 {11, 2},
                 {12, 3},
                 {20, 11},
                 {21, 2},
                 {30, 11},
                 // Not corrected: a stored 0 selects the scene between the boot scene and the
                 // first level scene.
                 {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(SceneFor(c.level), c.buildIndex) << "level " << c.level;
}

// A damaged store must not leave the game reloading its boot scene forever.
TEST_F(SceneFlowTest, AStoredLevelThatSelectsNoLevelSceneOpensTheFirstOneAndSaysSo) {
    UseBuildOf(12);
    // Level -1 selects 2 - 1 - 1 = 0, the boot scene itself, which would load itself again and
    // again. The other two select indexes below 0.
    for (const int level : {-1, -7, -2147483647}) {
        engine.GetErrorLog().Clear();
        EXPECT_EQ(SceneFor(level), 2) << "level " << level;
        const std::vector<std::string> expected = {
            "SceneLoader: the stored level " + std::to_string(level) + " selects build index " +
            std::to_string(2 + level - 1) + ", which is no level scene; opening build index 2"};
        // The whole log is compared, so the message must come exactly once per load. That is why
        // the log is cleared for each level.
        EXPECT_EQ(engine.GetErrorLog().Lines(), expected);
        EXPECT_EQ(engine.GetStore().GetInt("Level", 1), level) << "the store is kept";
    }
}

TEST_F(SceneFlowTest, ABootSceneMayTakeLevelScenesFromScene1On) {
    // With passedLevel at 1, the six scenes hold five level scenes, at 1 to 5. Level 6 wraps to
    // index 1 and level 10 lands on 5 again.
    UseBuildOf(6);
    const struct {
        int level;
        int buildIndex;
    } cases[] = {{1, 1}, {4, 4}, {5, 5}, {6, 1}, {10, 5}, {11, 1}};
    for (const auto& c : cases) {
        engine.GetStore().SetInt("Level", c.level);
        std::string error;
        ASSERT_TRUE(engine.LoadBuildScene(0, &error)) << error;
        // Loading has already made the boot scene current, but the loader picks its scene only
        // when the next frame runs, so a field changed here still counts.
        Current().FindComponent<SceneLoader>()->passedLevel = 1;  // before its scene starts
        Frames(1);
        EXPECT_EQ(Current().BuildIndex(), c.buildIndex) << "level " << c.level;
    }
}

TEST_F(SceneFlowTest, FirstRunStartsLevelOneWithNoGoldAndWritesNothing) {
    UseBuild();
    std::string error;
    ASSERT_TRUE(engine.LoadBuildScene(0, &error)) << error;
    Frames(1);
    EXPECT_EQ(Current().BuildIndex(), 2) << "the boot scene loads its choice in its first frame";
    Frames(1);
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Level"), "LEVEL 1");
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Gold"), "0");
    EXPECT_EQ(GameManager::instance->goldCount, 0);
    EXPECT_EQ(LevelManager::instance->Level(), 1);
    EXPECT_EQ(Events(), std::vector<AnalyticsEvent>{Started(1)});
    // The level 1 and the 0 gold shown above are defaults for absent keys; reading them must not
    // store them.
    EXPECT_TRUE(engine.GetStore().All().empty());
    // A level scene fixes the frame rate and the time scale.
    EXPECT_EQ(engine.GetClock().TargetFrameRate(), 60);
    EXPECT_EQ(engine.GetClock().TimeScale(), 1.0f);
}

TEST_F(SceneFlowTest, GameManagerResetsTimeScaleAtEveryLevelStart) {
    UseBuild();
    // The clock belongs to the engine and outlives scene loads, so a slowed time scale would carry
    // over into the level if nothing reset it.
    engine.GetClock().SetTimeScale(0.25f);
    Boot();
    EXPECT_EQ(engine.GetClock().TimeScale(), 1.0f);
}

TEST_F(SceneFlowTest, NextLevelStoresTheLevelAndComesBackThroughTheBootScene) {
    UseBuild();
    Boot();
    ASSERT_EQ(Current().BuildIndex(), 2);
    LevelManager::instance->OpenNextLevel();
    EXPECT_EQ(Stored("Level"), 2) << "stored at once";
    Frames(1);
    EXPECT_EQ(Current().BuildIndex(), 0);
    Frames(2);
    EXPECT_EQ(Current().BuildIndex(), 3);
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Level"), "LEVEL 2");
    // Past the last scene the levels start over at scene 2.
    LevelManager::instance->OpenNextLevel();
    // One frame to the boot scene and two to the started level. Level 3 would be index 2 + 3 - 1 =
    // 4, but the build ends at 3, so it wraps to 2.
    Frames(3);
    EXPECT_EQ(Current().BuildIndex(), 2);
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Level"), "LEVEL 3");
    EXPECT_EQ(Events(), (std::vector<AnalyticsEvent>{Started(1), Started(2), Started(3)}));
}

TEST_F(SceneFlowTest, StoredCountsAtTheirLimitStayThere) {
    UseBuild();
    // Adding one to this value would overflow a signed int, so both counters have to stop here
    // instead of turning negative.
    const int top = std::numeric_limits<int>::max();
    engine.GetStore().SetInt("Level", top);
    engine.GetStore().SetInt("Gold", top);
    Boot();
    GameManager::instance->AddLevelGold();
    EXPECT_EQ(Stored("Gold"), top);
    LevelManager::instance->OpenNextLevel();
    EXPECT_EQ(Stored("Level"), top);
}

TEST_F(SceneFlowTest, RestartAndSceneLoaderBringTheSameLevelBack) {
    UseBuild();
    engine.GetStore().SetInt("Level", 2);
    Boot();
    ASSERT_EQ(Current().BuildIndex(), 3);
    LevelManager::instance->RestartScene();
    Frames(1);
    EXPECT_EQ(Current().BuildIndex(), 0);
    Frames(2);
    EXPECT_EQ(Current().BuildIndex(), 3);
    LevelManager::instance->OpenSceneLoader();
    Frames(1);
    EXPECT_EQ(Current().BuildIndex(), 0);
    Frames(2);
    EXPECT_EQ(Current().BuildIndex(), 3);
    EXPECT_EQ(Stored("Level"), 2);
    // Each return to the level counts as a new start, even though the stored level did not change.
    EXPECT_EQ(Events(), (std::vector<AnalyticsEvent>{Started(2), Started(2), Started(2)}));
}

TEST_F(SceneFlowTest, OnlyTheStoreSurvivesASceneLoad) {
    UseBuild();
    Boot();
    // A Ref turns false once its target is destroyed, so these can be tested after the scene is
    // gone, when plain pointers would dangle.
    Ref<GameManager> game = GameManager::instance;
    Ref<LevelManager> level = LevelManager::instance;
    Ref<UIManager> hud = UIManager::instance;
    Ref<CustomEventManager> events = CustomEventManager::instance;
    ASSERT_TRUE(game && level && hud && events);
    game->AddLevelGold();
    game->AddLevelGold();
    EXPECT_EQ(game->goldLevel, 2);

    level->RestartScene();
    Frames(1);  // now in the boot scene
    // The boot scene has none of these managers, so between two levels each instance is empty and
    // has to be tested before use.
    EXPECT_FALSE(GameManager::instance);
    EXPECT_FALSE(LevelManager::instance);
    EXPECT_FALSE(UIManager::instance);
    EXPECT_FALSE(CustomEventManager::instance);
    EXPECT_FALSE(game || level || hud || events);

    Frames(2);  // the level scene again
    ASSERT_TRUE(GameManager::instance);
    // AddLevelGold wrote each coin to the store at once. The new GameManager reads that total
    // back, while goldLevel lives only in the component and restarts at 0.
    EXPECT_EQ(GameManager::instance->goldCount, 2) << "the gold came back from the store";
    EXPECT_EQ(GameManager::instance->goldLevel, 0) << "the level's gold starts again";
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Gold"), "2");
    EXPECT_TRUE(LevelManager::instance && UIManager::instance && CustomEventManager::instance);
}

TEST_F(SceneFlowTest, LevelScenesAreLeftThroughTheirEndScreenButtons) {
    UseBuild();
    Boot();
    // The buttons are bound in the level data; press them as a pointer would.
    auto press = [&](const std::string& path) {
        // The button's parent is the end screen, which has to be active for a frame before the
        // button has a screen rectangle to aim at.
        Node* screen = Find(path)->Parent();
        screen->SetActive(true);
        Frames(1);  // laid out
        const Vec2 at = Get<RectTransform>(path)->ScreenRect().Center();
        engine.GetInput().Queue(PointerAction::Press(at));
        engine.GetInput().Queue(PointerAction::Release(at));
        // This frame handles the click and ends with the boot scene loaded, so callers need only
        // two more frames to reach a level.
        Frames(1);
    };
    press("Level/HUD/Fail Screen/Restart");
    EXPECT_EQ(Current().BuildIndex(), 0);
    Frames(2);
    EXPECT_EQ(Current().BuildIndex(), 2);
    // Restarting stores nothing. The fallback of 1 lets an absent key read as level 1.
    EXPECT_EQ(Stored("Level", 1), 1);
    press("Level/HUD/Success Screen/Next");
    Frames(2);
    EXPECT_EQ(Current().BuildIndex(), 3);
    EXPECT_EQ(Stored("Level"), 2);
    // Home also passes through the boot scene but leaves the stored level alone, so level 2's
    // scene comes back, unlike after Next.
    press("Level/HUD/Success Screen/Home");
    Frames(2);
    EXPECT_EQ(Current().BuildIndex(), 3);
    EXPECT_EQ(Stored("Level"), 2);
}

TEST_F(SceneFlowTest, ASecondGameManagerRemovesItselfAndGoldIsCountedOnce) {
    engine.GetStore().SetInt("Gold", 5);
    auto* first = scene.CreateNode("First")->AddComponent<GameManager>();
    Node* secondNode = scene.CreateNode("Second");
    // The component is already gone when AddComponent returns, so the result is only wrapped in a
    // Ref and not dereferenced.
    Ref<GameManager> second(secondNode->AddComponent<GameManager>());
    EXPECT_FALSE(second) << "removed itself when created";
    EXPECT_FALSE(secondNode->IsDestroyed()) << "the component only, not its node";
    EXPECT_EQ(GameManager::instance.Get(), first);
    // The first frame lets the surviving manager read the stored 5. One coin then has to give 6 in
    // the store and 1 for the level.
    Frames(1);
    EXPECT_EQ(first->goldCount, 5);
    GameManager::instance->AddLevelGold();
    EXPECT_EQ(Stored("Gold"), 6);
    EXPECT_EQ(first->goldLevel, 1);
    EXPECT_EQ(scene.FindComponents<GameManager>().size(), 1u);
}

TEST_F(SceneFlowTest, ASecondLevelManagerRemovesItselfAndReportsNoStart) {
    // Level starts are reported through this manager, so without it the single Started(1) expected
    // below could not show up.
    scene.CreateNode("Events")->AddComponent<CustomEventManager>();
    auto* first = scene.CreateNode("First")->AddComponent<LevelManager>();
    auto* second = scene.CreateNode("Second")->AddComponent<LevelManager>();
    Ref<LevelManager> secondRef(second);
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(LevelManager::instance.Get(), first);
    Frames(1);
    EXPECT_EQ(Events(), std::vector<AnalyticsEvent>{Started(1)});
}

TEST_F(SceneFlowTest, TheLastCustomEventManagerCreatedWins) {
    auto* first = scene.CreateNode("First")->AddComponent<CustomEventManager>();
    auto* second = scene.CreateNode("Second")->AddComponent<CustomEventManager>();
    // The opposite of GameManager and LevelManager, where the first one created keeps the place
    // and the newcomer removes itself.
    EXPECT_EQ(CustomEventManager::instance.Get(), second);
    EXPECT_FALSE(first->IsDestroyed()) << "the earlier one stays";
    scene.Destroy(second);
    EXPECT_FALSE(CustomEventManager::instance) << "and does not take the place back";
}

TEST_F(SceneFlowTest, TapToPlayOverlayGoesAtTheFirstPress) {
    Node* overlay = scene.CreateNode("Tap To Play");
    overlay->AddComponent<TapToPlayTrigger>();
    Ref<Node> handle(overlay);
    engine.GetInput().Queue(PointerAction::Move(Vec2(100, 100)));
    Frames(3);
    EXPECT_TRUE(handle) << "moving the pointer is not a press";
    // No release is queued: the press alone has to remove the overlay.
    engine.GetInput().Queue(PointerAction::Press(Vec2(100, 100)));
    Frames(1);
    EXPECT_FALSE(handle);
}

// --- refused builds and boot scenes ---

TEST_F(SceneFlowTest, ABuildWhoseFirstSceneIsNoBootSceneIsRefused) {
    BuildList build;
    // intro.json has no SceneLoader, which matters only at build index 0, where nothing else would
    // choose a level.
    build.scenes = {FlowData("intro.json"), FlowData("intro.json"), FlowData("level1.json")};
    engine.SetBuildList(std::move(build));
    std::string error;
    EXPECT_FALSE(engine.LoadBuildScene(0, &error));
    EXPECT_EQ(error,
              FlowData("intro.json") + ": the boot scene (build index 0) has no SceneLoader");
    // The same scene elsewhere in the build is fine.
    EXPECT_TRUE(engine.LoadBuildScene(1, &error)) << error;
}

TEST_F(SceneFlowTest, ABuildWithNoLevelSceneIsRefused) {
    UseBuildOf(2);  // the boot scene and one more: nothing from passedLevel (2) on
    std::string error;
    EXPECT_FALSE(engine.LoadBuildScene(0, &error));
    EXPECT_EQ(error, FlowData("boot.json") +
                         ": node 'Loader': SceneLoader: the build has 2 scenes; it needs more than "
                         "passedLevel (2) to hold a level scene");
    // Three scenes are the smallest build that works, with one level scene at index 2.
    UseBuildOf(3);
    EXPECT_TRUE(engine.LoadBuildScene(0, &error)) << error;
}

TEST_F(SceneFlowTest, APassedLevelBelowOneIsRefused) {
    // A passedLevel of 0 would make the level scenes begin at index 0, the boot scene itself. No
    // build index is given, so the field's range is checked even outside a build.
    const std::string error = RefusalOfJson(
        R"({"nodes": [{"name": "Loader", "components": [{"type": "SceneLoader", "fields": {"passedLevel": 0}}]}]})");
    EXPECT_NE(error.find("node 'Loader': SceneLoader: field 'passedLevel'"), std::string::npos)
        << error;
}

// Level numbers start at 1, and every level scene's number must be one the store can hold.
TEST_F(SceneFlowTest, ALevelStartAtOutsideTheLevelNumbersIsRefused) {
    const auto boot = [](const std::string& levelStartAt) {
        return R"({"nodes": [{"name": "Loader", "components": [{"type": "SceneLoader",
            "fields": {"levelStartAt": )" +
               levelStartAt + "}}]}]}";
    };
    for (const char* low : {"0", "-1", "-2147483648"}) {
        const std::string error = RefusalOfJson(boot(low));
        EXPECT_NE(error.find("node 'Loader': SceneLoader: field 'levelStartAt': " +
                             std::string(low) + " is out of range (at least 1)"),
                  std::string::npos)
            << error;
    }
    // In a build of 12 scenes, the 10 level scenes take the numbers from levelStartAt on.
    UseBuildOf(12);
    // Build index 0 loads the JSON as the boot scene of the 12-scene build, so the scene count
    // takes part in the check. The last of 10 level scenes gets 2147483638 + 9 = 2147483647, which
    // just fits; one more does not.
    EXPECT_EQ(RefusalOfJson(boot("2147483638"), "boot.json", 0), "");
    EXPECT_EQ(RefusalOfJson(boot("2147483639"), "boot.json", 0),
              FlowData("boot.json") +
                  ": node 'Loader': SceneLoader: levelStartAt (2147483639) gives the last level "
                  "scene the level number 2147483648, past the largest stored level "
                  "(2147483647)");
    // Here the last number would be 2147483656. A 32-bit sum would wrap to a negative number and
    // slip past an upper limit, so the refusal also shows that the check does not wrap.
    EXPECT_NE(RefusalOfJson(boot("2147483647"), "boot.json", 0), "");
}

// The load refuses such values, but a boot scene built in code is not checked: the stored level
// and levelStartAt at either end of the 32-bit range still pick a scene, with no sum wrapping.
TEST_F(SceneFlowTest, LevelsAndLevelStartAtAtTheEndsOfTheirRangePickAScene) {
    const int top = std::numeric_limits<int>::max();
    const int bottom = std::numeric_limits<int>::min();
    UseBuildOf(12);
    // The selected index is 2 + level - levelStartAt, after any wrap-around: {bottom, 1} gives 2 +
    // 1 + 2147483648 = 2147483651. Some results do not fit an int, so they are kept as text. A
    // null means a level scene was selected and nothing may be logged.
    const struct {
        int levelStartAt, level;
        int buildIndex;
        const char* selected;  // the build index the stored level selects, when none is one
    } cases[] = {
        {1, top, 8, nullptr},  // 2147483647 wraps to level 7 of the 10
        {1, bottom, 2, "-2147483647"}, {top, 1, 2, "-2147483644"},
        {top, top, 2, "-2147483638"},  {top, bottom, 2, "-4294967293"},
        {bottom, 1, 2, "2147483651"},  {bottom, top, 2, "4294967297"},
        {bottom, bottom, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("levelStartAt " + std::to_string(c.levelStartAt) + ", level " +
                     std::to_string(c.level));
        engine.GetErrorLog().Clear();
        engine.GetStore().SetInt("Level", c.level);
        std::string error;
        ASSERT_TRUE(engine.LoadBuildScene(0, &error)) << error;
        // Set after the load, which would refuse most of these values, and before the frame in
        // which the loader reads it.
        Current().FindComponent<SceneLoader>()->levelStartAt = c.levelStartAt;
        Frames(1);
        EXPECT_EQ(Current().BuildIndex(), c.buildIndex);
        if (c.selected != nullptr) {
            ASSERT_EQ(engine.GetErrorLog().Lines().size(), 1u);
            // The comma closes the number, so a longer index that merely begins with the same
            // digits does not match.
            EXPECT_NE(engine.GetErrorLog().Lines()[0].find(std::string("selects build index ") +
                                                           c.selected + ","),
                      std::string::npos)
                << engine.GetErrorLog().Lines()[0];
        } else {
            EXPECT_TRUE(engine.GetErrorLog().Lines().empty());
        }
    }
}

TEST_F(SceneFlowTest, ABootSceneRunOutsideABuildReportsInsteadOfDividingByZero) {
    LoadScene("boot.json");  // no build list: no scenes at all
    // The second frame gives a wrongly requested load time to happen. The checks below then show
    // that none is waiting and that the boot scene is still current.
    Frames(2);
    EXPECT_TRUE(engine.GetErrorLog().Contains(
        "SceneLoader: the build has 0 scenes; it needs more than passedLevel (2)"));
    EXPECT_FALSE(engine.IsLoadPending());
    EXPECT_NE(Current().FindComponent<SceneLoader>(), nullptr) << "the boot scene stays";
}

}  // namespace
}  // namespace boxpack::test
