#pragma once

#include <vector>

namespace boxpack {

// Chooses how many pixels a frame draws, so that the frames keep the display's pace on a slow
// device. Two parts: a cap on the drawing surface by pixel count (a phone's device pixel ratio
// of 3 asks for nine times the pixels of 1, with no more power to draw them), and a scale for
// the 3D scene that steps down when frames run long and back up when there is room. The text
// and the widgets are drawn at the surface's full resolution whatever the scene's scale.
//
// The runner feeds it the time between frames (what the player sees); it judges them a window
// at a time by their median, so a lone slow frame (a scene load, a collection) moves nothing.
// Hysteresis: a window must be clearly long (over the budget by `longFactor`) to step down,
// and the frames must have had room (within `roomFactor` of the budget) for `firstRetrySeconds`
// to step up again; each time the step up proves too much at once, the wait before the next
// try doubles, up to `lastRetrySeconds`, so a device that can just hold a level stays there
// rather than flickering between two. Deterministic: the same frame times give the same
// scales.
class ResolutionGovernor {
public:
    struct Options {
        // The surface's pixels at most (width × height).
        double maxPixels = 1'500'000.0;
        // The display's pace: the time between frames when there is room, ms.
        double budgetMilliseconds = 1000.0 / 60.0;
        int window = 20;  // frames judged together
        double longFactor = 1.25;
        double roomFactor = 1.1;
        double firstRetrySeconds = 2.0;
        double lastRetrySeconds = 32.0;
        // A time between frames above this is a pause (a hidden page, a stall), not a frame:
        // it starts the window anew.
        double pauseMilliseconds = 250.0;
    };

    // The scene's scales, from the full resolution down: each a step of about a third fewer
    // pixels.
    static constexpr float kScales[] = {1.0f, 0.85f, 0.7f, 0.6f, 0.5f};
    static constexpr int kLevels = static_cast<int>(sizeof kScales / sizeof kScales[0]);

    struct Size {
        int width = 1;
        int height = 1;
    };

    ResolutionGovernor() : ResolutionGovernor(Options{}) {}
    explicit ResolutionGovernor(Options options);

    // The surface for an element of `cssWidth` × `cssHeight` at `pixelRatio` device pixels
    // each: that many pixels, rounded, unless they pass `maxPixels`; then the same shape
    // scaled down to fit. At least 1 × 1; a ratio or size that is not positive counts as 1 and
    // 0.
    static Size SurfaceSize(double cssWidth, double cssHeight, double pixelRatio, double maxPixels);
    Size SurfaceSize(double cssWidth, double cssHeight, double pixelRatio) const {
        return SurfaceSize(cssWidth, cssHeight, pixelRatio, options_.maxPixels);
    }

    // One frame's time since the one before, ms. True when the scene's scale changed.
    bool AddFrame(double milliseconds);
    // Forgets the frames of the window being judged (after a pause the runner knows of).
    void Interrupt() { window_.clear(); }

    float SceneScale() const { return kScales[level_]; }
    int Level() const { return level_; }
    // The wait before the next step up, seconds.
    double RetrySeconds() const { return retrySeconds_; }
    const Options& GetOptions() const { return options_; }

private:
    void Judge();

    Options options_;
    std::vector<double> window_;
    int level_ = 0;
    double roomSeconds_ = 0.0;  // time with room since the last change
    double retrySeconds_ = 0.0;
    bool rose_ = false;  // the last change was a step up not yet proven
};

}  // namespace boxpack
