#include "hud/ShareButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bot/LevelBot.h"
#include "hud/ShareText.h"
#include "hud/UIManager.h"
#include "placement/HolderController.h"
#include "platform/storage/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/Text.h"
#include "support/ShippedBuildFixture.h"

namespace boxpack::test {
namespace {

// A share sheet that answers a few frames later, as the page's does once the player chose.
class LateSheet final : public ShareSheet {
public:
    LateSheet(Outcome answer, int polls) : answer_(answer), polls_(polls) {}

protected:
    void Send(const std::string& /*text*/) override { left_ = polls_; }
    void Poll() override {
        if (left_ > 0 && --left_ == 0) SetOutcome(answer_);
    }

private:
    Outcome answer_;
    int polls_;
    int left_ = 0;
};

// Level 1 of the shipped build passed by the bot, the coin flight over, the success screen up.
class ShareButtonTest : public ShippedBuildFixture {
protected:
    bot::LevelBot bot{engine};

    void PassLevel1() {
        ToSuccessScreen();
        ASSERT_TRUE(bot.WaitForCoinFlight()) << bot.Failure();
    }
    void ToSuccessScreen() {
        LoadLevelScene(kFirstLevelScene, 0);
        ASSERT_TRUE(bot.Run(12) && bot.TapToPlay() && bot.PassLayer() && bot.TapPigToSuccess())
            << bot.Failure();
    }
    Button& ShareWidget() {
        return *engine.GetScene().Find("Level/HUD/Success Screen/Share")->GetComponent<Button>();
    }
    Node* Note() { return engine.GetScene().Find("Level/HUD/Success Screen/Share Note"); }
    const AnalyticsEvent& LastEvent() { return engine.GetAnalytics().Sent().back(); }
};

// While the coins still fill the stars the button cannot be pressed: it would share fewer
// stars than the level gives.
TEST_F(ShareButtonTest, APressSharesThePassOnceTheStarsAreFilledAndSaysCopiedForAWhile) {
    ToSuccessScreen();
    ASSERT_TRUE(bot.Run(2)) << bot.Failure();
    EXPECT_FALSE(ShareWidget().interactable);
    EXPECT_FALSE(ShareWidget().Press());
    ASSERT_TRUE(bot.Run(2)) << bot.Failure();
    EXPECT_EQ(engine.GetShareSheet().LastText(), "") << "nothing shared during the coin flight";
    ASSERT_TRUE(bot.WaitForCoinFlight()) << bot.Failure();
    ASSERT_TRUE(bot.Run(1)) << bot.Failure();
    EXPECT_TRUE(ShareWidget().interactable);
    const HolderController* holder = engine.GetScene().FindComponent<HolderController>();
    const int stars = UIManager::instance->StarsEarned();
    EXPECT_GE(stars, 1);
    ASSERT_NE(Note(), nullptr);
    EXPECT_FALSE(Note()->ActiveSelf());

    ASSERT_TRUE(bot.PressWidget("Level/HUD/Success Screen/Share")) << bot.Failure();
    ASSERT_TRUE(bot.Run(2)) << bot.Failure();
    const int budget = holder->MoveBudget();
    EXPECT_EQ(engine.GetShareSheet().LastText(),
              ShareText::ForPass(1, budget - holder->moveCount, budget, stars));
    EXPECT_EQ(engine.GetShareSheet().LastText().rfind("boxpack level 1: passed in ", 0), 0u)
        << engine.GetShareSheet().LastText();
    EXPECT_TRUE(Note()->ActiveSelf());
    EXPECT_EQ(Note()->GetComponent<Text>()->text, "Copied");
    EXPECT_EQ(LastEvent().kind, AnalyticsEvent::Kind::Design);
    EXPECT_EQ(LastEvent().name, "Share_Level1_Copied");

    const float shown = engine.GetScene().FindComponent<ShareButton>()->noteSeconds;
    ASSERT_TRUE(
        bot.RunUntil([this] { return !Note()->ActiveSelf(); }, shown + 0.5f, "the note to go"))
        << bot.Failure();
}

// The page's share sheet answers later; a sheet the player closes is no error and says nothing,
// one neither the sheet nor the clipboard took says so. A text set for the ending (the daily
// level's) is shared in place of the pass's.
TEST_F(ShareButtonTest, LateAnswersCancelledAndFailedSharesAndAnEndingsOwnText) {
    struct Case {
        const char* what;
        ShareSheet::Outcome answer;
        const char* event;
        const char* note;  // null: no note
    };
    const Case cases[] = {
        {"shared through the sheet", ShareSheet::Outcome::Shared, "Share_Level1_Shared", nullptr},
        {"the sheet closed", ShareSheet::Outcome::Cancelled, "Share_Level1_Cancelled", nullptr},
        {"copied later", ShareSheet::Outcome::Copied, "Share_Level1_Copied", "Copied"},
        {"nothing took it", ShareSheet::Outcome::Failed, "Share_Level1_Failed", "Could not copy"},
    };
    PassLevel1();
    ShareButton* button = engine.GetScene().FindComponent<ShareButton>();
    ASSERT_NE(button, nullptr);
    button->result = "an ending's own line";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Note()->SetActive(false);
        engine.SetShareSheet(std::make_unique<LateSheet>(c.answer, 5));
        const size_t before = engine.GetAnalytics().Sent().size();
        button->Share();
        ASSERT_TRUE(bot.Run(3)) << bot.Failure();
        EXPECT_EQ(engine.GetAnalytics().Sent().size(), before) << "no answer yet";
        ASSERT_TRUE(bot.Run(5)) << bot.Failure();
        EXPECT_EQ(engine.GetShareSheet().LastText(), "an ending's own line");
        ASSERT_EQ(engine.GetAnalytics().Sent().size(), before + 1);
        EXPECT_EQ(LastEvent().name, c.event);
        EXPECT_EQ(Note()->ActiveSelf(), c.note != nullptr);
        if (c.note != nullptr) EXPECT_EQ(Note()->GetComponent<Text>()->text, c.note);
    }
}

// On a phone held either way and on a tablet (screen pixels as CSS pixels, density 1), SHARE is a
// finger's size, on the screen and clear of NEXT.
TEST_F(ShareButtonTest, TheButtonIsAFingersSizeAndClearOfNextOnEveryScreen) {
    const struct {
        int width, height;
    } screens[] = {{360, 800}, {390, 844}, {768, 1024}, {844, 390}};
    LoadLevelScene(kFirstLevelScene, 0);
    Node* screen = engine.GetScene().Find("Level/HUD/Success Screen");
    ASSERT_NE(screen, nullptr);
    screen->SetActive(true);
    for (const auto& s : screens) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        engine.SetScreenSize(s.width, s.height);
        ASSERT_TRUE(bot.Run(2)) << bot.Failure();
        const Rect share = engine.GetScene()
                               .Find("Level/HUD/Success Screen/Share")
                               ->GetComponent<RectTransform>()
                               ->ScreenRect();
        const Rect next = engine.GetScene()
                              .Find("Level/HUD/Success Screen/Next")
                              ->GetComponent<RectTransform>()
                              ->ScreenRect();
        EXPECT_GE(share.size.x, 48.0f);
        EXPECT_GE(share.size.y, 48.0f);
        EXPECT_GE(share.min.x, 0.0f);
        EXPECT_GE(share.min.y, 0.0f);
        EXPECT_LE(share.Max().x, static_cast<float>(s.width));
        EXPECT_LE(share.Max().y, static_cast<float>(s.height));
        // At least a fingertip's width (8 px) between the two.
        const bool apart = share.Max().x + 8.0f <= next.min.x ||
                           next.Max().x + 8.0f <= share.min.x ||
                           share.Max().y + 8.0f <= next.min.y || next.Max().y + 8.0f <= share.min.y;
        EXPECT_TRUE(apart) << "SHARE " << share.min.x << ", " << share.min.y << " + "
                           << share.size.x << " x " << share.size.y << "; NEXT " << next.min.x
                           << ", " << next.min.y << " + " << next.size.x << " x " << next.size.y;
    }
}

}  // namespace
}  // namespace boxpack::test
