#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bot/LevelCheck.h"

namespace boxpack::bot {

// The check's difficulty figures of every checked layer, one line each, as `boxpack check
// --scores FILE` writes them (scripts/check-levels keeps the shipped build's in
// tests/data/level-scores.tsv): a table for the tests of the build's curve, which would take a
// minute to measure all 300 levels again. Tab-separated, a header line first:
//   level  scene  layer  score  low  high  players  random  boxes  forced
// `scene` is the scene file's name, `layer` from 1, the shares from 0 to 1.
class LevelScores {
public:
    struct Row {
        int level = 0;
        std::string scene;
        int layer = 1;
        double score = 1.0;
        double low = 1.0;
        double high = 1.0;
        double players = 0.0;  // the noisy greedy population's pass share
        double random = 0.0;   // the random plays' pass share
        int boxes = 0;
        int forced = 0;
    };

    // The row of one checked layer of `level`.
    static Row Of(const LevelScene& level, const LayerCheck& check);
    // The file's text: the header and one line per row, the figures to four decimals.
    static std::string Format(const std::vector<Row>& rows);
    // The rows of a file's text; nothing, with the line and what is wrong there, on a line that
    // does not read.
    static std::optional<std::vector<Row>> Parse(const std::string& text, std::string* error);
};

}  // namespace boxpack::bot
