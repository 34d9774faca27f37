// The table of the check's scores: what it writes reads back the same, and a line that does not
// read is refused with its number and what is wrong.
#include "bot/LevelScores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace boxpack::test {
namespace {

using bot::LevelScores;

const std::string kHeader =
    "level\tscene\tlayer\tscore\tlow\thigh\tplayers\trandom\tboxes\tforced\n";

TEST(LevelScoresTest, WhatIsWrittenReadsBack) {
    std::vector<LevelScores::Row> rows(2);
    // No fraction here has more than four decimals, the number Format writes, so the text loses
    // nothing: 0.91 goes out as 0.9100 and reads back as 0.91.
    rows[0] = {1, "level1.json", 1, 0.2231, 0.2012, 0.2455, 0.91, 0.6405, 4, 0};
    rows[1] = {2, "level2.json", 2, 1.0, 1.0, 1.0, 0.0, 0.0, 18, 3};
    const std::string text = LevelScores::Format(rows);
    EXPECT_EQ(text, kHeader +
                        "1\tlevel1.json\t1\t0.2231\t0.2012\t0.2455\t0.9100\t0.6405\t4\t0\n"
                        "2\tlevel2.json\t2\t1.0000\t1.0000\t1.0000\t0.0000\t0.0000\t18\t3\n");
    std::string error;
    const auto back = LevelScores::Parse(text, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[1].scene, "level2.json");
    EXPECT_EQ((*back)[1].layer, 2);
    EXPECT_DOUBLE_EQ((*back)[0].score, 0.2231);
    EXPECT_DOUBLE_EQ((*back)[0].players, 0.91);
    EXPECT_EQ((*back)[1].boxes, 18);
    EXPECT_EQ((*back)[1].forced, 3);
}

TEST(LevelScoresTest, ALineThatDoesNotReadIsRefusedWithItsNumber) {
    // Valid by itself, so the case that puts it before a short row shows that the header is
    // counted too: header 1, this row 2, the short row 3.
    const std::string good = "1\tlevel1.json\t1\t0.2\t0.1\t0.3\t0.9\t0.6\t4\t0\n";
    struct Case {
        std::string text;
        const char* error;
    };
    // Each case after the first two has a correct header and one broken row, such as a layer of 0,
    // a score of 1.2, or 0.9x, which must not pass as 0.9.
    const Case cases[] = {
        {"", "empty: expected the header line"},
        {"level\tscene\n", "line 1: expected the header"},
        {kHeader + good + "2\tlevel2.json\t1\t0.2\n", "line 3: expected 10 fields, found 4"},
        {kHeader + "x\tlevel1.json\t1\t0.2\t0.1\t0.3\t0.9\t0.6\t4\t0\n", "line 2: level: x"},
        {kHeader + "1\tlevel1.json\t0\t0.2\t0.1\t0.3\t0.9\t0.6\t4\t0\n", "line 2: layer: 0"},
        {kHeader + "1\tlevel1.json\t1\t1.2\t0.1\t0.3\t0.9\t0.6\t4\t0\n",
         "line 2: expected a score and its interval from 0 to 1"},
        {kHeader + "1\tlevel1.json\t1\t0.2\t0.1\t0.3\t0.9x\t0.6\t4\t0\n",
         "line 2: expected pass shares from 0 to 1"},
        {kHeader + "1\tlevel1.json\t1\t0.2\t0.1\t0.3\t0.9\t0.6\t-4\t0\n", "line 2: boxes: -4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(LevelScores::Parse(c.text, &error));
        // Only the start has to match, since rfind from position 0 finds the text there or
        // nowhere; a message may go on with more detail.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // The message is optional: a good table parses with a null pointer for it.
    EXPECT_TRUE(LevelScores::Parse(kHeader + good, nullptr));
}

}  // namespace
}  // namespace boxpack::test
