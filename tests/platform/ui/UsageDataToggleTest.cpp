/*
 * Plays successive launches of the game against one simulated disk, to check that the usage data
 * choice made with a button outlives the engine that stored it. Each launch builds a new engine,
 * store and queue, so state passes from one to the next only through the disk. Presses change the
 * choice, and the tests then read the label, the queue and the error log.
 */
#include "platform/ui/UsageDataToggle.h"

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/storage/AnalyticsQueue.h"
#include "platform/storage/FileStore.h"
#include "platform/storage/UsageData.h"
#include "platform/ui/Button.h"
#include "support/SimulatedFileOps.h"

namespace boxpack::test {
namespace {

// One launch of the game on a simulated disk: the store and the queue in their files, and a
// button with the toggle and its label.
struct Launch {
    HeadlessEngine engine;
    AnalyticsQueue* queue = nullptr;
    Button* button = nullptr;
    Text* label = nullptr;

    explicit Launch(SimulatedFileOps& disk) {
        engine.SetStore(std::make_unique<FileStore>("progress.json", engine.GetErrorLog(), disk));
        auto q = std::make_unique<AnalyticsQueue>("analytics.jsonl", engine.GetErrorLog(), disk);
        // Taken before the move: the engine owns the queue from the next line on, and this pointer
        // is good only while the engine keeps it.
        queue = q.get();
        engine.SetAnalytics(std::move(q));
        Scene& scene = engine.ResetScene();
        Node* node = scene.CreateNode("Usage Data");
        label = scene.CreateNode("Label", node)->AddComponent<Text>();
        auto* toggle = node->AddComponent<UsageDataToggle>();
        toggle->label = label;
        button = node->AddComponent<Button>();
        button->onClick = MethodBinding::To(*toggle, "Toggle");
        engine.RunFrames(1, 1.0f / 60.0f);
    }
};

TEST(UsageDataToggleTest, TheChoiceStopsTheQueueAndIsKeptAcrossLaunches) {
    // Declared outside the scopes below, so each launch is destroyed before the next one starts
    // while the files stay.
    SimulatedFileOps disk;
    {
        Launch first(disk);
        EXPECT_EQ(first.label->text, "DATA ON");
        first.engine.GetAnalytics().LevelStarted(1);
        ASSERT_TRUE(first.button->Press());
        EXPECT_EQ(first.label->text, "DATA OFF");
        first.engine.GetAnalytics().LevelFailed();
        // Only the start of level 1 is queued; the failure came after the switch to off.
        EXPECT_EQ(first.queue->ReadAll().size(), 1u);
    }
    {
        Launch second(disk);
        EXPECT_FALSE(second.engine.GetAnalytics().Enabled());
        EXPECT_EQ(second.label->text, "DATA OFF");
        second.engine.GetAnalytics().LevelStarted(2);
        // Still the one event from the first launch: the start of level 2 was dropped.
        EXPECT_EQ(second.queue->ReadAll().size(), 1u);
        EXPECT_TRUE(second.engine.GetAnalytics().Sent().empty());
        ASSERT_TRUE(second.button->Press());
        EXPECT_EQ(second.label->text, "DATA ON");
    }
    Launch third(disk);
    EXPECT_TRUE(third.engine.GetAnalytics().Enabled());
    third.engine.GetAnalytics().LevelStarted(3);
    const auto all = third.queue->ReadAll();
    // Level 1 from the first launch and level 3 from this one; events dropped while off do not
    // come back.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].event.level, 1);
    EXPECT_EQ(all[1].event.level, 3);
    EXPECT_TRUE(third.engine.GetErrorLog().Lines().empty());
}

TEST(UsageDataToggleTest, AStoreWithoutTheKeyMeansOn) {
    EXPECT_STREQ(UsageDataToggle().Key(), UsageData::kKey) << "the key the switch names";
    MemoryStore store;
    EXPECT_TRUE(UsageData::IsOn(store));
    store.SetInt(UsageData::kKey, 0);
    EXPECT_FALSE(UsageData::IsOn(store));
    // Neither 0 nor 1, so a check for exactly 1 would fail here.
    store.SetInt(UsageData::kKey, 5);
    EXPECT_TRUE(UsageData::IsOn(store));
}

}  // namespace
}  // namespace boxpack::test
