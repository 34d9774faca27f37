#include <gtest/gtest.h>

#include <string>

#include "hud/UIManager.h"
#include "platform/ui/Text.h"
#include "supply/SliderController.h"
#include "support/ShippedBuildFixture.h"

namespace boxpack::test {
namespace {

// The shipped fail screen names the cause of the failure it opens for, in its title, the line
// under it and its picture.
class FailTitleTest : public ShippedBuildFixture {};

TEST_F(FailTitleTest, TheTitleSaysWhetherTheMovesRanOutOrTheBoxesStoodTooHigh) {
    struct Case {
        const char* what;
        bool emptyConveyor;
        float delay;  // as the drop controller and the container open the screen
        const char* title;
        const char* detail;
        const char* picture;  // shown; the other one hidden
        const char* otherPicture;
    };
    const Case cases[] = {
        {"moves out with boxes left", false, 0.0f, "OUT OF MOVES", "BOXES WERE LEFT ON THE BELT",
         "Out Of Moves", "Too High"},
        {"conveyor emptied, height above the limit", true, 1.0f, "TOO HIGH",
         "THE LID STRUCK A BOX STANDING TOO HIGH", "Too High", "Out Of Moves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadLevelScene(kFirstLevelScene, 0);
        Frames(12);
        if (c.emptyConveyor)
            for (SliderData& stack : Get<SliderController>("Level/Conveyor")->sliderData)
                stack.count = 0;
        UIManager::instance->ShowFailCanvas(c.delay);
        Frames(static_cast<int>(c.delay * 60.0f) + 2);
        ASSERT_TRUE(Find("Level/HUD/Fail Screen")->ActiveSelf());
        EXPECT_EQ(Get<Text>("Level/HUD/Fail Screen/Title")->text, c.title);
        EXPECT_EQ(Get<Text>("Level/HUD/Fail Screen/Detail")->text, c.detail);
        EXPECT_TRUE(Find(std::string("Level/HUD/Fail Screen/") + c.picture)->ActiveInHierarchy());
        EXPECT_FALSE(Find(std::string("Level/HUD/Fail Screen/") + c.otherPicture)->ActiveSelf());
        EXPECT_EQ(Get<Text>("Level/HUD/Fail Screen/Level")->text, "LEVEL 1");
    }
}

}  // namespace
}  // namespace boxpack::test
