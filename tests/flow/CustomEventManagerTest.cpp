/*
 * Checks which analytics events the level calls and the custom event call send. Each test calls a
 * CustomEventManager and reads back what the analytics service was sent: Events() reduces level
 * events to kind and level, while Plays() keeps them whole, scene name included. Design event
 * names are built from the stored "Level" at the time of the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/FlowFixture.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack::test {
namespace {

class CustomEventManagerTest : public FlowFixture {
protected:
    CustomEventManager* events = scene.CreateNode("Events")->AddComponent<CustomEventManager>();

    // Events() passes design events through unreduced, so the expected one is filled in whole: no
    // level, and a value of 0.
    static AnalyticsEvent Design(const std::string& name) {
        return {AnalyticsEvent::Kind::Design, std::nullopt, name, 0.0f};
    }
};

TEST_F(CustomEventManagerTest, LevelEventsGoToTheAnalyticsService) {
    events->LevelStart(7);
    events->LevelComplete();
    events->LevelFailed();
    EXPECT_EQ(Events(), (std::vector<AnalyticsEvent>{Started(7), Completed(), Failed()}));
}

// In a scene with no level manager, container or drop controller the level events name the
// scene alone; a name no collector would store (too long, or holding a NUL) is left out, so
// that the event still goes.
TEST_F(CustomEventManagerTest, LevelEventsNameTheirSceneWhereACollectorCanStoreIt) {
    // The limit lies between 4096 and 4097 characters. The last name needs its explicit length of
    // 8, because a plain C string would end at the NUL and give "Level".
    const struct {
        std::string name;
        std::string sent;
    } cases[] = {
        {"Level 7", "Level 7"},
        {std::string(4096, 's'), std::string(4096, 's')},
        {std::string(4097, 's'), ""},
        {std::string("Level\0 7", 8), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        scene.SetName(c.name);
        events->LevelStart(7);
        events->LevelFailed();
        AnalyticsEvent started{AnalyticsEvent::Kind::LevelStarted, 7};
        started.scene = c.sent;
        AnalyticsEvent failed{AnalyticsEvent::Kind::LevelFailed};
        failed.scene = c.sent;
        // Sent events pile up over the cases, so the last two belong to this one. The size is
        // checked first because size() - 2 is unsigned and would wrap.
        ASSERT_GE(Plays().size(), 2u);
        EXPECT_EQ(Plays()[Plays().size() - 2], started);
        EXPECT_EQ(Plays().back(), failed);
    }
}

TEST_F(CustomEventManagerTest, DesignEventIsNamedAfterTheStoredLevelAndTheMoves) {
    const struct {
        int storedLevel;  // 0: none stored
        int moves;
        bool failed;
        const char* name;
    } cases[] = {
        {12, 4, false, "Success_Level12_MC_4"},
        {3, 0, true, "Fail_Level3_MC_0"},
        {0, 7, false, "Success_Level1_MC_7"},  // "Level" absent reads as 1
        {5, -2, true, "Fail_Level5_MC_-2"},
    };
    for (const auto& c : cases) {
        // The key has to be deleted for 0, or the third row would still read the 3 stored by the
        // second.
        if (c.storedLevel != 0)
            engine.GetStore().SetInt("Level", c.storedLevel);
        else
            engine.GetStore().DeleteKey("Level");
        events->SendCustomEvent(c.moves, c.failed);
        ASSERT_FALSE(Events().empty());
        EXPECT_EQ(Events().back(), Design(c.name));
    }
    EXPECT_EQ(Events().size(), std::size(cases));
}

TEST_F(CustomEventManagerTest, DesignEventReadsTheLevelAtTheMomentOfTheCall) {
    UseBuild();
    Boot();
    ASSERT_EQ(LevelManager::instance->Level(), 1);
    LevelManager::instance->OpenNextLevel();
    // No frame has run since OpenNextLevel, so level 1's scene is still loaded while the store,
    // and so the name, already says 2.
    CustomEventManager::instance->SendCustomEvent(9, false);
    EXPECT_EQ(Events().back(), Design("Success_Level2_MC_9"));
}

TEST_F(CustomEventManagerTest, EventWithDataSendsNothing) {
    events->SendCustomEventWithData("Anything", 3);
    EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace boxpack::test
