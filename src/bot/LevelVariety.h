#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bot/Board.h"

namespace boxpack::bot {

// What a build's layers are made of, for the designer: how varied they are (distinct layouts,
// floors, boxes, elements per level, repeats) and where each element first comes in and how
// often it is met after that. `boxpack check` prints it and its report shows it.
class LevelVariety {
public:
    // One layer at its start, as a player meets it.
    struct Layer {
        int sizeX = 0;  // the floor's cells
        int sizeY = 0;
        int limit = 1;      // the height limit in boxes over the floor
        int obstacles = 0;  // floor cells taken at the start
        int stacks = 0;
        int boxes = 0;
        std::vector<std::string>
            kinds;         // "box 1x2", "slab 2x2": each stack's, footprint small side first
        uint64_t key = 0;  // LevelLayout::CanonicalKey: equal, the same puzzle

        // The elements the layer uses: its kinds of box, and "obstacles", "boxes stacked two
        // high" (a limit of 2), "towers three high" (3 or more), "three stacks" (or more).
        std::vector<std::string> Elements() const;
        // "4x3, limit 2, 1 obstacle, 2 stacks of 7: box 1x2, box 2x2".
        std::string Describe() const;
    };

    static Layer Of(const Board& board);

    struct Introduction {
        std::string element;
        int first = 0;  // the level it first appears at
        int after = 0;  // the levels after that which have it
    };
    struct Summary {
        int layers = 0;
        int distinct = 0;  // distinct layouts
        // Each layer whose layout an earlier one has: its level and the earlier one's.
        std::vector<std::pair<int, int>> repeats;
        std::map<std::string, int> floors;    // "4x3" (either way round: small side first)
        std::map<int, int> elementsPerLevel;  // elements used → layers
        int fewestBoxes = 0;
        int mostBoxes = 0;
        std::vector<Introduction> introductions;  // by the level they first appear at
    };

    // The summary of the layers, each with its level number, in the order they are played.
    static Summary Summarize(const std::vector<std::pair<int, Layer>>& layers);
    // The summary as the check prints it: "variety: …" and "elements: …".
    static std::vector<std::string> Lines(const Summary& summary);
};

}  // namespace boxpack::bot
