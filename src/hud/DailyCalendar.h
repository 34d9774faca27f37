#pragma once

#include <optional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Button;
class Image;
class Text;

// The start screen's DAILY and CALENDAR buttons (`startButtons`, beside the tap-to-play
// overlay), which stay while the overlay does and until the press that ended it is released (a
// button fires on release), and the calendar of daily levels behind CALENDAR: a month of days in
// weeks from Monday (`kCells` cells), each marked passed, not passed or not playable (a day after
// today, or one the build has no level for), today's in yellow until passed. Toggle shows and hides
// `panel`; PreviousMonth and NextMonth page through the months (none after today's); PlayDay<N>
// plays the day of cell N when it is playable (DailyLevel::Open). It reads the daily record
// (DailyStreak) and writes nothing.
class DailyCalendar final : public Component {
public:
    static constexpr int kCells = 42;  // six weeks

    Ref<Node> panel;                // inactive until opened
    Ref<Node> startButtons;         // unset: none
    Ref<Node> tapToPlay;            // the start screen's overlay (TapToPlayTrigger)
    Ref<Text> title;                // "JANUARY 2027"
    std::vector<Ref<Button>> days;  // the cells, by week and weekday; each with an Image and,
    std::vector<Ref<Text>> labels;  // as its child, the day's number

    void Reflect(Reflector& r) override;
    // Hides the start buttons once the overlay is gone and no press is held.
    void Update() override;

    void Toggle();
    void PreviousMonth();
    void NextMonth();
    // Plays the day shown in cell `cell` when it is playable; nothing otherwise.
    void PlayDay(int cell);

    // The day shown in cell `cell`, when it is a day of the month shown; nothing otherwise.
    std::optional<int> DayOf(int cell) const;
    // Whether the day can be played from the calendar: not after today, and in the build.
    bool Playable(int day);
    // The first day of the month shown (UtcDate day number).
    int MonthShown() const { return month_; }

    // Cell colours: passed, today's (not passed yet), not passed, not playable.
    static constexpr const char* kPassed = "#5cb85c";
    static constexpr const char* kToday = "#ffd24a";
    static constexpr const char* kOpen = "#f0f0f0";
    static constexpr const char* kClosed = "#6b7785";

private:
    void Show(int monthStart);

    int month_ = 0;
};

}  // namespace boxpack
