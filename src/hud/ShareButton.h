#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Text;

// The success screen's SHARE button, pressable (and drawn at full strength) once the coin flight
// has filled the stars it shares: its press (Share, bound in the level data) hands the
// result's text to the system's share sheet or clipboard (Engine::GetShareSheet) and, once the
// text is on the clipboard, shows `note` ("Copied") for `noteSeconds`. A share the player
// cancels says nothing. Each outcome is reported as a design event. Nothing here changes a
// cell, a count or a move.
class ShareButton final : public Component {
public:
    // The line under the button that says what became of the text; inactive until then.
    Ref<Text> note;
    float noteSeconds = 2.0f;
    // What an ending shares in place of its own line when set; empty shares the pass as it
    // stands (ShareText::ForPass, or ShareText::ForDaily for a daily level).
    std::string result;

    void Reflect(Reflector& r) override;
    void Update() override;
    // The button's press.
    void Share();
    // The text a press shares now: `result` when set, else the level's number (a daily level's
    // date and the streak), the moves used of the budget and the stars earned.
    std::string TextToShare() const;

private:
    void HideNote();
    // The level's number as LevelManager read it at scene start, else the stored "Level".
    int LevelNumber() const;

    // A share handed on whose outcome has not been heard.
    bool waiting_ = false;
};

}  // namespace boxpack
