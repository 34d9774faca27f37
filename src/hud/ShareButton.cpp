/*
 * Turns a finished level into a line of text, hands it to the share sheet and reports what became
 * of it. Share starts the hand-over and sets waiting_; Update then asks the sheet on each frame
 * until there is an outcome, so the event and the note come from Update and not from the press.
 * Update also keeps the button dim and unpressable until the HUD says its coin flight is over,
 * because the star count in the text can still grow before that.
 */
#include "hud/ShareButton.h"

#include "flow/DailyLevel.h"
#include "flow/DailyStreak.h"
#include "flow/LevelManager.h"
#include "flow/StoredKeys.h"
#include "hud/ShareText.h"
#include "hud/UIManager.h"
#include "placement/HolderController.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/core/UtcDate.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/Text.h"

namespace boxpack {

namespace {

// The button's strength while the stars still fill.
constexpr float kWaitingAlpha = 0.45f;

}  // namespace

void ShareButton::Reflect(Reflector& r) {
    r.Field("note", note);
    r.Field("noteSeconds", noteSeconds, {.min = 0.0});
    r.Field("result", result);
    r.Method("Share", [this] { Share(); });
    r.Method("HideNote", [this] { HideNote(); });
}

int ShareButton::LevelNumber() const {
    const LevelManager* levels = LevelManager::instance.Get();
    return levels != nullptr ? levels->Level()
                             : GetEngine().GetStore().GetInt(kLevelKey, kLevelDefault);
}

std::string ShareButton::TextToShare() const {
    if (!result.empty()) return result;
    const int level = LevelNumber();
    int used = 0;
    int budget = 0;
    // Without a started controller the text reads 0 of 0 moves. Otherwise moveCount is taken as
    // what is left of the budget: a budget of 9 with 2 left gives 7 used.
    if (const HolderController* holder = GetScene().FindComponent<HolderController>();
        holder != nullptr && holder->Started()) {
        budget = holder->MoveBudget();
        used = budget - holder->moveCount;
    }
    const UIManager* hud = UIManager::instance.Get();
    const int stars = hud != nullptr ? hud->StarsEarned() : 0;
    // A daily level shares its date and the streak the pass left, not a level number.
    if (const std::optional<int> day = DailyLevel::DayOf(GetEngine())) {
        // The streak is asked for as of the clock's day, while the date in the text is the level's
        // own day.
        const int today = GetEngine().GetClock().Today();
        return ShareText::ForDaily(UtcDate::Format(*day), used, budget, stars,
                                   DailyStreak(GetEngine().GetStore()).Current(today));
    }
    return ShareText::ForPass(level, used, budget, stars);
}

void ShareButton::Share() {
    waiting_ = true;
    GetEngine().GetShareSheet().Share(TextToShare());
}

void ShareButton::Update() {
    const UIManager* hud = UIManager::instance.Get();
    // Without a HUD there is no flight to wait for, so the button is ready at once.
    const bool ready = hud == nullptr || hud->CoinFlightOver();
    if (Button* button = GetNode().GetComponent<Button>()) button->interactable = ready;
    if (Image* image = GetNode().GetComponent<Image>())
        image->color.a = ready ? 1.0f : kWaitingAlpha;
    if (!waiting_) return;
    const ShareSheet::Outcome outcome = GetEngine().GetShareSheet().TakeOutcome();
    // None leaves waiting_ set, so the next frame asks again.
    if (outcome == ShareSheet::Outcome::None) return;
    waiting_ = false;
    // An outcome that leaves this empty, as Shared and Cancelled do, is reported as an event but
    // shows no note.
    const char* said = "";
    const char* name = "";
    switch (outcome) {
        case ShareSheet::Outcome::Shared:
            name = "Shared";
            break;
        case ShareSheet::Outcome::Copied:
            name = "Copied", said = "Copied";
            break;
        case ShareSheet::Outcome::Cancelled:
            name = "Cancelled";
            break;
        default:
            name = "Failed", said = "Could not copy";
            break;
    }
    // A copy on level 5 is reported as Share_Level5_Copied.
    const int level = LevelNumber();
    GetEngine().GetAnalytics().DesignEvent("Share_Level" + std::to_string(level) + "_" + name,
                                           0.0f);
    Text* label = note.Get();
    if (label == nullptr || *said == '\0') return;
    label->text = said;
    label->GetNode().SetActive(true);
    // A note still up from an earlier share has its hiding pending; that is dropped first, or it
    // would cut this note's time short.
    CancelInvoke("HideNote");
    Invoke("HideNote", noteSeconds);
}

void ShareButton::HideNote() {
    if (Text* label = note.Get()) label->GetNode().SetActive(false);
}

}  // namespace boxpack
