#pragma once

#include "bot/LevelCheck.h"

namespace boxpack::bot {

// The one place a layer's difficulty is measured for the level generator and its curve (the
// check's chart shows the stronger DifficultyModel score beside it): from 0
// (every random play passes) to 1 (none of them does). Today it maps the share of random plays
// that pass, r, to -log10(r) / 3, clamped to [0, 1]: 100 % → 0, 10 % → 0.33, 1 % → 0.67, 0.1 %
// and below → 1, so that the hard end, where the shares crowd near 0, stays spread out. A
// stronger model of players replaces the body of Score; its callers keep the scale 0 to 1.
class RandomDifficulty {
public:
    // The difficulty of a layer whose random plays passed as `random` says.
    static double Score(const PassShare& random);
    // The same from a count of passes, as the generator measures its candidates.
    static double Score(int passed, int trials) { return Score(PassShare{passed, trials}); }
};

}  // namespace boxpack::bot
