/*
 * Shows one month of daily levels as a grid and opens the level of a pressed cell. The state
 * shared by its methods is `month_`, the day number of the shown month's first day: Show sets it
 * and repaints the cells, and DayOf derives a cell's day from it, so painting and pressing agree.
 * Toggle starts at today's month on each opening, and paging moves on from there. PlayDay checks
 * Playable itself rather than relying on the button having been disabled.
 */
#include "hud/DailyCalendar.h"

#include <array>
#include <string>

#include "flow/DailyLevel.h"
#include "flow/DailyStreak.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/UtcDate.h"
#include "platform/data/BuildList.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace boxpack {

namespace {

// The callable methods' names live as long as the program: the reflection keeps views of them.
constexpr std::array<const char*, DailyCalendar::kCells> kPlayDay = {
    "PlayDay0",  "PlayDay1",  "PlayDay2",  "PlayDay3",  "PlayDay4",  "PlayDay5",  "PlayDay6",
    "PlayDay7",  "PlayDay8",  "PlayDay9",  "PlayDay10", "PlayDay11", "PlayDay12", "PlayDay13",
    "PlayDay14", "PlayDay15", "PlayDay16", "PlayDay17", "PlayDay18", "PlayDay19", "PlayDay20",
    "PlayDay21", "PlayDay22", "PlayDay23", "PlayDay24", "PlayDay25", "PlayDay26", "PlayDay27",
    "PlayDay28", "PlayDay29", "PlayDay30", "PlayDay31", "PlayDay32", "PlayDay33", "PlayDay34",
    "PlayDay35", "PlayDay36", "PlayDay37", "PlayDay38", "PlayDay39", "PlayDay40", "PlayDay41"};

constexpr const char* kMonths[12] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                     "MAY",       "JUNE",     "JULY",     "AUGUST",
                                     "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};

int MonthStartOf(int day) {
    const UtcDate::Civil c = UtcDate::ToCivil(day);
    return UtcDate::FromCivil(c.year, c.month, 1);
}

}  // namespace

void DailyCalendar::Reflect(Reflector& r) {
    r.Field("panel", panel, {.required = true});
    r.Field("title", title);
    r.Field("days", days);
    r.Field("labels", labels);
    r.Field("startButtons", startButtons);
    r.Field("tapToPlay", tapToPlay);
    r.Method("Toggle", [this] { Toggle(); });
    r.Method("PreviousMonth", [this] { PreviousMonth(); });
    r.Method("NextMonth", [this] { NextMonth(); });
    // One callable per cell, as a callable here takes no argument. `cell` is captured by value, so
    // PlayDay7 keeps 7 when the loop moves on.
    for (int cell = 0; cell < kCells; ++cell)
        r.Method(kPlayDay[cell], [this, cell] { PlayDay(cell); });
}

void DailyCalendar::Update() {
    Node* buttons = startButtons.Get();
    // The overlay counts as gone when its reference gives null, not when it is merely inactive.
    if (buttons == nullptr || !buttons->ActiveSelf() || tapToPlay.Get() != nullptr) return;
    if (!GetEngine().GetInput().ButtonHeld()) buttons->SetActive(false);
}

void DailyCalendar::Toggle() {
    Node* node = panel.Get();
    if (node == nullptr) return;
    if (node->ActiveSelf()) {
        node->SetActive(false);
        return;
    }
    node->SetActive(true);
    Show(MonthStartOf(GetEngine().GetClock().Today()));
}

void DailyCalendar::PreviousMonth() {
    // The day before the first lies in the previous month, whatever its length; 1 January steps
    // back to 31 December, then to 1 December.
    Show(MonthStartOf(month_ - 1));
}

void DailyCalendar::NextMonth() {
    // The first day plus the month's length is the next month's first: 1 January + 31 is 1
    // February.
    const int next = MonthStartOf(month_ + UtcDate::DaysInMonth(UtcDate::ToCivil(month_).year,
                                                                UtcDate::ToCivil(month_).month));
    // No month after today's: its days cannot be played yet.
    if (next > GetEngine().GetClock().Today()) return;
    Show(next);
}

std::optional<int> DailyCalendar::DayOf(int cell) const {
    if (cell < 0 || cell >= kCells) return std::nullopt;
    const UtcDate::Civil c = UtcDate::ToCivil(month_);
    // Cell 0 is the start of the week holding the first. If Weekday gives 2, cells 0 and 1 fall
    // before the month, cell 2 is the first, and a 31-day month ends at cell 32.
    const int day = month_ - UtcDate::Weekday(month_) + cell;
    if (day < month_ || day >= month_ + UtcDate::DaysInMonth(c.year, c.month)) return std::nullopt;
    return day;
}

bool DailyCalendar::Playable(int day) {
    Engine& engine = GetEngine();
    return day <= engine.GetClock().Today() &&
           engine.GetBuildList().daily.count(UtcDate::Format(day)) > 0;
}

void DailyCalendar::PlayDay(int cell) {
    const std::optional<int> day = DayOf(cell);
    if (!day || !Playable(*day)) return;
    DailyLevel::Open(GetEngine(), *day);
}

void DailyCalendar::Show(int monthStart) {
    month_ = monthStart;
    const UtcDate::Civil c = UtcDate::ToCivil(month_);
    if (Text* label = title.Get())
        label->text = std::string(kMonths[c.month - 1]) + " " + std::to_string(c.year);
    const int today = GetEngine().GetClock().Today();
    // Read once per Show, so the marks stay as they were until the next opening or page turn.
    const DailyStreak record(GetEngine().GetStore());
    for (int cell = 0; cell < kCells; ++cell) {
        Button* button = cell < static_cast<int>(days.size()) ? days[cell].Get() : nullptr;
        Text* label = cell < static_cast<int>(labels.size()) ? labels[cell].Get() : nullptr;
        const std::optional<int> day = DayOf(cell);
        if (button == nullptr) continue;
        // Set both ways, since a cell hidden for one month may hold a day in the next.
        button->GetNode().SetActive(day.has_value());
        if (!day) continue;
        const bool playable = Playable(*day);
        button->interactable = playable;
        const bool passed = record.Passed(*day);
        // The order decides: passed wins over today, and today over playable. The colour strings
        // must parse, as the result is dereferenced unchecked.
        if (Image* image = button->GetNode().GetComponent<Image>())
            image->color = *Text::ParseColor(passed          ? kPassed
                                             : *day == today ? kToday
                                             : playable      ? kOpen
                                                             : kClosed);
        if (label != nullptr) {
            label->text = std::to_string(UtcDate::ToCivil(*day).day);
            label->color = *Text::ParseColor(passed || !playable ? "#ffffff" : "#35506e");
        }
    }
}

}  // namespace boxpack
