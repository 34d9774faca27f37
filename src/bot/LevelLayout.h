#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bot/Board.h"

namespace boxpack::bot {

// A level of one container layer as the generator makes it: a floor with obstacles, a height
// limit and a conveyor of stacks, each of one box template. It writes itself as a level scene on
// the designer's templates, and models the board the check will read from that scene.
struct LevelLayout {
    // A box template a stack may hold: the file, its footprint and whether it is a slab (half a
    // unit high) rather than a box (one unit).
    struct Kind {
        const char* name;  // "1x2", "Slab 2x2": the stack's node is "Stack <name>"
        const char* file;  // in the templates folder
        int sizeX;
        int sizeY;
        bool slab;
    };
    static const std::vector<Kind>& Kinds();

    struct Stack {
        int kind = 0;  // into Kinds()
        int count = 1;
    };

    int sizeX = 3;
    int sizeY = 2;
    int height = 1;                              // the layer's height limit in boxes (1 to 3)
    std::vector<std::pair<int, int>> obstacles;  // cells (x, y) of the floor
    std::vector<Stack> stacks;                   // left to right on the conveyor (1 to 3)

    // The board the check reads from the written scene at its start.
    Board Model() const;
    // The level scene: `name` shown, templates named through `templates` (the path from the
    // scene's folder to the templates folder, ending in '/'). The same layout gives the same
    // bytes.
    std::string SceneJson(const std::string& name, const std::string& templates) const;
    int Boxes() const;

    // A key of a board's layout as a player meets it at the start: the floor with its taken
    // cells, the limit and the conveyor's kinds of box with their counts (in any order), the
    // same for a layout and its mirror images and quarter turns (footprints turned with the
    // floor). Equal keys: the same puzzle.
    static uint64_t CanonicalKey(const Board& board);
};

}  // namespace boxpack::bot
