#include "platform/render/ResolutionGovernor.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace boxpack {

ResolutionGovernor::ResolutionGovernor(Options options)
    : options_(options), retrySeconds_(options.firstRetrySeconds) {
    options_.window = std::max(1, options_.window);
    window_.reserve(static_cast<size_t>(options_.window));
    work_.reserve(static_cast<size_t>(options_.window));
}

ResolutionGovernor::Size ResolutionGovernor::SurfaceSize(double cssWidth, double cssHeight,
                                                         double pixelRatio, double maxPixels,
                                                         double scale) {
    const auto positive = [](double v, double fallback) {
        return std::isfinite(v) && v > 0.0 ? v : fallback;
    };
    const double ratio = positive(pixelRatio, 1.0);
    const double cssW = positive(cssWidth, 0.0), cssH = positive(cssHeight, 0.0);
    double w = cssW * ratio, h = cssH * ratio;
    bool capped = false;
    if (std::isfinite(maxPixels) && maxPixels >= 1.0 && w * h > maxPixels) {
        const double shrink = std::sqrt(maxPixels / (w * h));
        w *= shrink;
        h *= shrink;
        capped = true;
    }
    scale = std::clamp(positive(scale, 1.0), 0.0, 1.0);
    if (scale < 1.0 && w > cssW) {
        // No fewer pixels than CSS pixels.
        const double least = std::min(1.0, cssW / w);
        scale = std::max(scale, least);
        w *= scale;
        h *= scale;
    }
    // Rounding must not take a capped surface back over the cap.
    const auto round = [&](double v) {
        return std::max(1, static_cast<int>(capped ? std::floor(v) : std::lround(v)));
    };
    return {round(w), round(h)};
}

void ResolutionGovernor::SetDisplay(double cssWidth, double cssHeight, double pixelRatio) {
    if (cssWidth == cssWidth_ && cssHeight == cssHeight_ && pixelRatio == pixelRatio_) return;
    cssWidth_ = cssWidth;
    cssHeight_ = cssHeight;
    pixelRatio_ = pixelRatio;
    level_ = std::min(level_, LeastLevel());
}

ResolutionGovernor::Size ResolutionGovernor::SurfaceAt(int level) const {
    return SurfaceSize(cssWidth_, cssHeight_, pixelRatio_, options_.maxPixels,
                       kSteps[level].surface);
}

double ResolutionGovernor::PixelShare(int level) const {
    const Size full = SurfaceAt(0), at = SurfaceAt(level);
    const double scene = kSteps[level].scene;
    return static_cast<double>(at.width) * at.height * scene * scene /
           (static_cast<double>(full.width) * full.height);
}

int ResolutionGovernor::LeastLevel() const {
    int least = 0;
    for (int level = 1; level < kLevels; ++level)
        if (kSteps[level].scene != kSteps[level - 1].scene ||
            !(SurfaceAt(level) == SurfaceAt(level - 1)))
            least = level;
    return least;
}

bool ResolutionGovernor::AddFrame(double milliseconds, double workMilliseconds) {
    if (!std::isfinite(milliseconds) || milliseconds <= 0.0 ||
        milliseconds > options_.pauseMilliseconds) {
        Interrupt();
        return false;
    }
    window_.push_back(milliseconds);
    work_.push_back(std::isfinite(workMilliseconds) && workMilliseconds > 0.0 ? workMilliseconds
                                                                              : 0.0);
    if (static_cast<int>(window_.size()) < options_.window) return false;
    const int before = level_;
    Judge();
    Interrupt();
    return level_ != before;
}

namespace {

// The median of `values` (the upper one of an even count); reorders them.
double Median(std::vector<double>& values) {
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

void ResolutionGovernor::Judge() {
    const double seconds = std::accumulate(window_.begin(), window_.end(), 0.0) / 1000.0;
    const double median = Median(window_);
    const double work = std::min(Median(work_), median);
    const double budget = options_.budgetMilliseconds;

    if (median > budget * options_.longFactor) {
        const int least = LeastLevel();
        if (level_ >= least) return;
        // What the drawing took and may take: the rest of the frame is the page's own work,
        // which fewer pixels do not shorten. The drawing may take what the work leaves of the
        // budget, and a share of it however long the work; within that, hold.
        const double drawing = median - work;
        const double allowed = std::max(budget - work, budget * options_.leastDrawingShare);
        if (drawing <= allowed) {
            roomSeconds_ = 0.0;
            return;
        }
        // A step up that proves too much goes back to the level it left, which had room;
        // otherwise the step goes as far as the drawing's share asks, assuming it takes time
        // in proportion to the pixels.
        int next = level_ + 1;
        if (!rose_) {
            const double share = PixelShare(level_) * allowed / drawing;
            while (next < least && PixelShare(next) > share) ++next;
        }
        // A step up that is too much at once waits twice as long before it is tried again.
        retrySeconds_ = rose_ ? std::min(retrySeconds_ * 2.0, options_.lastRetrySeconds)
                              : options_.firstRetrySeconds;
        level_ = next;
        rose_ = false;
        roomSeconds_ = 0.0;
        return;
    }
    if (median > options_.budgetMilliseconds * options_.roomFactor) {
        // Neither long nor with room: hold, and count the room afresh.
        roomSeconds_ = 0.0;
        return;
    }
    roomSeconds_ += seconds;
    if (rose_) {
        // The level held for as long as its wait: proven, and the next step up waits the least.
        if (roomSeconds_ < retrySeconds_) return;
        rose_ = false;
        retrySeconds_ = options_.firstRetrySeconds;
        roomSeconds_ = 0.0;
        return;
    }
    if (level_ > 0 && roomSeconds_ >= retrySeconds_) {
        --level_;
        rose_ = true;
        roomSeconds_ = 0.0;
    }
}

}  // namespace boxpack
