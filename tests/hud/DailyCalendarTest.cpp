// The start screen's DAILY and CALENDAR buttons and the calendar of daily levels, in the shipped
// build on a fixed date.
#include <gtest/gtest.h>

#include <string>

#include "flow/DailyStreak.h"
#include "flow/LevelManager.h"
#include "game/GameComponents.h"
#include "hud/DailyCalendar.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/core/UtcDate.h"
#include "platform/host/Host.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace boxpack::test::daily_calendar {
namespace {

class DailyCalendarTest : public ::testing::Test {
protected:
    DailyCalendarTest() {
        RegisterGameComponents();
        Host::Options options;
        options.path = std::string(BOXPACK_SOURCE_DIR) + "/assets/build.json";
        options.check = BuildLoader::Check::BootSceneOnly;
        options.seed = 1;
        options.today = UtcDate::Parse("2027-01-15");
        host = std::make_unique<Host>(options);
        std::string error;
        EXPECT_TRUE(host->Open(&error)) << error;
        Store().SetInt("Level", 4);
        DailyStreak(Store()).RecordPass(Day("2027-01-02"), Day("2027-01-02"));
        DailyStreak(Store()).RecordPass(Day("2027-01-11"), Day("2027-01-11"));
        EXPECT_TRUE(host->Load(&error)) << error;
        Frames(3);
    }

    static int Day(const char* date) { return *UtcDate::Parse(date); }
    Engine& GetEngine() { return host->GetEngine(); }
    KeyValueStore& Store() { return GetEngine().GetStore(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) GetEngine().Frame(1.0f / 60.0f);
    }
    DailyCalendar& Calendar() {
        DailyCalendar* calendar = GetEngine().GetScene().FindComponent<DailyCalendar>();
        EXPECT_NE(calendar, nullptr);
        return *calendar;
    }
    // The cell's colour and number, "" for a cell outside the month.
    std::string Cell(int cell) {
        const Button* button = Calendar().days[cell].Get();
        if (button == nullptr || !button->GetNode().ActiveSelf()) return "";
        const Color c = button->GetNode().GetComponent<Image>()->color;
        const char* kind = c == *Text::ParseColor(DailyCalendar::kPassed)  ? "passed"
                           : c == *Text::ParseColor(DailyCalendar::kToday) ? "today"
                           : c == *Text::ParseColor(DailyCalendar::kOpen)  ? "open"
                                                                           : "closed";
        return std::string(kind) + " " + Calendar().labels[cell].Get()->text +
               (button->interactable ? "" : " x");
    }

    std::unique_ptr<Host> host;
};

TEST_F(DailyCalendarTest, TheMonthShowsEachDayPassedOpenOrClosed) {
    DailyCalendar& calendar = Calendar();
    ASSERT_EQ(calendar.days.size(), size_t{DailyCalendar::kCells});
    ASSERT_FALSE(calendar.panel.Get()->ActiveSelf());
    calendar.Toggle();
    EXPECT_TRUE(calendar.panel.Get()->ActiveSelf());
    EXPECT_EQ(calendar.title.Get()->text, "JANUARY 2027");
    // 2027-01-01 is a Friday: the fifth cell of the first week.
    EXPECT_EQ(Cell(3), "");
    EXPECT_EQ(Cell(4), "open 1");
    EXPECT_EQ(Cell(5), "passed 2");
    EXPECT_EQ(Cell(14), "passed 11");
    EXPECT_EQ(Cell(18), "today 15");
    EXPECT_EQ(Cell(19), "closed 16 x");
    EXPECT_EQ(Cell(34), "closed 31 x");
    EXPECT_EQ(Cell(35), "");

    calendar.NextMonth();  // no month after today's
    EXPECT_EQ(calendar.title.Get()->text, "JANUARY 2027");
    calendar.PreviousMonth();  // before the shipped days: nothing to play
    EXPECT_EQ(calendar.title.Get()->text, "DECEMBER 2026");
    EXPECT_EQ(Cell(1), "closed 1 x");  // 2026-12-01 is a Tuesday
    EXPECT_EQ(Cell(31), "closed 31 x");
    calendar.NextMonth();
    EXPECT_EQ(calendar.title.Get()->text, "JANUARY 2027");
    calendar.Toggle();
    EXPECT_FALSE(calendar.panel.Get()->ActiveSelf());
}

// A past day plays from the calendar and counts as passed there, not in the streak; a future day
// does not play.
TEST_F(DailyCalendarTest, APastDayPlaysAndAFutureDayDoesNot) {
    DailyCalendar& calendar = Calendar();
    calendar.Toggle();
    const std::string scene = GetEngine().GetScene().Name();
    calendar.PlayDay(19);  // the 16th, tomorrow
    Frames(2);
    EXPECT_EQ(GetEngine().GetScene().Name(), scene);
    Calendar().PlayDay(6);  // the 3rd
    Frames(2);
    EXPECT_EQ(GetEngine().GetScene().Name(), "Daily 2027-01-03");
    ASSERT_NE(LevelManager::instance.Get(), nullptr);
    LevelManager::instance.Get()->RecordPass();
    const DailyStreak record(Store());
    EXPECT_TRUE(record.Passed(Day("2027-01-03")));
    EXPECT_EQ(record.Current(Day("2027-01-15")), 0);
    EXPECT_EQ(Store().GetInt("Level", 0), 4);
}

// The start buttons stay while the tap-to-play overlay does and through the press that ends it,
// so that DAILY fires on its release; then they go.
TEST_F(DailyCalendarTest, TheStartButtonsGoOnceThePressThatStartsPlayIsReleased) {
    Node* buttons = Calendar().startButtons.Get();
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(buttons->ActiveInHierarchy());
    Input& input = GetEngine().GetInput();
    input.Queue(PointerAction::Press(Vec2(540.0f, 200.0f)));
    Frames(2);
    EXPECT_EQ(Calendar().tapToPlay.Get(), nullptr) << "the overlay goes on the press";
    EXPECT_TRUE(buttons->ActiveSelf()) << "the buttons stay while it is held";
    input.Queue(PointerAction::Release(Vec2(540.0f, 200.0f)));
    Frames(2);
    EXPECT_FALSE(buttons->ActiveSelf());
}

// DAILY, pressed and released through the pointer on the start screen, opens today's level.
TEST_F(DailyCalendarTest, DailyPressedOnTheStartScreenOpensTodaysLevel) {
    const Node* daily = Calendar().startButtons.Get()->Find("Daily");
    ASSERT_NE(daily, nullptr);
    Input& input = GetEngine().GetInput();
    input.Queue(PointerAction::Press(Vec2(330.0f, 940.0f)));
    Frames(2);
    input.Queue(PointerAction::Release(Vec2(330.0f, 940.0f)));
    Frames(2);
    EXPECT_EQ(GetEngine().GetScene().Name(), "Daily 2027-01-15");
    EXPECT_EQ(Store().GetInt("Level", 0), 4);
}

}  // namespace
}  // namespace boxpack::test::daily_calendar
