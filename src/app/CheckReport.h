#pragma once

#include <string>
#include <vector>

#include "app/ObservedRates.h"
#include "platform/core/Math.h"

namespace boxpack {

namespace bot {
class LevelCheck;
struct LayerCheck;
struct LevelScene;
}  // namespace bot

// The designer's page of `boxpack check --report DIR`: DIR/index.html (every layer's verdict,
// layout and measures, the difficulty chart, the layers' variety and where each element comes in
// (bot::LevelVariety), and per layer a picture of its start with the plan's placements numbered
// over it), DIR/difficulty.svg and DIR/level<N>-layer<M>.png. Every file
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

    // The bot's score of a layer, the one figure set beside real players' pass rate (here and
    // by ObservedRates): its difficulty score (bot::DifficultyModel), 0 easy to 1 hard.
    static double LayerScore(const bot::LayerCheck& check);

    // Renders the pictures offscreen (a hidden window: a display is needed, as for the picture
    // tests) and writes every file. With `observed` (the levels as played from the collector's
    // database, ObservedRates::Match), also DIR/observed.svg and the page's section on real
    // players. False with the reason when a file cannot be written or the pictures cannot be
    // rendered.
    static bool Write(const std::string& dir, bot::LevelCheck& check, std::string* error,
                      const std::vector<ObservedRates::Point>* observed = nullptr);

    // Where the plan's numbers stand on a picture of `size` pixels: each badge of `radius`
    // over its point of `anchors` (in the plan's order) unless it would cover an earlier badge,
    // as over boxes stacked on one another; then at the nearest free spot round its point,
    // above it first (the page joins the two with a leader). Every spot lies inside the picture.
    static std::vector<Vec2> NumberSpots(const std::vector<Vec2>& anchors, float radius, Vec2 size);

    // The difficulty curve: per level the share of random plays that pass, with its interval.
    static std::string Chart(const std::vector<bot::LevelScene>& levels);
    // Real players beside the bot, each level as played that the check measured (in the order
    // given): the bot's score, the fit's prediction from it once there is a fit, and the players'
    // pass rate with its interval, on the difficulty chart's scale.
    static std::string ObservedChart(const std::vector<ObservedRates::Point>& points);
    // The page, given the pictures in the order of the checked layers (level by level), and the
    // section on real players when `observed` is given.
    static std::string Page(const std::vector<bot::LevelScene>& levels,
                            const std::vector<Picture>& pictures,
                            const std::vector<ObservedRates::Point>* observed = nullptr);
};

}  // namespace boxpack
