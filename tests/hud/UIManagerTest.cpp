/*
 * Drives the in-level HUD on a clock the tests advance themselves and checks what a player would
 * see: label texts, node scales, image fills, active screens, stored gold and reported events. A
 * test calls a method on hud, notes Now(), then steps with RunFor, RunUntil or Frames to the
 * moments where one tween stage should end and the next begin. State carries over between calls
 * inside a test, so the order of steps matters. Tests that load the scene again must fetch hud
 * anew from UIManager::instance, because the earlier one went with its scene. The last test feeds
 * altered level data to the loader and compares the refusal text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud/HudFixture.h"
#include "platform/anim/TweenSystem.h"

namespace boxpack::test {
namespace {

// Adds helpers that read the scene at the moment of the call. Nothing is cached, so they stay
// right after hud is replaced by a reload or after a star has moved.
class UIManagerTest : public HudFixture {
protected:
    // The z angle of a node's local rotation in (-180, 180].
    static float LocalZ(const Node& node) {
        // Euler angles can come back as 0 to 360, so a tilt of -20 reads as 340; 340 - 360 gives
        // -20 again, which lets the tests compare signed tilts.
        float z = node.LocalEulerAngles().z;
        return z > 180.0f ? z - 360.0f : z;
    }
    // The coin target's place for a star: in front of the main camera, cameraZ (6) deep, at the
    // star's screen position.
    Vec3 TargetFor(int star) {
        // The star's position is used as a screen point, and only its z is changed, by the 6 units
        // of depth.
        const Vec3 p = Star(star)->GetNode().Position();
        return Camera::Main(Current())->ScreenToWorldPoint(Vec3(p.x, p.y, p.z + 6.0f));
    }
    Button& Back() { return *hud->backButton; }
};

// --- labels ---

TEST_F(UIManagerTest, LabelsShowTheirNumbers) {
    // No update has been called yet, so this text was already written while the scene started.
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Level"), "LEVEL 1") << "the level manager's start";
    hud->UpdateLevel(7);
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Level"), "LEVEL 7");
    hud->UpdateLevel(-2);
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Level"), "LEVEL -2");
    hud->UpdateTotalGoldCount(1234);
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Gold"), "1234");
    hud->UpdateFinalGoldCount(-5);
    EXPECT_EQ(TextOf("Level/HUD/Reward/Level Gold"), "-5");
    hud->UpdateMoveCount(0);
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Moves"), "0");
}

TEST_F(UIManagerTest, LabelPulsesShrinkOrGrowAndComeBack) {
    // One row per pulsing label: the scale at the far end of the pulse and the length of one leg.
    // The way back takes as long, so the moves label reaches about 0.833 at 0.3 s and 1 again at
    // 0.6 s.
    const struct {
        const char* label;
        void (*update)(UIManager&, int);
        float to;
        float time;
    } cases[] = {
        {"Gameplay/Moves", [](UIManager& h, int n) { h.UpdateMoveCount(n); }, 1.0f / 1.2f, 0.3f},
        {"Reward/Level Gold", [](UIManager& h, int n) { h.UpdateFinalGoldCount(n); }, 1.1f, 0.25f},
    };
    for (const auto& c : cases) {
        Node* label = HudNode(c.label);
        const double t0 = Now();
        c.update(*hud, 3);
        // Halfway through the first leg the scale must already have left 1; a jump at the end of
        // the leg would pass the later checks but not this one.
        RunFor(c.time / 2);
        EXPECT_GT(std::abs(label->LocalScale().x - 1.0f), 0.01f) << c.label << " is on its way";
        // Times are counted from t0 and not from the previous stop, so the half-leg run above does
        // not shift the later checks.
        RunUntil(t0 + c.time);
        ExpectVec(label->LocalScale(), Vec3(c.to));
        RunUntil(t0 + 2 * c.time);
        ExpectVec(label->LocalScale(), Vec3(1.0f));
    }
}

TEST_F(UIManagerTest, EveryLabelUpdateRestartsItsPulseFromScaleOne) {
    Node* label = HudNode("Gameplay/Moves");
    hud->UpdateMoveCount(5);
    // The first leg ends at 0.3 s and the second at 0.6 s, so 0.45 s lies in the middle of the
    // return.
    RunFor(0.45);  // on the way back
    EXPECT_LT(label->LocalScale().x, 1.0f);
    hud->UpdateMoveCount(4);
    // No frame has run since the second call, so the scale is put back to 1 by the call itself and
    // not by a tween.
    ExpectVec(label->LocalScale(), Vec3(1.0f));
    const double t1 = Now();
    RunUntil(t1 + 0.3);
    ExpectVec(label->LocalScale(), Vec3(1.0f / 1.2f));
    RunUntil(t1 + 0.6);
    ExpectVec(label->LocalScale(), Vec3(1.0f));
    // The first pulse would have ended 0.15 s after the second call. Waiting well past both pulses
    // shows that nothing still writes to the scale.
    RunFor(0.5);
    ExpectVec(label->LocalScale(), Vec3(1.0f));  // the first pulse's tweens were killed
}

TEST_F(UIManagerTest, AddOrdinalGivesEnglishOrdinals) {
    // Numbers ending in 11, 12 or 13 take "th" although 1, 2 and 3 take their own endings, which
    // is why 111 and 112 stand beside 101. Zero and negative numbers get no suffix at all.
    const struct {
        int num;
        const char* text;
    } cases[] = {{1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},   {11, "11th"},
                 {12, "12th"},   {13, "13th"},   {21, "21st"},   {22, "22nd"}, {23, "23rd"},
                 {101, "101st"}, {111, "111th"}, {112, "112th"}, {0, "0"},     {-3, "-3"}};
    for (const auto& c : cases) EXPECT_EQ(UIManager::AddOrdinal(c.num), c.text) << c.num;
}

// --- the undo-button gate ---

TEST_F(UIManagerTest, UndoButtonFollowsTheStepsAndTheMovesInFlight) {
    // One call on the HUD and the state expected right after it: interactable is the button's own
    // setting, flag is backButtonIntractable, which remembers whether undo is allowed while a
    // press holds the button off.
    struct Step {
        const char* what;
        void (*act)(UIManager&);
        bool interactable;
        bool flag;
    };
    // The rows form one sequence on the same HUD, so moving or removing a row changes what the
    // later ones expect. MoveStart turns only the button off and leaves the flag. With one move
    // under way, MoveEnd gives the button the flag's value. With two under way, the first MoveEnd
    // turns both off and the second leaves them off, until CheckBackButton gets a positive count.
    const Step steps[] = {
        {"no steps", [](UIManager& h) { h.CheckBackButton(0); }, false, false},
        {"one step", [](UIManager& h) { h.CheckBackButton(1); }, true, true},
        {"press A", [](UIManager& h) { h.MoveStart(); }, false, true},
        {"A placed", [](UIManager& h) { h.CheckBackButton(2); }, true, true},
        {"A's tween ends", [](UIManager& h) { h.MoveEnd(); }, true, true},
        // Piece B is pressed and dropped while A's tween still runs.
        {"press A", [](UIManager& h) { h.MoveStart(); }, false, true},
        {"A placed", [](UIManager& h) { h.CheckBackButton(3); }, true, true},
        {"press B", [](UIManager& h) { h.MoveStart(); }, false, true},
        {"B placed", [](UIManager& h) { h.CheckBackButton(4); }, true, true},
        {"A's tween ends", [](UIManager& h) { h.MoveEnd(); }, false, false},
        {"B's tween ends", [](UIManager& h) { h.MoveEnd(); }, false, false},
        {"next count", [](UIManager& h) { h.CheckBackButton(4); }, true, true},
        // A piece that glides back records no step.
        {"press C", [](UIManager& h) { h.MoveStart(); }, false, true},
        {"C's glide ends", [](UIManager& h) { h.MoveEnd(); }, true, true},
        {"undo to none", [](UIManager& h) { h.CheckBackButton(0); }, false, false},
        {"press D", [](UIManager& h) { h.MoveStart(); }, false, false},
        {"D's glide ends", [](UIManager& h) { h.MoveEnd(); }, false, false},
    };
    // State carries from row to row, so after a failure the first message reported is the one to
    // look at; later ones may only follow from it.
    for (const Step& s : steps) {
        s.act(*hud);
        EXPECT_EQ(Back().interactable, s.interactable) << s.what;
        EXPECT_EQ(hud->backButtonIntractable, s.flag) << s.what;
    }
}

TEST_F(UIManagerTest, DisabledUndoButtonStaysHidden) {
    hud->CheckBackButton(2);
    hud->DisableBackButton();
    EXPECT_FALSE(Back().interactable);
    EXPECT_FALSE(hud->backButtonIntractable);
    EXPECT_FALSE(Back().GetNode().ActiveSelf());
    // A positive count turns the flag and the button's interactable setting on again, but the node
    // stays inactive, so being interactable does not mean being visible.
    hud->CheckBackButton(1);
    EXPECT_TRUE(hud->backButtonIntractable);
    EXPECT_TRUE(Back().interactable);
    EXPECT_FALSE(Back().GetNode().ActiveSelf()) << "nothing shows the button again";
}

// --- pulses and stars ---

TEST_F(UIManagerTest, HighLightPulsesANodeAfterItsDelayAndKillsWhatRanOnIt) {
    Node* star = HudNode("Reward/Star 2");
    // A ten-second tween towards 3 is still far from done when HighLight is called, so it would
    // keep changing the scale if it were not stopped.
    engine.GetTweens().Scale(*star, 3.0f, 10.0f);
    RunFor(0.1);
    const float before = star->LocalScale().x;
    const double t0 = Now();
    // The second argument is the length of one leg and the third the delay: the peak comes at 0.25
    // + 0.5 = 0.75 s and the end at 1.25 s.
    hud->HighLight(star, 0.5f, 0.25f);
    // Still inside the delay. An unchanged scale here means the old tween is stopped by the call,
    // not when the pulse starts.
    RunUntil(t0 + 0.25);
    EXPECT_FLOAT_EQ(star->LocalScale().x, before) << "waits for its delay; the old tween stopped";
    RunUntil(t0 + 0.75);
    ExpectVec(star->LocalScale(), Vec3(1.2f));
    RunUntil(t0 + 1.25);
    // The pulse ends at 1, not at the slightly larger scale the node had when HighLight was
    // called.
    ExpectVec(star->LocalScale(), Vec3(1.0f));
    RunFor(1.0);
    ExpectVec(star->LocalScale(), Vec3(1.0f));
}

TEST_F(UIManagerTest, StarsTakeThirtyFourCoinsEachAndTheThirdTakesTheRest) {
    // Coins are counted from 1, so index 0 stays unused and 141 entries hold coins 1 to 140.
    std::vector<int> starOf(141);
    std::vector<float> bookedAfter(141);
    for (int coin = 1; coin <= 140; ++coin) {
        hud->FillStar(0.0f);
        // Read after the call, so this is the star that took this coin, and the amount below
        // already includes it.
        starOf[static_cast<size_t>(coin)] = hud->starIndex;
        bookedAfter[static_cast<size_t>(coin)] = hud->tempFilledAmount;
    }
    // Inclusive ranges of coins per star: 34, 34 and the remaining 72.
    const struct {
        int firstCoin;
        int lastCoin;
        int star;
    } runs[] = {{1, 34, 0}, {35, 68, 1}, {69, 140, 2}};
    for (const auto& run : runs)
        for (int coin = run.firstCoin; coin <= run.lastCoin; ++coin)
            EXPECT_EQ(starOf[static_cast<size_t>(coin)], run.star) << "coin " << coin;
    // 33 coins book about 0.99 and the 34th brings it to about 1.02. The next coin is the one that
    // moves on, so the 34th still belongs to the star it completes.
    EXPECT_LT(bookedAfter[33], 1.0f);
    EXPECT_GE(bookedAfter[34], 1.0f) << "34 additions of 0.03 reach 1 in 32-bit floats";
    // On the third star the booking starts over every 34 coins.
    EXPECT_FLOAT_EQ(bookedAfter[103], 0.03f);
    // The third star starts at coin 69, so its booking starts over at 69 + 34 = 103 and at 103 +
    // 34 = 137, while coin 136 is the last of a round.
    EXPECT_FLOAT_EQ(bookedAfter[137], 0.03f);
    EXPECT_GE(bookedAfter[136], 1.0f);

    EXPECT_FLOAT_EQ(Star(0)->FillAmount(), 0.0f) << "fills wait for their delay, even of 0";
    // One frame is enough for all 140 coins, since their delays are 0.
    Frames(1, kStep);
    // The third star got 72 coins, worth about 2.16, yet its fill still reads 1.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Star(i)->FillAmount(), 1.0f) << "star " << i;
    // Every coin added one gold.
    EXPECT_EQ(GameManager::instance->goldLevel, 140);
    // Stored gold and both labels agree on 140 because the test begins without stored gold and
    // earns everything in this level.
    EXPECT_EQ(Stored("Gold"), 140);
    EXPECT_EQ(LogCount("aDDgOLD"), 140);
    EXPECT_EQ(TextOf("Level/HUD/Reward/Level Gold"), "140");
    EXPECT_EQ(TextOf("Level/HUD/Gameplay/Gold"), "140");
}

TEST_F(UIManagerTest, ThirtyThreeCoinsLeaveTheFirstStarShortOfFull) {
    for (int coin = 0; coin < 33; ++coin) hud->FillStar(0.0f);
    Frames(1, kStep);
    // The tolerance allows for the rounding that 33 float additions of 0.03 build up.
    EXPECT_NEAR(Star(0)->FillAmount(), 0.99f, 1e-5f);
    EXPECT_FLOAT_EQ(Star(1)->FillAmount(), 0.0f);
    // The star index moves only once the booked amount has reached 1, so at 0.99 the next coin
    // would still go to the first star.
    EXPECT_EQ(hud->starIndex, 0);
}

TEST_F(UIManagerTest, ACoinsFillGoldAndPulseComeWhenItsDelayHasPassed) {
    const double t0 = Now();
    // Booking and showing are separate: the booked amount decides at once where later coins go,
    // while the image, the gold and the pulse wait for the delay, so that coins can be handed out
    // ahead of their arrival.
    hud->FillStar(0.5f);
    EXPECT_FLOAT_EQ(hud->tempFilledAmount, 0.03f) << "booked at once";
    RunUntil(t0 + 0.45);
    EXPECT_FLOAT_EQ(Star(0)->FillAmount(), 0.0f);
    EXPECT_EQ(GameManager::instance->goldLevel, 0);
    RunUntil(t0 + 0.5);
    EXPECT_FLOAT_EQ(Star(0)->FillAmount(), 0.03f);
    EXPECT_EQ(GameManager::instance->goldLevel, 1);
    EXPECT_EQ(Stored("Gold"), 1);
    // The pulse starts with the fill at 0.5 s and takes 0.2 s each way: 1.2 at 0.7 s and 1 at 0.9
    // s.
    RunUntil(t0 + 0.7);
    ExpectVec(StarVisual(0)->LocalScale(), Vec3(1.2f));
    RunUntil(t0 + 0.9);
    ExpectVec(StarVisual(0)->LocalScale(), Vec3(1.0f));
}

TEST_F(UIManagerTest, TheCoinTargetFollowsTheStarBeingFilled) {
    Node* target = Find("Level/Coin Target");
    ExpectVec(target->Position(), TargetFor(0), 1e-3f);  // placed at scene start
    Vec3 returned{0.0f};
    // Coin 35 is the first one for the second star, so the last returned point must already be
    // that star's target and not the first one's.
    for (int coin = 1; coin <= 35; ++coin) returned = hud->FillStar(0.0f);
    ExpectVec(returned, TargetFor(1), 1e-3f);
    ExpectVec(target->Position(), returned);
    // Guards the checks above: if the two targets nearly coincided, they would pass even if the
    // coin target never moved.
    EXPECT_GT(glm::length(TargetFor(1) - TargetFor(0)), 0.1f) << "the stars stand apart";
}

// --- end screens ---

TEST_F(UIManagerTest, FailScreenOpensOnALaterFrameAndTheFailureIsReportedAtOnce) {
    Node* screen = HudNode("Fail Screen");
    Node* gameplay = HudNode("Gameplay");
    // Filled by hand, so that the emptying checked further down is a visible change.
    Star(1)->SetFillAmount(0.5f);
    hud->ShowFailCanvas(0.0f);
    // No frame has run yet: the start event comes from the level's own start and the failure from
    // the call itself.
    EXPECT_EQ(Events(), (std::vector<AnalyticsEvent>{Started(1), Failed()}));
    EXPECT_FALSE(screen->ActiveSelf());
    // Even a delay of 0 waits for the next frame. The opening time is taken after it, and the
    // screen's growth is measured from there.
    Frames(1, kStep);
    const double opened = Now();
    EXPECT_TRUE(screen->ActiveSelf());
    ExpectVec(screen->LocalScale(), Vec3(0.0f));
    EXPECT_FLOAT_EQ(Star(1)->FillAmount(), 0.0f) << "the stars start empty";
    RunUntil(opened + 0.2);
    // Over the same 0.2 s the fail screen grows from 0 to 1 and the gameplay panel shrinks to 0
    // and is switched off.
    ExpectVec(screen->LocalScale(), Vec3(1.0f));
    ExpectVec(gameplay->LocalScale(), Vec3(0.0f));
    EXPECT_FALSE(gameplay->ActiveSelf());
    // "Stop" must be absent when the screen has just finished growing and present by one second
    // after opening, so the line is logged in between.
    EXPECT_FALSE(engine.GetErrorLog().Contains("Stop"));
    RunUntil(opened + 1.0);
    EXPECT_TRUE(engine.GetErrorLog().Contains("Stop")) << "the coin flight started with it";
    EXPECT_FALSE(HudNode("Success Screen")->ActiveSelf());
}

TEST_F(UIManagerTest, EndScreensOpenAfterTheirDelays) {
    const struct {
        void (*show)(UIManager&, float);
        float time;
        const char* screen;
        AnalyticsEvent reported;
    } cases[] = {
        {[](UIManager& h, float t) { h.ShowFailCanvas(t); }, 1.0f, "Fail Screen", Failed()},
        {[](UIManager& h, float t) { h.ShowSuccessCanvas(t); }, 3.5f, "Success Screen",
         Completed()},
    };
    for (const auto& c : cases) {
        // An end screen changes the scene it opens in, so each case gets a newly loaded one, and
        // hud must be taken again from the new scene.
        LoadScene("level1.json");
        Frames(1, kStep);
        hud = UIManager::instance.Get();
        Node* screen = HudNode(c.screen);
        const double t0 = Now();
        c.show(*hud, c.time);
        EXPECT_EQ(Events().back(), c.reported) << c.screen << " reported at once";
        // One step before the delay ends, the level must still look untouched; together with the
        // check at the full delay this pins the opening to a single step.
        RunUntil(t0 + c.time - kStep);
        EXPECT_FALSE(screen->ActiveSelf()) << c.screen;
        EXPECT_TRUE(HudNode("Gameplay")->ActiveSelf());
        RunUntil(t0 + c.time);
        EXPECT_TRUE(screen->ActiveSelf()) << c.screen;
    }
}

// --- praise popups, marks, tap texts ---

TEST_F(UIManagerTest, PraisePopupGrowsTiltsBothWaysAndShrinksAway) {
    Node* popup = HudNode("Praise/Great");
    // With a single entry in the list the random choice is certain, so the test can follow a known
    // node.
    hud->feedbacks = {popup};
    const double t0 = Now();
    hud->OpenRandomFeedback();
    EXPECT_TRUE(popup->ActiveSelf());
    ExpectVec(popup->LocalScale(), Vec3(0.0f));
    // The timeline is 0.25 s of growth, 0.25 s to +20 degrees, 0.5 s across to -20, 0.25 s back to
    // 0 and 0.25 s of shrinking, 1.5 s in all.
    RunUntil(t0 + 0.25);
    ExpectVec(popup->LocalScale(), Vec3(1.0f));
    EXPECT_NEAR(LocalZ(*popup), 0.0f, 1e-3f);
    RunUntil(t0 + 0.5);
    EXPECT_NEAR(LocalZ(*popup), 20.0f, 1e-3f);
    RunUntil(t0 + 1.0);
    EXPECT_NEAR(LocalZ(*popup), -20.0f, 1e-3f);
    RunUntil(t0 + 1.25);
    EXPECT_NEAR(LocalZ(*popup), 0.0f, 1e-3f);
    ExpectVec(popup->LocalScale(), Vec3(1.0f));
    RunUntil(t0 + 1.45);
    EXPECT_TRUE(popup->ActiveSelf());
    RunUntil(t0 + 1.5);
    EXPECT_FALSE(popup->ActiveSelf());
    ExpectVec(popup->LocalScale(), Vec3(0.0f));
}

TEST_F(UIManagerTest, APraiseDuringARunningPopupRestartsItFromNothing) {
    Node* popup = HudNode("Praise/Great");
    hud->feedbacks = {popup};
    hud->OpenRandomFeedback();
    // The shrink runs from 1.25 to 1.5 s, so 1.3 s is inside it. Left alone, the first call would
    // hide the popup 0.2 s after the second one, before the check at 0.25 s.
    RunFor(1.3);  // shrinking
    hud->OpenRandomFeedback();
    const double t1 = Now();
    ExpectVec(popup->LocalScale(), Vec3(0.0f));
    RunUntil(t1 + 0.25);
    ExpectVec(popup->LocalScale(), Vec3(1.0f));  // the first call's shrink was killed
    // The popup must last its full 1.5 s counted from the second call, so the restart repeats the
    // whole sequence and not just the growth.
    RunUntil(t1 + 1.45);
    EXPECT_TRUE(popup->ActiveSelf());
    RunUntil(t1 + 1.5);
    EXPECT_FALSE(popup->ActiveSelf());
}

TEST_F(UIManagerTest, PraisePopupIsOneOfTheFeedbacks) {
    hud->OpenRandomFeedback();
    const bool great = HudNode("Praise/Great")->ActiveSelf();
    const bool nice = HudNode("Praise/Nice")->ActiveSelf();
    // Comparing the two flags rejects both showing and none showing, and holds whichever popup the
    // random choice picks.
    EXPECT_NE(great, nice) << "exactly one shows";
}

TEST_F(UIManagerTest, MarksPopUpWithTheirRingFillingAndReplaceEachOther) {
    Node* okay = HudNode("Okay");
    Node* cross = HudNode("Cross");
    Image* okayRing = Get<Image>("Level/HUD/Okay/Ring");
    Image* crossRing = Get<Image>("Level/HUD/Cross/Ring");
    const double t0 = Now();
    // False shows the cross and true the okay mark.
    hud->FeedbackMove(false);
    EXPECT_TRUE(cross->ActiveSelf());
    EXPECT_FALSE(okay->ActiveSelf());
    EXPECT_FLOAT_EQ(crossRing->FillAmount(), 0.0f);
    // It grows from the scale the level data gave it.
    ExpectVec(cross->LocalScale(), Vec3(0.5f));
    // The ring starts to fill after 0.25 s and needs one more second, so at 0.5 s it has to be
    // partly filled.
    RunUntil(t0 + 0.5);
    const float crossFill = crossRing->FillAmount();
    EXPECT_GT(crossFill, 0.0f);
    EXPECT_LT(crossFill, 1.0f);

    const double t1 = Now();
    hud->FeedbackMove(true);
    EXPECT_FALSE(cross->ActiveSelf()) << "hidden at once";
    EXPECT_TRUE(okay->ActiveSelf());
    EXPECT_FLOAT_EQ(okayRing->FillAmount(), 0.0f);
    RunUntil(t1 + 0.2);
    EXPECT_FLOAT_EQ(okayRing->FillAmount(), 0.0f) << "the fill waits 0.25 s";
    RunUntil(t1 + 0.25);
    ExpectVec(okay->LocalScale(), Vec3(1.0f));
    RunUntil(t1 + 0.75);
    EXPECT_GT(okayRing->FillAmount(), 0.0f);
    // The okay mark was asked for 0.5 s after the cross, so this is about the same moment as t1 +
    // 0.75. Hiding the cross did not stop its ring's tween, which is why the ring of an inactive
    // node ends up full.
    RunUntil(t0 + 1.25);
    EXPECT_FLOAT_EQ(crossRing->FillAmount(), 1.0f) << "the earlier fill ran on to its end";
    // The mark keeps its full size up to 1 s and then shrinks in the last quarter second, ending
    // together with its ring at 1.25 s.
    RunUntil(t1 + 1.0);
    ExpectVec(okay->LocalScale(), Vec3(1.0f));
    RunUntil(t1 + 1.25);
    EXPECT_FLOAT_EQ(okayRing->FillAmount(), 1.0f);
    ExpectVec(okay->LocalScale(), Vec3(0.0f));
    EXPECT_FALSE(okay->ActiveSelf());

    // The next mark grows from where the last one left its scale.
    hud->FeedbackMove(true);
    ExpectVec(okay->LocalScale(), Vec3(0.0f));
    RunFor(0.25);
    ExpectVec(okay->LocalScale(), Vec3(1.0f));
}

TEST_F(UIManagerTest, TapTextPopsUpAtAWorldPointAndGoes) {
    const double t0 = Now();
    hud->GenerateTapText(Vec3(1.0f, 2.0f, 3.0f));
    // A Ref turns false when its node is destroyed, so the same variable can later show that the
    // copy is gone; a plain pointer could not be tested then.
    Ref<Node> copy(Current().Find("Tap Text"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_TRUE(copy->ActiveSelf()) << "the template is inactive; the copy shows";
    ExpectVec(copy->Position(), Vec3(1.0f, 2.0f, 3.0f));
    ExpectVec(copy->LocalScale(), Vec3(0.0f));
    const Vec3 euler = copy->EulerAngles();
    EXPECT_NEAR(euler.x, 0.0f, 1e-3f);
    EXPECT_NEAR(euler.y, 0.0f, 1e-3f);
    const float z = euler.z > 180.0f ? euler.z - 360.0f : euler.z;
    // The tilt varies, so only its range is checked: no turn about x or y and at most 20 degrees
    // either way about z.
    EXPECT_LE(std::abs(z), 20.0f + 1e-3f);
    RunUntil(t0 + 0.3);
    ExpectVec(copy->LocalScale(), Vec3(1.0f));
    // Growth ends at 0.3 s and the copy lasts until 0.6 s. It is then destroyed, not just hidden,
    // so tap texts do not pile up in the scene.
    RunUntil(t0 + 0.55);
    EXPECT_TRUE(copy);
    RunUntil(t0 + 0.6);
    EXPECT_FALSE(copy);
}

// Each effect runs in two stages, the second made by the first one's completion. A node or a
// scene that goes while the second stage runs takes the rest of the effect with it: nothing is
// left running, and the scene loaded in its place is not touched.
TEST_F(UIManagerTest, EffectsWhoseNodeOrSceneGoesMidwayEndQuietly) {
    const struct {
        const char* what;
        // Starts the effect; the path of the node it animates.
        std::string (*start)(UIManager&);
        // Seconds until the first stage completes and its completion starts the second.
        double firstStage;
    } cases[] = {
        {"moves pulse",
         [](UIManager& h) {
             h.UpdateMoveCount(3);
             return std::string("Level/HUD/Gameplay/Moves");
         },
         0.3},
        {"highlight",
         [](UIManager& h) {
             h.HighLight(&h.stars[1]->GetNode(), 0.5f, 0.0f);
             return h.stars[1]->GetNode().Path();
         },
         0.5},
        {"okay mark",
         [](UIManager& h) {
             h.FeedbackMove(true);
             return h.feedbackOkay->Path();
         },
         0.25},
        {"tap text",
         [](UIManager& h) {
             h.GenerateTapText(Vec3(1.0f, 2.0f, 3.0f));
             return std::string("Tap Text");
         },
         0.3},
    };
    // Four effects with two endings each make eight runs, and each run loads its own scene so that
    // nothing carries over.
    for (const auto& c : cases)
        for (const bool replaceScene : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (replaceScene ? ", scene replaced" : ", node gone"));
            LoadScene("level1.json");
            Frames(1, kStep);
            hud = UIManager::instance.Get();
            ASSERT_NE(hud, nullptr);
            // The path is kept as a string because it is looked up again after the node itself has
            // gone.
            const std::string path = c.start(*hud);
            Ref<Node> animated(Current().Find(path));
            ASSERT_TRUE(animated);
            // One step beyond the first stage, so its completion has surely run and the second
            // stage is the one being interrupted.
            RunFor(c.firstStage + kStep);
            ASSERT_TRUE(animated) << "the second stage is running";
            // The log may already hold lines from loading, so the later check compares counts
            // instead of expecting an empty log.
            const size_t logged = engine.GetErrorLog().Lines().size();
            if (replaceScene) {
                LoadScene("level1.json");
            } else {
                Current().Destroy(animated.Get());
            }
            EXPECT_FALSE(animated);
            // Gives a newly loaded scene one frame to start before its scale is taken as the
            // reference.
            Frames(1, kStep);
            Node* fresh = Current().Find(path);
            const Vec3 freshScale = fresh != nullptr ? fresh->LocalScale() : Vec3(0.0f);
            // Longer than what remains of any effect in the table, so a tween or completion left
            // behind would have run by now.
            RunFor(2.0);
            EXPECT_FALSE(animated);
            EXPECT_EQ(engine.GetErrorLog().Lines().size(), logged);
            if (!replaceScene) continue;
            // The three HUD nodes are part of the level and exist again after the reload; the tap
            // text is made at run time and must not appear in the new scene.
            EXPECT_EQ(fresh != nullptr, path != "Tap Text") << "a copy stays with its scene";
            // The new node has the same path as the old one. A leftover tween that reached it
            // would change this scale.
            if (fresh != nullptr) ExpectVec(fresh->LocalScale(), freshScale);
        }
}

TEST_F(UIManagerTest, TapTextWithoutATemplateMakesNothing) {
    hud->tapText = nullptr;
    // A tap text is created without a parent, so an extra one would show up in the count of root
    // nodes.
    const size_t roots = Current().RootCount();
    hud->GenerateTapText(Vec3(0.0f));
    EXPECT_EQ(Current().RootCount(), roots);
}

TEST_F(UIManagerTest, ASecondHudRemovesItself) {
    // The Ref is already false right after AddComponent, with no frame run. Only the component is
    // removed: its node stays in the scene, and the first HUD remains the instance.
    Ref<UIManager> second(Current().CreateNode("Second HUD")->AddComponent<UIManager>());
    EXPECT_FALSE(second);
    EXPECT_EQ(UIManager::instance.Get(), hud);
    EXPECT_NE(Current().Find("Second HUD"), nullptr);
}

// --- refused HUD data ---

// The test level with its HUD, holder or managers changed by overrides.
std::string LevelWith(const std::string& overrides) {
    // The argument is the inside of a JSON object, without its own braces; an empty string gives
    // an empty override object and so the unchanged test level.
    return R"({"nodes": [{"name": "Level", "template": "templates/level.json", "overrides": {)" +
           overrides + "}}]}";
}
// Wraps UIManager fields as the override member for the HUD node, ready to be passed to LevelWith.
std::string HudFields(const std::string& fields) {
    return R"("HUD": {"components": [{"type": "UIManager", "fields": {)" + fields + "}}]}";
}

TEST_F(UIManagerTest, BrokenHudDataIsRefused) {
    // Each row breaks one thing. With three stars the valid indices are 0 to 2, so a starIndex of
    // 3 is refused. An untagged holder and an inactive one give the same message, as only active
    // nodes are searched. When Managers carries the tag too, it is found first, and the load is
    // refused instead of going on to the real holder.
    const struct {
        std::string overrides;
        std::string message;
    } cases[] = {
        {HudFields(R"("stars": ["Level/HUD/Reward/Star 1/Fill", "Level/HUD/Reward/Star 2/Fill"])"),
         "node 'Level/HUD': UIManager: 'stars' needs three star images, got 2"},
        {HudFields(
             R"("stars": ["Level/HUD/Reward/Star 1/Fill", null, "Level/HUD/Reward/Star 3/Fill"])"),
         "node 'Level/HUD': UIManager: 'stars': item 1 is not set"},
        {HudFields(R"("feedbacks": [])"),
         "node 'Level/HUD': UIManager: 'feedbacks' needs at least one praise popup"},
        {HudFields(R"("starIndex": 3)"), "field 'starIndex'"},
        {HudFields(R"("failCanvas": null)"), "field 'failCanvas'"},
        {R"("Holder": {"tag": "Untagged"})",
         "node 'Level/HUD': UIManager: the scene has no active node tagged \"HolderController\""},
        {R"("Holder": {"active": false})",
         "node 'Level/HUD': UIManager: the scene has no active node tagged \"HolderController\""},
        {R"("Managers": {"tag": "HolderController"})",
         "node 'Level/HUD': UIManager: the first active node tagged \"HolderController\", "
         "'Level/Managers', has no HolderController"},
    };
    for (const auto& c : cases) {
        const std::string error = RefusalOfJson(LevelWith(c.overrides));
        // Looks for the message inside the error, because the text may hold more around it, and
        // prints the overrides so a failing row can be told apart.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.overrides << "\n" << error;
    }
    // The control case: with no override the refusal is empty, so the errors above come from the
    // overrides and not from the level they are applied to.
    EXPECT_EQ(RefusalOfJson(LevelWith("")), "") << "the test level itself loads";
}

}  // namespace
}  // namespace boxpack::test
