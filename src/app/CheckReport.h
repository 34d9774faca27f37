#pragma once

#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace boxpack {

namespace bot {
class LevelCheck;
struct LevelScene;
}  // namespace bot

// The designer's page of `boxpack check --report DIR`: DIR/index.html (every layer's verdict
// and measures, the difficulty chart, and per layer a picture of its start with the plan's
// placements numbered over it), DIR/difficulty.svg and DIR/level<N>-layer<M>.png. Every file
// refers to the others by relative name, so the page opens from the disk with no server.
class CheckReport {
public:
    // A layer's start as the player sees it, and where each planned box's top lies on it
    // (pixels, origin top-left; one point per placement of the plan, in order).
    struct Picture {
        std::string file;  // relative to the report's directory
        int width = 0;
        int height = 0;
        std::vector<Vec2> numbers;
    };

    // Renders the pictures offscreen (a hidden window: a display is needed, as for the picture
    // tests) and writes every file. False with the reason when a file cannot be written or the
    // pictures cannot be rendered.
    static bool Write(const std::string& dir, bot::LevelCheck& check, std::string* error);

    // Where the plan's numbers stand on a picture of `size` pixels: each badge of `radius`
    // over its point of `anchors` (in the plan's order) unless it would cover an earlier badge,
    // as over boxes stacked on one another; then at the nearest free spot round its point,
    // above it first (the page joins the two with a leader). Every spot lies inside the picture.
    static std::vector<Vec2> NumberSpots(const std::vector<Vec2>& anchors, float radius, Vec2 size);

    // The difficulty curve: per level the share of random plays that pass, with its interval.
    static std::string Chart(const std::vector<bot::LevelScene>& levels);
    // The page, given the pictures in the order of the checked layers (level by level).
    static std::string Page(const std::vector<bot::LevelScene>& levels,
                            const std::vector<Picture>& pictures);
};

}  // namespace boxpack
