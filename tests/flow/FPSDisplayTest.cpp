/*
 * Checks the text and colour FPSDisplay writes for known frame times. The rate is the window size,
 * 50, divided by the sum of the frame times held, so a partly filled window reads too high. Tests
 * feed exact frame times and read the label after the last one.
 */
#include <gtest/gtest.h>

#include <string>

#include "flow/FPSDisplay.h"
#include "flow/FlowFixture.h"

namespace boxpack::test {
namespace {

class FPSDisplayTest : public FlowFixture {
protected:
    Text* label = nullptr;

    void SetUp() override { MakeDisplay(scene); }
    // The scene is a parameter because a test may reset the engine's scene; label then points at
    // the newest display's text.
    void MakeDisplay(Scene& in) {
        Node* node = in.CreateNode("FPS");
        label = node->AddComponent<Text>();
        node->AddComponent<FPSDisplay>();
    }
};

TEST_F(FPSDisplayTest, SteadyFrameRatesShowInTheirColours) {
    // The last two rows sit on the colour limits: 50 is still green and 30 is still yellow.
    const struct {
        float frameTime;
        const char* text;
    } cases[] = {
        {1.0f / 60.0f, "FPS\n<color=green>60</color>"},
        {1.0f / 40.0f, "FPS\n<color=yellow>40</color>"},
        {1.0f / 25.0f, "FPS\n<color=red>25</color>"},
        {1.0f / 50.0f, "FPS\n<color=green>50</color>"},
        {1.0f / 30.0f, "FPS\n<color=yellow>30</color>"},
    };
    for (const auto& c : cases) {
        Frames(FPSDisplay::kWindow, c.frameTime);  // the whole window holds this rate
        EXPECT_EQ(label->text, c.text) << c.frameTime;
    }
}

TEST_F(FPSDisplayTest, EmptySlotsCountAsZeroUntilTheWindowIsFull) {
    // One frame in the window gives 50 / (1 / 60) = 3000.
    Frames(1, 1.0f / 60.0f);
    EXPECT_EQ(label->text, "FPS\n<color=green>3000</color>");
    Frames(FPSDisplay::kWindow - 2, 1.0f / 60.0f);
    EXPECT_EQ(label->text, "FPS\n<color=green>61</color>") << "49 frames: 50 / (49 / 60)";
    Frames(1, 1.0f / 60.0f);
    EXPECT_EQ(label->text, "FPS\n<color=green>60</color>");
}

TEST_F(FPSDisplayTest, TheWindowForgetsFramesOlderThanFifty) {
    Frames(FPSDisplay::kWindow, 1.0f / 20.0f);
    Frames(FPSDisplay::kWindow - 1, 1.0f / 60.0f);
    // One slow frame left in the window: 50 / (49 / 60 + 1 / 20) = 57.7.
    EXPECT_EQ(label->text, "FPS\n<color=green>58</color>");
    Frames(1, 1.0f / 60.0f);
    EXPECT_EQ(label->text, "FPS\n<color=green>60</color>");
}

TEST_F(FPSDisplayTest, HalvesRoundToTheEvenNeighbourBeforeTheColourIsChosen) {
    // One frame in an otherwise empty window: the rate is 50 over that frame's time. These
    // times give rates of exactly x.5 in 32-bit floats.
    const struct {
        float frameTime;
        const char* text;
    } cases[] = {
        {1.69491529f, "FPS\n<color=yellow>30</color>"},  // 29.5: rounds up, so yellow
        {4.0f, "FPS\n<color=red>12</color>"},            // 12.5
        {20.0f, "FPS\n<color=red>2</color>"},            // 2.5
        {33.3333321f, "FPS\n<color=red>2</color>"},      // 1.5
        {14.2857141f, "FPS\n<color=red>4</color>"},      // 3.5
    };
    for (const auto& c : cases) {
        // Each row needs an empty window, so the display is built anew; a frame left from the row
        // before would add to the sum.
        MakeDisplay(engine.ResetScene());
        Frames(1, c.frameTime);
        EXPECT_EQ(label->text, c.text) << c.frameTime;
    }
}

TEST_F(FPSDisplayTest, AWindowOfZeroFrameTimesShowsADashInsteadOfARate) {
    // The sum is zero here and no rate can be formed from it.
    Frames(3, 0.0f);
    EXPECT_EQ(label->text, "FPS\n--");
    // The three zero frames add nothing, so the rate is 50 / 0.02 = 2500.
    Frames(1, 1.0f / 50.0f);
    EXPECT_EQ(label->text, "FPS\n<color=green>2500</color>");
}

TEST_F(FPSDisplayTest, FrameTimesAreRealTimeWhateverTheTimeScale) {
    // At half scale, scaled frame times would sum to half as much and the label would show 120.
    engine.GetClock().SetTimeScale(0.5f);
    Frames(FPSDisplay::kWindow, 1.0f / 60.0f);
    EXPECT_EQ(label->text, "FPS\n<color=green>60</color>");
}

TEST_F(FPSDisplayTest, ADisplayWithoutALabelIsRefused) {
    const std::string error =
        RefusalOfJson(R"({"nodes": [{"name": "FPS", "components": [{"type": "FPSDisplay"}]}]})");
    EXPECT_NE(error.find("node 'FPS': FPSDisplay: needs a Text on its node"), std::string::npos)
        << error;
}

}  // namespace
}  // namespace boxpack::test
