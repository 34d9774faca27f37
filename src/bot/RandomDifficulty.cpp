#include "bot/RandomDifficulty.h"

#include <algorithm>
#include <cmath>

namespace boxpack::bot {

double RandomDifficulty::Score(const PassShare& random) {
    if (random.trials <= 0) return 1.0;
    // No pass at all reads as the rarest share the plays could have seen.
    const double share = std::max(random.Rate(), 0.5 / random.trials);
    return std::clamp(-std::log10(share) / 3.0, 0.0, 1.0);
}

}  // namespace boxpack::bot
