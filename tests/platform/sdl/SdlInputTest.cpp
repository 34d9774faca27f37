/*
 * Feeds hand-built SDL mouse and finger events to SdlInput and checks the pointer state that Input
 * shows afterwards. The events are built in memory and the window's sizes are passed in as
 * constants, so no window is opened. Send hands an event over for translation and Dispatch then
 * lets Input act on what was queued, so a test calls both, in that order, before it reads buttons
 * or positions.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/core/Engine.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/sdl/SdlInput.h"

namespace boxpack {
namespace {

// A window of 540 × 960 screen units on a screen of twice the density.
const Vec2 kWindow{540.0f, 960.0f};
// Twice kWindow on both axes, so a mouse position in window units doubles on its way to pixels.
// The engine's screen size in the fixture is the same.
const Vec2 kDrawable{1080.0f, 1920.0f};

// The event is zeroed first. A which of 0 is an ordinary mouse, while SDL_TOUCH_MOUSEID marks an
// event SDL made from a touch.
SDL_Event MouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

SDL_Event MouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// x and y are fractions of the window from its top left corner, as SDL reports fingers, not
// pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

class SdlInputTest : public ::testing::Test {
protected:
    HeadlessEngine engine;
    // Refers into engine, so engine has to be declared first.
    Input& input = engine.GetInput();
    SdlInput sdl;

    SdlInputTest() { engine.SetScreenSize(1080, 1920); }

    // Handle must also return true for mouse and finger events that have no effect, such as the
    // middle button's.
    void Send(const SDL_Event& e) { EXPECT_TRUE(sdl.Handle(e, input, kWindow, kDrawable)); }
    void Dispatch() { input.Dispatch(engine); }
};

TEST_F(SdlInputTest, TheMouseIsThePrimaryPointerInDrawablePixelsFromTheBottom) {
    Send(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 200));
    Dispatch();
    EXPECT_TRUE(input.ButtonPressed(PointerButton::Primary));
    EXPECT_TRUE(input.IsPointerDown(0));
    // (100, 200) doubles to (200, 400) from the top; counted from the bottom, y is 1920 - 400 =
    // 1520.
    EXPECT_EQ(input.PointerPosition(), Vec2(200.0f, 1920.0f - 400.0f));

    Send(MouseMotion(270, 480));
    Dispatch();
    EXPECT_EQ(input.PointerPosition(), Vec2(540.0f, 960.0f));
    EXPECT_TRUE(input.ButtonHeld());

    Send(MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 270, 480));
    Dispatch();
    EXPECT_TRUE(input.ButtonReleased());
    EXPECT_FALSE(input.IsPointerDown(0));
}

TEST_F(SdlInputTest, TheRightButtonIsTheSecondaryAndOthersAreIgnored) {
    Send(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10));
    Send(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 10));
    Dispatch();
    EXPECT_TRUE(input.ButtonPressed(PointerButton::Secondary));
    EXPECT_FALSE(input.ButtonPressed(PointerButton::Primary));
    // The secondary button sends no pointer-down.
    EXPECT_FALSE(input.IsPointerDown(0));
}

TEST_F(SdlInputTest, MouseEventsMadeUpFromTouchesAreLeftOut) {
    Send(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID));
    Send(Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
    Dispatch();
    EXPECT_FALSE(input.ButtonPressed());
    EXPECT_TRUE(input.PointersDown().empty());
}

TEST_F(SdlInputTest, FingersArePointersFromTheLowestFreeIdAndTheFirstIsPrimary) {
    Send(Finger(SDL_FINGERDOWN, 70, 0.25f, 0.75f));
    Send(Finger(SDL_FINGERDOWN, 71, 0.5f, 0.5f));
    Dispatch();
    EXPECT_EQ(input.PointersDown(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(input.ButtonPressed());  // the first finger presses the primary button
    // x is 0.25 * 1080 = 270 and y is (1 - 0.75) * 1920 = 480.
    EXPECT_EQ(*input.PointerPosition(0), Vec2(270.0f, 480.0f));
    EXPECT_EQ(*input.PointerPosition(1), Vec2(540.0f, 960.0f));

    Send(Finger(SDL_FINGERMOTION, 71, 1.0f, 0.0f));
    Send(Finger(SDL_FINGERUP, 70, 0.25f, 0.75f));
    Dispatch();
    EXPECT_EQ(*input.PointerPosition(1), Vec2(1080.0f, 1920.0f));
    // The remaining finger keeps id 1; ids do not move down when a lower one is freed.
    EXPECT_EQ(input.PointersDown(), (std::vector<int>{1}));
    // A new finger takes the free id 0 and becomes the primary pointer again.
    Send(Finger(SDL_FINGERDOWN, 72, 0.0f, 1.0f));
    Dispatch();
    EXPECT_EQ(input.PointersDown(), (std::vector<int>{0, 1}));
    EXPECT_EQ(sdl.FingersDown(), 2u);
    // A finger that went down unseen is ignored when it moves or lifts.
    Send(Finger(SDL_FINGERUP, 99, 0.5f, 0.5f));
    EXPECT_EQ(sdl.FingersDown(), 2u);
}

TEST_F(SdlInputTest, OtherEventsAreLeftToTheCaller) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    EXPECT_FALSE(sdl.Handle(e, input, kWindow, kDrawable));
    e.type = SDL_QUIT;
    EXPECT_FALSE(sdl.Handle(e, input, kWindow, kDrawable));
}

}  // namespace
}  // namespace boxpack
