#include "platform/sim/InputScript.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace boxpack::test {
namespace {

// Each action is told apart by its screen x; the script reads them back as (frame, x).
std::vector<std::pair<uint64_t, float>> FramesAndMarks(const InputScript& script) {
    std::vector<std::pair<uint64_t, float>> out;
    for (const InputScript::Step& s : script.Steps()) out.emplace_back(s.frame, s.screen->x);
    return out;
}

TEST(InputScriptTest, ActionsComeInFrameOrderAndKeepTheirOrderWithinAFrame) {
    struct Case {
        const char* name;
        std::vector<uint64_t> frames;  // in the file's order; the mark is the index
        std::vector<std::pair<uint64_t, float>> expected;
    };
    const std::vector<Case> cases = {
        {"ascending", {1, 2, 2, 3}, {{1, 0}, {2, 1}, {2, 2}, {3, 3}}},
        {"descending", {3, 2, 2, 1}, {{1, 3}, {2, 1}, {2, 2}, {3, 0}}},
        {"interleaved", {5, 1, 5, 3, 1, 5}, {{1, 1}, {1, 4}, {3, 3}, {5, 0}, {5, 2}, {5, 5}}},
        {"one frame", {7, 7, 7}, {{7, 0}, {7, 1}, {7, 2}}},
    };
    for (const Case& c : cases) {
        Json actions = Json::array();
        for (size_t i = 0; i < c.frames.size(); ++i)
            actions.push_back({{"frame", c.frames[i]},
                               {"action", "move"},
                               {"screen", {static_cast<float>(i), 0.0f}}});
        InputScript script;
        std::string error;
        ASSERT_TRUE(InputScript::Parse({{"actions", actions}}, "s.json", script, &error))
            << c.name << ": " << error;
        EXPECT_EQ(FramesAndMarks(script), c.expected) << c.name;
    }
}

// A long script in descending frames, two actions to a frame: every frame's pair keeps its
// order, and the frames come out ascending.
TEST(InputScriptTest, ALongScriptInDescendingFramesReadsBackInFrameOrder) {
    constexpr uint64_t kFrames = 20'000;
    Json actions = Json::array();
    for (uint64_t k = 0; k < kFrames; ++k)
        for (int j = 0; j < 2; ++j)
            actions.push_back({{"frame", kFrames - k},
                               {"action", "move"},
                               {"screen", {static_cast<float>(j), 0.0f}}});
    InputScript script;
    std::string error;
    ASSERT_TRUE(InputScript::Parse({{"actions", actions}}, "s.json", script, &error)) << error;
    const auto got = FramesAndMarks(script);
    ASSERT_EQ(got.size(), 2 * kFrames);
    for (uint64_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].first, i / 2 + 1) << i;
        ASSERT_EQ(got[i].second, static_cast<float>(i % 2)) << i;
    }
}

// A frame time is taken in (0, 1] seconds as the float it is kept as; anything else is refused
// as out of range, naming the value.
TEST(InputScriptTest, AFrameTimeOutOfRangeIsRefusedNamingItsValue) {
    struct Case {
        const char* dt;
        float expected;  // 0: refused
    };
    const std::vector<Case> cases = {
        {"0.0333", 0.0333f}, {"1", 1.0f},      {"1e-30", 1e-30f}, {"1e-300", 0.0f},
        {"4.9e-324", 0.0f},  {"0", 0.0f},      {"-0.0", 0.0f},    {"-1e-300", 0.0f},
        {"-0.5", 0.0f},      {"1.0001", 0.0f}, {"1e300", 0.0f},   {"\"slow\"", 0.0f},
    };
    for (const Case& c : cases) {
        const Json data =
            Json::parse(std::string(R"({"actions": [{"frame": 2, "dt": )") + c.dt + "}]}");
        InputScript script;
        std::string error;
        const bool read = InputScript::Parse(data, "s.json", script, &error);
        if (c.expected > 0.0f) {
            ASSERT_TRUE(read) << c.dt << ": " << error;
            EXPECT_EQ(script.FrameTime(2), c.expected) << c.dt;
        } else {
            ASSERT_FALSE(read) << c.dt;
            EXPECT_EQ(error,
                      "s.json: action 0: 'dt': expected the frame's seconds, above 0 and "
                      "at most 1, got " +
                          data["actions"][0]["dt"].dump())
                << c.dt;
        }
    }
}

}  // namespace
}  // namespace boxpack::test
