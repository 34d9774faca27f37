#pragma once

#include <vector>

namespace boxpack {

// Chooses how many pixels a frame draws, so that the frames keep the display's pace on a slow
// device. Three parts: a cap on the drawing surface by pixel count (a phone's device pixel
// ratio of 3 asks for nine times the pixels of 1, with no more power to draw them); a scale for
// the 3D scene, which steps down when frames run long and back up when there is room, while
// the text and the widgets are drawn at the surface's full resolution; and, only when the
// scene is at its least and the frames still run long, the surface itself in steps, never
// below one pixel per CSS pixel (what a device of ratio 1 shows its text at).
//
// The runner feeds it each frame's time since the one before (what the player sees) and the
// page's own work in the frame before (the game, the engine, the renderer's calls and whatever
// else the frame did); it judges them a window at a time by their medians, so a lone slow frame
// (a scene load, a collection) moves nothing. Frames run long for two reasons: the drawing
// (the GPU's work and the compositing, which grow with the pixels) or the page's own work,
// which no resolution shortens. So a long window asks how much of it the drawing took (the time
// between frames less the work), and how much the drawing may take (the budget less the work,
// but at least `leastDrawingShare` of the budget): within that it holds (a start's frames, long
// with the sounds and textures made one a frame); past it, it steps at once to the level that
// draws few enough pixels for that share, rather than one level a window (which, frames after
// a start being long for many reasons, stepped several times in the first seconds).
// Hysteresis: a window must be clearly long (over the budget by `longFactor`) to step down,
// and the frames must have had room (within `roomFactor` of the budget) for `firstRetrySeconds`
// to step up again, one level at a time; each time the step up proves too much at once (it
// goes back to the level it left), the wait before the next try doubles, up to `lastRetrySeconds`,
// so a device that can just hold a level stays there rather than flickering between two.
// Deterministic: the same frame times give the same scales.
class ResolutionGovernor {
public:
    struct Options {
        // The surface's pixels at most (width × height).
        double maxPixels = 1'500'000.0;
        // The display's pace: the time between frames when there is room, ms.
        double budgetMilliseconds = 1000.0 / 60.0;
        int window = 20;  // frames judged together
        double longFactor = 1.25;
        // The share of the budget the drawing may take however long the page's own work: a
        // page whose work alone fills the frames still draws fewer pixels when the drawing
        // takes more than this, and holds when it takes less.
        double leastDrawingShare = 0.5;
        double roomFactor = 1.1;
        double firstRetrySeconds = 2.0;
        double lastRetrySeconds = 32.0;
        // A time between frames above this is a pause (a hidden page, a stall), not a frame:
        // it starts the window anew. A second, so that the frames of a device that draws only
        // a few a second (the very one that needs fewer pixels) are still judged.
        double pauseMilliseconds = 1000.0;
    };

    // The levels, from the full resolution down, each about a third fewer pixels than the one
    // before: the scene's scale first, then the surface's, both shares of a side.
    struct Step {
        float surface;
        float scene;
    };
    static constexpr Step kSteps[] = {{1.0f, 1.0f}, {1.0f, 0.85f}, {1.0f, 0.7f},
                                      {1.0f, 0.6f}, {1.0f, 0.5f},  {0.85f, 0.5f},
                                      {0.7f, 0.5f}, {0.6f, 0.5f},  {0.5f, 0.5f}};
    static constexpr int kLevels = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);

    struct Size {
        int width = 1;
        int height = 1;
        bool operator==(const Size&) const = default;
    };

    ResolutionGovernor() : ResolutionGovernor(Options{}) {}
    explicit ResolutionGovernor(Options options);

    // The surface for an element of `cssWidth` × `cssHeight` at `pixelRatio` device pixels
    // each: that many pixels, rounded, unless they pass `maxPixels`; then the same shape
    // scaled down to fit; then times `scale` along each side, but not below one pixel per CSS
    // pixel (nor above the cap). At least 1 × 1; a ratio or size that is not positive counts
    // as 1 and 0.
    static Size SurfaceSize(double cssWidth, double cssHeight, double pixelRatio, double maxPixels,
                            double scale = 1.0);

    // The element drawn into: its CSS size and device pixel ratio (checked every frame; a
    // change keeps the level, or the least level that still changes something there).
    void SetDisplay(double cssWidth, double cssHeight, double pixelRatio);
    // The surface to draw at now.
    Size Surface() const { return SurfaceAt(level_); }

    // One frame's time since the one before and the page's work in the frame before, ms. True
    // when the level changed.
    bool AddFrame(double milliseconds, double workMilliseconds = 0.0);
    // Forgets the frames of the window being judged (after a pause the runner knows of).
    void Interrupt() {
        window_.clear();
        work_.clear();
    }

    float SceneScale() const { return kSteps[level_].scene; }
    int Level() const { return level_; }
    // The wait before the next step up, seconds.
    double RetrySeconds() const { return retrySeconds_; }
    const Options& GetOptions() const { return options_; }

private:
    void Judge();
    Size SurfaceAt(int level) const;
    // The lowest level that draws fewer pixels than the one above it on this display.
    int LeastLevel() const;
    // The pixels `level` draws of the 3D scene, as a share of level 0's.
    double PixelShare(int level) const;

    double cssWidth_ = 0.0, cssHeight_ = 0.0, pixelRatio_ = 1.0;

    Options options_;
    std::vector<double> window_;
    std::vector<double> work_;
    int level_ = 0;
    double roomSeconds_ = 0.0;  // time with room since the last change
    double retrySeconds_ = 0.0;
    bool rose_ = false;  // the last change was a step up not yet proven
};

}  // namespace boxpack
