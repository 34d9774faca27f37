// The real game against the real collector (under Xvfb): level 1 played to the end by the bot in
// the window, recorded, and replayed by `boxpack play --input` on a build list that names the
// collector and its key, lands in the database as its three events and one passed play.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "collector/RunningCollector.h"
#include "collector/TestDatabase.h"
#include "support/LevelPassRecording.h"
#include "support/PlayFolder.h"
#include "support/PlayProcess.h"

namespace boxpack {
namespace {

using test::PlayFolder;

TEST(CollectorPlayTest, ALevelReplayedByBoxpackPlayLandsInTheTables) {
    // The bot's play of level 1, recorded as an input script (against no collector: the build
    // names one nothing listens on, and its events stay queued in this folder).
    test::LevelPassRecording recording;
    {
        PlayFolder played("http://127.0.0.1:9/events", "unused-key");
        ASSERT_NO_FATAL_FAILURE(recording.Record(played));
    }

    test::TestDatabase db;
    test::RunningCollector collector{db.Url()};
    PlayFolder folder("http://127.0.0.1:" + std::to_string(collector.Port()) + "/events",
                      test::RunningCollector::kKey);
    const std::string input = (folder.Root() / "input.json").string();
    std::ofstream(input) << recording.Script();
    // A second after the play for the last event to go out.
    const auto [status, printed] =
        test::PlayProcess::Run(folder, {"--frames", std::to_string(recording.Frames() + 60),
                                        "--size", "144x256", "--input", input});
    ASSERT_EQ(status, 0) << printed;
    // The pass moves the stored layer on with the level, and level 2, of one layer, plays it as
    // its first.
    EXPECT_EQ(db.Rows("SELECT kind, level, scene, layer, moves BETWEEN 1 AND budget, "
                      "build IS NOT NULL, session IS NOT NULL FROM events ORDER BY seq"),
              (std::vector<std::string>{"level_started|1|Level 1|0|null|t|t",
                                        "level_completed|1|Level 1|0|t|t|t",
                                        "level_started|2|Level 2|0|null|t|t"}));
    EXPECT_EQ(db.Rows("SELECT level, starts, passes, fails FROM level_stats ORDER BY level"),
              (std::vector<std::string>{"1|1|1|0", "2|1|0|0"}));
    EXPECT_EQ(db.Rows("SELECT level, scene, layer, starts, passes, fails FROM level_layer_stats "
                      "ORDER BY level"),
              (std::vector<std::string>{"1|Level 1|0|1|1|0", "2|Level 2|0|1|0|0"}));
}

}  // namespace
}  // namespace boxpack
