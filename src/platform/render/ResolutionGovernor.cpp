#include "platform/render/ResolutionGovernor.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace boxpack {

ResolutionGovernor::ResolutionGovernor(Options options)
    : options_(options), retrySeconds_(options.firstRetrySeconds) {
    options_.window = std::max(1, options_.window);
    window_.reserve(static_cast<size_t>(options_.window));
}

ResolutionGovernor::Size ResolutionGovernor::SurfaceSize(double cssWidth, double cssHeight,
                                                         double pixelRatio, double maxPixels) {
    const auto finite = [](double v, double fallback) {
        return std::isfinite(v) && v > 0.0 ? v : fallback;
    };
    const double ratio = finite(pixelRatio, 1.0);
    double w = finite(cssWidth, 0.0) * ratio;
    double h = finite(cssHeight, 0.0) * ratio;
    if (std::isfinite(maxPixels) && maxPixels >= 1.0 && w * h > maxPixels) {
        const double shrink = std::sqrt(maxPixels / (w * h));
        w *= shrink;
        h *= shrink;
        // Rounding must not take it back over.
        return {std::max(1, static_cast<int>(std::floor(w))),
                std::max(1, static_cast<int>(std::floor(h)))};
    }
    return {std::max(1, static_cast<int>(std::lround(w))),
            std::max(1, static_cast<int>(std::lround(h)))};
}

bool ResolutionGovernor::AddFrame(double milliseconds) {
    if (!std::isfinite(milliseconds) || milliseconds <= 0.0 ||
        milliseconds > options_.pauseMilliseconds) {
        window_.clear();
        return false;
    }
    window_.push_back(milliseconds);
    if (static_cast<int>(window_.size()) < options_.window) return false;
    const int before = level_;
    Judge();
    window_.clear();
    return level_ != before;
}

void ResolutionGovernor::Judge() {
    const double seconds = std::accumulate(window_.begin(), window_.end(), 0.0) / 1000.0;
    const auto middle = window_.begin() + static_cast<long>(window_.size() / 2);
    std::nth_element(window_.begin(), middle, window_.end());
    const double median = *middle;

    if (median > options_.budgetMilliseconds * options_.longFactor) {
        if (level_ + 1 >= kLevels) return;
        // A step up that is too much at once waits twice as long before it is tried again.
        retrySeconds_ = rose_ ? std::min(retrySeconds_ * 2.0, options_.lastRetrySeconds)
                              : options_.firstRetrySeconds;
        ++level_;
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
