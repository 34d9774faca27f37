#include "flow/FPSDisplay.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/core/Engine.h"
#include "platform/ui/Text.h"

namespace boxpack {

namespace {

// Rounds to the nearest integer, a value halfway between two going to the even one; nullopt
// when the value has no integer to show (infinite, not a number, or beyond 32 bits).
std::optional<int> RoundHalfToEven(float value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double v = value;
    double whole = std::floor(v);
    const double fraction = v - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    if (whole < -2147483648.0 || whole > 2147483647.0) return std::nullopt;
    return static_cast<int>(whole);
}

}  // namespace

std::string FPSDisplay::Validate() const {
    if (GetNode().GetComponent<Text>() == nullptr) return "needs a Text on its node to write into";
    return {};
}

void FPSDisplay::Awake() {
    fpsText_ = GetNode().GetComponent<Text>();
    frameDeltaTimeArray_.fill(0.0f);
}

void FPSDisplay::Update() {
    frameDeltaTimeArray_[static_cast<size_t>(lastFrameIndex_)] =
        GetEngine().GetClock().UnscaledDeltaTime();
    lastFrameIndex_ = (lastFrameIndex_ + 1) % kWindow;
    Text* label = fpsText_.Get();
    if (label == nullptr) return;
    // A window of zero frame times (a frozen clock) has no rate: "--" rather than a number.
    const std::optional<int> fps = RoundHalfToEven(CalculateFPS());
    label->text = "FPS\n" + (fps ? GetColorfulText(*fps) : std::string("--"));
}

float FPSDisplay::CalculateFPS() const {
    float total = 0.0f;
    for (float frameTime : frameDeltaTimeArray_) total += frameTime;
    if (total <= 0.0f) return std::numeric_limits<float>::infinity();
    return static_cast<float>(kWindow) / total;
}

std::string FPSDisplay::GetColorfulText(int _fps) {
    const char* tag = _fps < 30 ? "<color=red>" : _fps < 50 ? "<color=yellow>" : "<color=green>";
    return tag + std::to_string(_fps) + "</color>";
}

}  // namespace boxpack
