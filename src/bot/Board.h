#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace boxpack {
class GridArea;
class Scene;
class SliderObject;
}  // namespace boxpack

namespace boxpack::bot {

// A kind of box as a packer sees it: its footprint and how much it adds in height.
struct PieceShape {
    int sizeX = 0;
    int sizeY = 0;
    // From where the box rests to its top (what the height limit is checked against).
    float topHeight = 0.0f;
    // From where the box rests to where a box put on it rests.
    float surfaceRise = 0.0f;
};

// A grid boxes can be put on: the current layer's floor, or the top of a placed box.
struct Surface {
    Ref<GridArea> grid;  // the live grid; absent for a surface only the plan has made
    int sizeX = 0;
    int sizeY = 0;
    std::vector<uint8_t> taken;  // per cell, index x + y * sizeX
    float restY = 0.0f;          // world y at which a box put here rests

    bool Taken(int x, int y) const { return taken[static_cast<size_t>(x + y * sizeX)] != 0; }
};

// One conveyor stack: the box kind it shows and how many it still holds.
struct StackState {
    Ref<SliderObject> slot;
    int count = 0;
    PieceShape shape;
};

// A box put on a surface with its corner cell at (x, y).
struct Placement {
    int stack = 0;
    int surface = 0;
    int x = 0;
    int y = 0;
    bool operator==(const Placement&) const = default;
};

// The container and conveyor of a level scene, read from the live scene, and changed in
// place as a plan puts boxes. Surface 0 is the current layer's floor; the tops of placed boxes
// follow in the order they were placed, so a plan's surface numbers match a board read again
// after those placements were played.
class Board {
public:
    // Reads the level in `scene`; nothing, with the reason, when it lacks a part a level has.
    static std::optional<Board> Read(Scene& scene, std::string* error);

    std::vector<Surface> surfaces;
    std::vector<StackState> stacks;
    float limit = 0.0f;  // the current layer's height limit (world y)

    // Whether the stack's box fits free cells of the surface at (x, y), whatever its height.
    bool Fits(const Placement& p) const;
    // The world y of the top of the box of `p`.
    float TopOf(const Placement& p) const;
    // Whether `p` fits and its top stays within the limit (equality included).
    bool Allows(const Placement& p) const { return Fits(p) && TopOf(p) <= limit; }
    // Puts the box: its cells taken, its top a new surface, its stack one fewer.
    void Place(const Placement& p);
    // Boxes left on the conveyor.
    int BoxesLeft() const;
    // Equal for boards in the same state, whatever the order the boxes were put in.
    uint64_t Key() const;
    // Mixes the bits of `h` (the finaliser of MurmurHash3): the step of every board and layout
    // hash.
    static uint64_t Mix(uint64_t h);
    // Every placement that fits (above the limit or not), stack by stack, surface by surface,
    // row by row.
    std::vector<Placement> Fitting() const;
};

}  // namespace boxpack::bot
