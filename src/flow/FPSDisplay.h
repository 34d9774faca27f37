#pragma once

#include <array>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Text;

// A diagnostic label: writes the average frame rate of the last 50 frames into the text label
// on its own node every frame, "FPS", a line feed and the rate in red (below 30), yellow (below
// 50) or green. Frame times are real (unscaled) seconds; slots not yet written count as 0 s. A
// window with no rate to show (every frame time 0) shows "FPS", a line feed and "--".
class FPSDisplay final : public Component {
public:
    // Frames the average is taken over.
    static constexpr int kWindow = 50;

    // The node must carry the text label.
    std::string Validate() const override;
    // Takes the label and clears the window.
    void Awake() override;
    void Update() override;

private:
    // The window's length divided by the sum of its frame times (infinite for a sum of 0).
    float CalculateFPS() const;
    // `_fps` in decimal inside a colour tag.
    static std::string GetColorfulText(int _fps);

    int lastFrameIndex_ = 0;
    std::array<float, kWindow> frameDeltaTimeArray_{};
    Ref<Text> fpsText_;
};

}  // namespace boxpack
