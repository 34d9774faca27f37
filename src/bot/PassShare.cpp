/*
 * Works out a pass rate and the two ends of its interval from the counts alone.
 */
#include "bot/PassShare.h"

#include <algorithm>
#include <cmath>

namespace boxpack::bot {
namespace {

// The normal quantile of a two-sided 95 % interval.
constexpr double kZ = 1.959964;

}  // namespace

double PassShare::Rate() const {
    return trials > 0 ? static_cast<double>(passed) / trials : 0.0;
}

double PassShare::Low() const {
    // Without passes the formula's two terms cancel to exactly 0, so it is skipped. 5 of 10 gives
    // about 0.24 here and 0.76 in High.
    if (trials <= 0 || passed <= 0) return 0.0;
    const double n = trials, p = Rate(), z2 = kZ * kZ;
    const double centre = p + z2 / (2 * n);
    const double spread = kZ * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    return std::max(0.0, (centre - spread) / (1 + z2 / n));
}

double PassShare::High() const {
    // Without trials the interval is all of 0 to 1.
    if (trials <= 0 || passed >= trials) return 1.0;
    const double n = trials, p = Rate(), z2 = kZ * kZ;
    const double centre = p + z2 / (2 * n);
    const double spread = kZ * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    return std::min(1.0, (centre + spread) / (1 + z2 / n));
}

}  // namespace boxpack::bot
