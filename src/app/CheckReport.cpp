/*
 * Writes a level check as a folder of files: one or two SVG charts, a PNG per layer and an
 * index.html that ties them together. Chart, ObservedChart and Page build their text in memory
 * from the results they are given; Write is the one that touches the disk and opens a window. It
 * loads each layer in a hidden runner, reads the drawn pixels and projects the plan's box tops
 * into picture coordinates, which Page hands to NumberSpots to place the badges. Pictures and
 * layers are matched by their order alone, so Write and Page must walk levels and checks the same
 * way.
 */
#include "app/CheckReport.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>

#include "app/TextFile.h"
#include "bot/LevelBot.h"
#include "bot/LevelCheck.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Scene.h"
#include "platform/gl/GlRenderer.h"
#include "platform/gl/PixelImage.h"
#include "platform/render/Camera.h"
#include "platform/sdl/NativeRunner.h"

namespace boxpack {
namespace {

namespace fs = std::filesystem;

// The pictures' size: the phone's portrait screen at half scale, as the picture tests use.
constexpr int kPictureWidth = 540;
constexpr int kPictureHeight = 960;
// The plan's numbers: round badges of this radius (picture pixels), kept this far apart; a
// number set aside is led to its point, marked with a dot of this radius.
constexpr float kNumberRadius = 19.0f;
// Two badges that do not collide therefore have their centres at least 2 * 19 + 2 = 40 pixels
// apart.
constexpr float kNumberGap = 2.0f;
constexpr float kLeaderDot = 5.0f;
// Where a covered number looks for room: this many directions round its point, on rings half a
// radius apart from one and a half radii out, this many rings.
constexpr int kNumberDirections = 16;
// The last ring lies (1 + 0.5 * 24) * 19 = 247 pixels from the point, the farthest a number is set
// aside.
constexpr int kNumberRings = 24;

std::string Fixed(double value, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << value;
    return s.str();
}

// Works character by character on the input, so the ampersands it writes are not escaped again; a
// text must pass through it once. Single quotes stay as they are, so an attribute holding the
// result has to be in double quotes.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Layers count from 0 inside and from 1 for the reader: level 3, layer 0 is level3-layer1.png.
// With both numbers in the name, a level's layers do not overwrite one another.
std::string PictureName(int level, int layer) {
    return "level" + std::to_string(level) + "-layer" + std::to_string(layer + 1) + ".png";
}

// Small shares keep a decimal so that they stay distinguishable: 0.034 gives 3.4 % and 0.34 gives
// 34 %.
std::string Percent(double share) {
    return Fixed(share * 100.0, share < 0.1 ? 1 : 0) + " %";
}

// The observed chart's frame: a share of plays up y from 0 to 100 %, which is also the
// difficulty score's 0 to 1.
struct ShareChart {
    static constexpr double kWidth = 900, kHeight = 360, kLeft = 56, kRight = 16, kTop = 24,
                            kBottom = 44;
    // The plot left inside the margins is 900 - 56 - 16 = 828 wide and 360 - 24 - 44 = 292 high.
    static constexpr double kPlotWidth = kWidth - kLeft - kRight;
    static constexpr double kPlotHeight = kHeight - kTop - kBottom;
    // SVG's y grows downward, hence the 1 - share: a share of 1 lands at 24, 0.5 at 170 and 0 at
    // 316. Clamping keeps a value outside 0 to 1 on the plot's edge.
    static double Y(double share) {
        return kTop + kPlotHeight * (1.0 - std::clamp(share, 0.0, 1.0));
    }
    // The SVG's opening with its title, the grid with the shares' ticks, and the name of x.
    static void Open(std::ostringstream& s, const std::string& title, const std::string& axis) {
        // Title and axis go in unescaped, so a caller has to pass text that is already fit for
        // markup, and it has to close the svg element itself after its marks.
        s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
          << kHeight << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight
          << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
          << "<title>" << title << "</title>\n"
          << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
        for (const int tick : {0, 20, 40, 60, 80, 100}) {
            const double ty = Y(tick / 100.0);
            // A text's y is its baseline; 4 pixels lower puts the 12-pixel label level with its
            // grid line.
            s << "<line x1=\"" << kLeft << "\" y1=\"" << Fixed(ty, 1) << "\" x2=\""
              << kWidth - kRight << "\" y2=\"" << Fixed(ty, 1)
              << "\" stroke=\"#dddddd\"/>\n<text x=\"" << kLeft - 6 << "\" y=\"" << Fixed(ty + 4, 1)
              << "\" text-anchor=\"end\">" << tick << " %</text>\n";
        }
        s << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kHeight - 6
          << "\" text-anchor=\"middle\">" << axis << "</text>\n";
    }
};

}  // namespace

double CheckReport::LayerScore(const bot::LayerCheck& check) {
    return check.difficulty.score;
}

// Places the badges one by one, each avoiding those placed before it, so the order of the anchors
// decides which number keeps its own point. Returns exactly one spot per anchor in the same order,
// which Page relies on to pair spots with points and numbers.
std::vector<Vec2> CheckReport::NumberSpots(const std::vector<Vec2>& anchors, float radius,
                                           Vec2 size) {
    // Centres may range from one radius inside each edge: for 540 by 960 and a radius of 19, x
    // runs from 19 to 521 and y from 19 to 941. Taking the maximum with `low` keeps the range
    // valid for clamp when the picture is smaller than a badge.
    const Vec2 low(radius), high = glm::max(low, size - Vec2(radius));
    std::vector<Vec2> spots;
    // A spot is free when its badge stays inside the picture and clear of the earlier badges;
    // a number set aside also leaves every point's dot in sight, where it can.
    const auto free = [&](Vec2 p, bool clearOfPoints) {
        if (glm::any(glm::lessThan(p, low)) || glm::any(glm::greaterThan(p, high))) return false;
        for (const Vec2& s : spots)
            if (glm::distance(s, p) < 2.0f * radius + kNumberGap) return false;
        // The anchors tested include the badge's own, whose dot has to show at the end of its
        // leader.
        if (clearOfPoints)
            for (const Vec2& a : anchors)
                if (glm::distance(a, p) < radius + kLeaderDot) return false;
        return true;
    };
    // The offsets tried round a covered point, nearest ring first; on each ring up first, then
    // turning both ways a step at a time to straight down: a box stacked on another has its
    // top higher on the picture, so its number reads above the one below.
    std::vector<Vec2> tries;
    // Each ring gives 16 offsets, so up to 384 are tried per pass. For a second box at the very
    // same point, rings 1 and 2 lie 28.5 and 38 pixels out, less than the 40 needed, so its number
    // goes to ring 3, 47.5 pixels straight up, if that place is free.
    for (int ring = 1; ring <= kNumberRings; ++ring)
        for (int turn = 0; turn <= kNumberDirections / 2; ++turn)
            for (const int side : {1, -1}) {
                // Straight up and straight down are the same for both sides, so the second side
                // skips them.
                if (side < 0 && (turn == 0 || turn == kNumberDirections / 2)) continue;
                const float angle = static_cast<float>(side * turn) * 2.0f * glm::pi<float>() /
                                    static_cast<float>(kNumberDirections);
                // Angle 0 points up because the picture's y grows downward; a turn of 4 is a
                // quarter circle, to the right for side 1 and to the left for side -1.
                tries.push_back((1.0f + 0.5f * static_cast<float>(ring)) * radius *
                                Vec2(std::sin(angle), -std::cos(angle)));
            }
    for (const Vec2& anchor : anchors) {
        // First choice is the point itself, pulled inside the picture when the box's top lies
        // outside it. It is tested without clearOfPoints, as a badge on its own point necessarily
        // covers that dot.
        Vec2 spot = glm::clamp(anchor, low, high);
        bool found = free(spot, false);
        // Two passes over the offsets: one that also spares the points' dots, then one that gives
        // that up. If neither finds room the clamped point stands, overlapping another badge, so a
        // crowded picture still gets a number for each box.
        for (const bool clearOfPoints : {true, false})
            for (size_t k = 0; k < tries.size() && !found; ++k)
                if (free(anchor + tries[k], clearOfPoints)) {
                    spot = anchor + tries[k];
                    found = true;
                }
        spots.push_back(spot);
    }
    return spots;
}

std::string CheckReport::Chart(const std::vector<bot::LevelScene>& levels) {
    // The checked layers along x in the order a player meets them (level by level), the
    // difficulty score up y (0 easy at the bottom, 1 hard at the top), its interval as a bar
    // through each point.
    constexpr double kWidth = 900, kHeight = 360, kLeft = 56, kRight = 16, kTop = 24, kBottom = 44;
    const double plotWidth = kWidth - kLeft - kRight, plotHeight = kHeight - kTop - kBottom;
    struct Point {
        const bot::LevelScene* level;
        const bot::LayerCheck* check;
    };
    std::vector<Point> points;
    for (const bot::LevelScene& level : levels)
        for (const bot::LayerCheck& c : level.checks) points.push_back({&level, &c});
    const size_t n = points.size();
    // The points spread from edge to edge: three of them sit at 56, 470 and 884. A single point
    // goes to the middle, which also avoids dividing by n - 1 = 0.
    auto x = [&](size_t i) {
        return kLeft + (n <= 1 ? plotWidth / 2 : plotWidth * static_cast<double>(i) / (n - 1));
    };
    auto y = [&](double score) { return kTop + plotHeight * (1.0 - std::clamp(score, 0.0, 1.0)); };

    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<title>Difficulty score by level as played (0 easy, 1 hard; 95 % interval)</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    for (const int tick : {0, 2, 4, 6, 8, 10}) {
        const double ty = y(tick / 10.0);
        s << "<line x1=\"" << kLeft << "\" y1=\"" << Fixed(ty, 1) << "\" x2=\"" << kWidth - kRight
          << "\" y2=\"" << Fixed(ty, 1) << "\" stroke=\"#dddddd\"/>\n<text x=\"" << kLeft - 6
          << "\" y=\"" << Fixed(ty + 4, 1) << "\" text-anchor=\"end\">" << Fixed(tick / 10.0, 1)
          << "</text>\n";
    }
    s << "<text x=\"" << kLeft + plotWidth / 2 << "\" y=\"" << kHeight - 6
      << "\" text-anchor=\"middle\">level as played</text>\n";
    // Every level's number while they fit; every fifth beyond 40 points.
    // Every level's number up to 40 levels; past that every 5th, 10th, 25th, … so that at most
    // 20 numbers share the axis and none runs into the next.
    size_t labelEvery = 1;
    // Takes the first step that leaves at most 20: for 130 points, 5 gives 26 and is too many, 10
    // gives 13 and is kept. Past the list's end 1000 stays in force.
    if (n > 40)
        for (const size_t step : {5, 10, 25, 50, 100, 250, 500, 1000}) {
            labelEvery = step;
            if (n / step <= 20) break;
        }
    std::ostringstream line;
    for (size_t i = 0; i < n; ++i) {
        const bot::LevelScene& level = *points[i].level;
        const bot::LayerCheck& c = *points[i].check;
        const bot::LayerDifficulty& d = c.difficulty;
        const double cx = x(i);
        // The step picks by level number, not by place in the row: with a step of 10 the labels
        // are 10, 20, 30, and a level with several layers carries its number under each.
        if (level.level % static_cast<int>(labelEvery) == 0 || labelEvery == 1)
            s << "<text x=\"" << Fixed(cx, 1) << "\" y=\"" << kHeight - kBottom + 16
              << "\" text-anchor=\"middle\">" << level.level << "</text>\n";
        // Written before the circle, since SVG paints in document order and the point should lie
        // on top of its bar.
        s << "<line class=\"interval\" x1=\"" << Fixed(cx, 1) << "\" y1=\"" << Fixed(y(d.low), 1)
          << "\" x2=\"" << Fixed(cx, 1) << "\" y2=\"" << Fixed(y(d.high), 1)
          << "\" stroke=\"#e07020\" stroke-width=\"6\" stroke-opacity=\"0.6\"/>\n";
        line << (line.tellp() == 0 ? "" : " ") << Fixed(cx, 1) << ',' << Fixed(y(d.score), 1);
        s << "<circle class=\"level\" cx=\"" << Fixed(cx, 1) << "\" cy=\"" << Fixed(y(d.score), 1)
          << "\" r=\"2.5\" fill=\"" << (c.Ok() ? "#2060c0" : "#d02020") << "\"><title>level "
          << level.level << " (" << Escape(fs::path(level.file).filename().string()) << ", layer "
          << c.layer + 1 << "): " << Fixed(d.score, 2) << " (" << Fixed(d.low, 2) << " to "
          << Fixed(d.high, 2) << ")</title></circle>\n";
    }
    s << "<polyline points=\"" << line.str()
      << "\" fill=\"none\" stroke=\"#2060c0\" stroke-width=\"1.5\"/>\n</svg>\n";
    return s.str();
}

std::string CheckReport::ObservedChart(const std::vector<ObservedRates::Point>& points) {
    // Each level as played that the check measured along x; at each, the bot's score a little
    // left, the players' rate with its interval a little right, the fit's prediction between.
    std::vector<const ObservedRates::Point*> shown;
    // Points without a score have nothing to be set beside and are left out of this chart; Page's
    // table still lists them. The loop below reads the scene and layer of the points kept without
    // testing them, so a point with a score must have both.
    for (const ObservedRates::Point& p : points)
        if (p.score) shown.push_back(&p);
    // Asked of all the points, not just those shown. Without a fit, both the grey marks and their
    // entry in the legend are left out.
    const std::optional<ObservedRates::Fit> fit = ObservedRates::FitPoints(points);
    const auto y = [](double share) { return Fixed(ShareChart::Y(share), 1); };
    // Each level in the middle of a column of its own, its marks this far apart.
    const auto x = [&](size_t i) {
        // With 4 levels a column is 207 wide and the first centre is at 56 + 828 * 0.5 / 4 =
        // 159.5. With none shown the lambda is not called, so the division by a zero size is not
        // reached.
        return ShareChart::kLeft +
               ShareChart::kPlotWidth * (static_cast<double>(i) + 0.5) / shown.size();
    };
    constexpr double kApart = 5;

    std::ostringstream s;
    ShareChart::Open(s,
                     "Real players' pass rate beside the bot's difficulty score (0 to 1 on the "
                     "axis's 0 to 100 %), level by level as played (95 % interval)",
                     "level / layer");
    s << "<circle cx=\"" << ShareChart::kLeft + 10 << "\" cy=\"12\" r=\"3\" fill=\"#2060c0\"/>"
      << "<text x=\"" << ShareChart::kLeft + 18 << "\" y=\"16\">the bot's score (0 to 1)</text>\n"
      << "<circle cx=\"" << ShareChart::kLeft + 130 << "\" cy=\"12\" r=\"3\" fill=\"#108030\"/>"
      << "<text x=\"" << ShareChart::kLeft + 138
      << "\" y=\"16\">real players (95 % interval)</text>\n";
    if (fit)
        s << "<line x1=\"" << ShareChart::kLeft + 310 << "\" y1=\"12\" x2=\""
          << ShareChart::kLeft + 322 << "\" y2=\"12\" stroke=\"#808080\" stroke-width=\"2\"/>"
          << "<text x=\"" << ShareChart::kLeft + 328
          << "\" y=\"16\">the fit from the score</text>\n";
    for (size_t i = 0; i < shown.size(); ++i) {
        const ObservedRates::Observed& o = shown[i]->observed;
        const double score = *shown[i]->score;
        const double cx = x(i);
        s << "<text x=\"" << Fixed(cx, 1) << "\" y=\""
          << ShareChart::kHeight - ShareChart::kBottom + 16 << "\" text-anchor=\"middle\">"
          << o.level << '/' << *o.layer + 1 << "</text>\n";
        // The scene is escaped here once; the name then goes into both tooltips as it is.
        const std::string name = "level " + std::to_string(o.level) + ", " + Escape(*o.scene) +
                                 " layer " + std::to_string(*o.layer + 1);
        s << "<circle class=\"score\" cx=\"" << Fixed(cx - kApart, 1) << "\" cy=\"" << y(score)
          << "\" r=\"3.5\" fill=\"#2060c0\"><title>" << name << ": the bot's score "
          << Fixed(score, 2) << "</title></circle>\n";
        if (fit) {
            // A straight line can leave 0 to 1: an intercept of 1.1 and a slope of -1 give 1.05
            // for a score of 0.05, which is drawn as 1.
            const double predicted = std::clamp(fit->intercept + fit->slope * score, 0.0, 1.0);
            s << "<line class=\"fit\" x1=\"" << Fixed(cx - 8, 1) << "\" y1=\"" << y(predicted)
              << "\" x2=\"" << Fixed(cx + 8, 1) << "\" y2=\"" << y(predicted)
              << "\" stroke=\"#808080\" stroke-width=\"2\"/>\n";
        }
        // With no ended play there is no rate to draw; the level keeps its label, the bot's score
        // and the fit's mark.
        if (o.Ended() == 0) continue;
        const bot::PassShare players{o.passes, o.Ended()};
        s << "<line class=\"players-interval\" x1=\"" << Fixed(cx + kApart, 1) << "\" y1=\""
          << y(players.Low()) << "\" x2=\"" << Fixed(cx + kApart, 1) << "\" y2=\""
          << y(players.High())
          << "\" stroke=\"#20a040\" stroke-width=\"8\" stroke-opacity=\"0.5\"/>\n"
          << "<circle class=\"players\" cx=\"" << Fixed(cx + kApart, 1) << "\" cy=\""
          << y(players.Rate()) << "\" r=\"3.5\" fill=\"#108030\"><title>" << name
          << ": real players " << Percent(players.Rate()) << " of " << o.Ended()
          << (o.Ended() == 1 ? " play" : " plays") << " (" << Percent(players.Low()) << " to "
          << Percent(players.High()) << ")</title></circle>\n";
    }
    s << "</svg>\n";
    return s.str();
}

// `observed` may be null, which drops the section on real players along with its image. `pictures`
// may be shorter than the list of layers; a layer without one keeps its caption.
std::string CheckReport::Page(const std::vector<bot::LevelScene>& levels,
                              const std::vector<Picture>& pictures,
                              const std::vector<ObservedRates::Point>* observed) {
    std::ostringstream s;
    s << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<title>boxpack check</title>\n<style>\n"
      << "body{font-family:sans-serif;margin:24px;color:#202020}\n"
      << "table{border-collapse:collapse}td,th{padding:3px 8px;border-bottom:1px solid #ddd;"
         "text-align:right;white-space:nowrap}td.note,th.note{text-align:left;white-space:normal}"
         "td.layout{min-width:22em}\n"
      << ".bad{color:#c01010;font-weight:bold}.ok{color:#108020}\n"
      << ".layers{display:flex;flex-wrap:wrap;gap:16px}figure{margin:0}\n"
      << ".pic{position:relative;width:270px;height:480px}.pic img,.pic svg{position:absolute;"
         "left:0;top:0;width:270px;height:480px}\n"
      << "</style>\n</head>\n<body>\n<h1>boxpack check</h1>\n";
    int bad = 0, layers = 0;
    for (const bot::LevelScene& level : levels)
        for (const bot::LayerCheck& c : level.checks) {
            ++layers;
            bad += c.Ok() ? 0 : 1;
        }
    s << "<p>" << levels.size() << " levels, " << layers << " layers: "
      << (bad == 0 ? "<span class=\"ok\">every layer passes and fails</span>"
                   : "<span class=\"bad\">" + std::to_string(bad) + " broken</span>")
      << "</p>\n<h2>Difficulty</h2>\n"
      << "<p>The difficulty score (0 easy, 1 hard: the noisy greedy players' pass share, the "
         "moves their best 5 % used and the planner's forced boxes, see docs/levels.md) of each "
         "level as a player meets it, with its 95 % interval (the orange bar).</p>\n"
      << "<img src=\"difficulty.svg\" alt=\"difficulty chart\">\n";
    if (observed) {
        s << "<h2>Real players</h2>\n"
          << "<p>Each level as played (its number, scene and layer) in the collector's database: "
             "the bot's score of the layer (blue), real players' pass rate over the plays that "
             "ended with its 95 % interval (green), and, once "
          << ObservedRates::kMinLevels << " levels as played have " << ObservedRates::kMinPlays
          << " ended plays each, what the straight line fitted from the score to the rate "
             "predicts (grey).</p>\n"
          << "<img src=\"observed.svg\" alt=\"real players beside the bot\">\n<p class=\"fit\">"
          << Escape(ObservedRates::FitSummary(*observed)) << "</p>\n<table>\n"
          << "<tr><th>level</th><th class=\"note\">scene</th><th>layer</th><th>the bot's "
             "score</th><th>real players</th><th>interval</th><th>ended plays</th></tr>\n";
        // Lists each point, also those the chart leaves out: a missing scene or score is put in
        // words, a missing layer stays blank, and a rate appears once a play has ended.
        for (const ObservedRates::Point& p : *observed) {
            const ObservedRates::Observed& o = p.observed;
            const bot::PassShare players{o.passes, o.Ended()};
            s << "<tr><td>" << o.level << "</td><td class=\"note\">"
              << (o.scene ? Escape(*o.scene) : "not named") << "</td><td>"
              << (o.layer ? std::to_string(*o.layer + 1) : "") << "</td><td>"
              << (p.score ? Fixed(*p.score, 2) : "not checked") << "</td><td>"
              << (o.Ended() > 0 ? Percent(players.Rate()) : "") << "</td><td>"
              << (o.Ended() > 0 ? Percent(players.Low()) + " to " + Percent(players.High()) : "")
              << "</td><td>" << o.Ended() << "</td></tr>\n";
        }
        s << "</table>\n";
    }
    // Variety and the elements' introduction, over the checked layers as played.
    std::vector<std::pair<int, bot::LevelVariety::Layer>> made;
    // Pairs each layer's layout with its level number, in the order of `levels`, since the table
    // of elements below tells at which level each one first appears.
    for (const bot::LevelScene& level : levels)
        for (const bot::LayerCheck& c : level.checks) made.emplace_back(level.level, c.layout);
    const bot::LevelVariety::Summary variety = bot::LevelVariety::Summarize(made);
    s << "<h2>Variety</h2>\n<p class=\"variety\">";
    for (const std::string& line : bot::LevelVariety::Lines(variety)) s << Escape(line) << "<br>\n";
    s << "</p>\n<table class=\"floors\">\n<tr><th class=\"note\">floor</th><th>layers</th></tr>\n";
    for (const auto& [floor, n] : variety.floors)
        s << "<tr><td class=\"note\">" << floor << "</td><td>" << n << "</td></tr>\n";
    s << "</table>\n<h2>Elements</h2>\n<table class=\"elements\">\n"
      << "<tr><th class=\"note\">element</th><th>first at level</th><th>layers after "
         "that</th></tr>\n";
    // The link's target is the id given to the level's heading further down, so the two spellings
    // have to stay the same.
    for (const bot::LevelVariety::Introduction& e : variety.introductions)
        s << "<tr><td class=\"note\">" << Escape(e.element) << "</td><td><a href=\"#level"
          << e.first << "\">" << e.first << "</a></td><td>" << e.after << "</td></tr>\n";
    s << "</table>\n";
    s << "<h2>Layers</h2>\n<table>\n"
      << "<tr><th>level</th><th class=\"note\">scene</th><th>layer</th>"
         "<th class=\"note\">verdict</th><th "
         "class=\"note\">layout</th><th>boxes</th><th>moves</th><th>slack</th><th>free</th>"
         "<th>forced</th><th>random passes</th><th>interval</th><th>greedy</th><th>players "
         "pass</th>"
         "<th>best 5 % used</th><th>score</th><th>interval</th><th class=\"note\">notes</th>"
         "</tr>\n";
    for (const bot::LevelScene& level : levels)
        for (const bot::LayerCheck& c : level.checks) {
            // Reasons add up, so one layer can show several. `failed` being true is the wanted
            // outcome here, as a layer has to be losable too, and the remarks on struck drops are
            // made just in that case.
            std::string notes;
            if (!c.passed) notes += "does not pass: " + c.passProblem + ". ";
            if (!c.failed) notes += "does not fail: " + c.failProblem + ". ";
            if (c.variants > 0)
                notes += "varied counts: " + std::to_string(c.variantsPassed) + " of " +
                         std::to_string(c.variants) + " pass. ";
            if (c.failed && c.canStrike && !c.struck) notes += "no drop was struck back. ";
            if (c.failed && !c.canStrike) notes += "no drop can stand too high. ";
            if (c.marker != bot::LayerCheck::Marker::None)
                notes += std::string(c.MarkerSound() ? "marker " : "marker broken: ") +
                         c.markerNote + ". ";
            s << "<tr><td><a href=\"#level" << level.level << "\">" << level.level
              << "</a></td><td class=\"note\">" << Escape(fs::path(level.file).filename().string())
              << "</td><td>" << c.layer + 1 << "</td><td class=\"note\">"
              << (c.Ok() ? "<span class=\"ok\">ok</span>" : "<span class=\"bad\">broken</span>")
              << "</td><td class=\"note layout\">" << Escape(c.layout.Describe()) << "</td><td>"
              << c.boxes << "</td><td>" << c.moves << "</td><td>" << c.slack << "</td><td>"
              << c.freeBoxes << "</td><td>" << c.forcedBoxes << "</td><td>"
              << Percent(c.random.Rate()) << "</td><td>" << Percent(c.random.Low()) << " to "
              << Percent(c.random.High()) << "</td><td>"
              << (c.difficulty.greedy.passed ? "passes" : "fails") << "</td><td>"
              << Percent(c.difficulty.population.Rate()) << "</td><td>"
              << Percent(c.difficulty.best5MovesUsed) << "</td><td>" << Fixed(c.difficulty.score, 2)
              << "</td><td>" << Fixed(c.difficulty.low, 2) << " to " << Fixed(c.difficulty.high, 2)
              << "</td><td class=\"note\">" << Escape(notes) << "</td></tr>\n";
        }
    s << "</table>\n<h2>Starts and plans</h2>\n"
      << "<p>Each layer as it starts, with the plan's boxes numbered in the order the bot "
         "places them (the number stands over the top of the box; where it would cover an "
         "earlier one, as over boxes stacked on one another, it stands aside, a line leading "
         "to the box's top).</p>\n";
    // Runs on across the levels and steps once per layer, picture or not, so that entry k belongs
    // to the k-th layer overall, the order in which Write appends them.
    size_t picture = 0;
    for (const bot::LevelScene& level : levels) {
        s << "<h3 id=\"level" << level.level << "\">Level " << level.level << " ("
          << Escape(level.file) << ")</h3>\n<div class=\"layers\">\n";
        for (const bot::LayerCheck& c : level.checks) {
            s << "<figure>\n";
            if (picture < pictures.size()) {
                const Picture& p = pictures[picture];
                // The viewBox is in the picture's own pixels while the stylesheet shows image and
                // overlay both at 270 by 480, so the badges scale with the image: 540 by 960 is
                // shown at half size.
                s << "<div class=\"pic\"><img src=\"" << Escape(p.file) << "\" alt=\"level "
                  << level.level << ", layer " << c.layer + 1 << "\">"
                  << "<svg viewBox=\"0 0 " << p.width << ' ' << p.height << "\">";
                const std::vector<Vec2> spots =
                    NumberSpots(p.numbers, kNumberRadius,
                                Vec2(static_cast<float>(p.width), static_cast<float>(p.height)));
                // The leaders first, so that no line crosses a badge.
                for (size_t k = 0; k < spots.size(); ++k) {
                    const Vec2 from = p.numbers[k], to = spots[k];
                    // A badge that kept its place needs no leader; the half pixel leaves room for
                    // rounding.
                    if (glm::distance(from, to) < 0.5f) continue;
                    s << "<line class=\"leader\" x1=\"" << Fixed(from.x, 1) << "\" y1=\""
                      << Fixed(from.y, 1) << "\" x2=\"" << Fixed(to.x, 1) << "\" y2=\""
                      << Fixed(to.y, 1) << "\" stroke=\"#d02020\" stroke-width=\"3\"/><circle cx=\""
                      << Fixed(from.x, 1) << "\" cy=\"" << Fixed(from.y, 1) << "\" r=\""
                      << Fixed(kLeaderDot, 0) << "\" fill=\"#d02020\"/>";
                }
                for (size_t k = 0; k < spots.size(); ++k) {
                    const Vec2 at = spots[k];
                    // The figure is the index plus one, so `numbers` has to be in the plan's
                    // order. Its baseline is 8 pixels below the centre, which makes it look
                    // centred at a font size of 22.
                    s << "<circle cx=\"" << Fixed(at.x, 1) << "\" cy=\"" << Fixed(at.y, 1)
                      << "\" r=\"" << Fixed(kNumberRadius, 0)
                      << "\" fill=\"#ffffff\" fill-opacity=\"0.85\" stroke=\"#d02020\" "
                         "stroke-width=\"3\"/><text x=\""
                      << Fixed(at.x, 1) << "\" y=\"" << Fixed(at.y + 8, 1)
                      << "\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"22\" "
                         "font-weight=\"bold\" fill=\"#d02020\">"
                      << k + 1 << "</text>";
                }
                s << "</svg></div>\n";
            }
            ++picture;
            s << "<figcaption>layer " << c.layer + 1 << ": score " << Fixed(c.difficulty.score, 2)
              << ", " << Percent(c.random.Rate()) << " of random plays pass"
              << (c.Ok() ? "" : " <span class=\"bad\">broken</span>")
              << "</figcaption>\n</figure>\n";
        }
        s << "</div>\n";
    }
    s << "</body>\n</html>\n";
    return s.str();
}

// Stops at the first failure with the reason in `error`, if given, and leaves the files already
// written. index.html comes last, so it is not written unless the pictures it names were.
bool CheckReport::Write(const std::string& dir, bot::LevelCheck& check, std::string* error,
                        const std::vector<ObservedRates::Point>* observed) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        if (error) *error = PathExcerpt(dir) + ": cannot make the directory: " + ec.message();
        return false;
    }
    const std::vector<bot::LevelScene>& levels = check.Levels();
    if (!TextFile::Write(fs::path(dir) / "difficulty.svg", Chart(levels), error)) return false;
    // Page refers to observed.svg under the same condition, so the two have to agree.
    if (observed &&
        !TextFile::Write(fs::path(dir) / "observed.svg", ObservedChart(*observed), error))
        return false;

    // The pictures: each layer loaded in a hidden window, drawn once the overlay is gone.
    const fs::path data = fs::temp_directory_path() / ("boxpack-check-" + std::to_string(getpid()));
    std::vector<Picture> pictures;
    {
        // The block ends the runner's life before its data folder is removed. The window needs
        // something to open: the build's first scene or, when the build lists none, the first
        // level's file, for which `levels` must not be empty.
        NativeRunner::Options options;
        options.path =
            check.Build().scenes.empty() ? levels.front().file : check.Build().scenes.front();
        options.dataDir = data.string();
        options.width = kPictureWidth;
        options.height = kPictureHeight;
        options.fixedFrameTime = bot::LevelBot::kFrameTime;
        options.hidden = true;
        // Pictures make no sound: no audio device is asked for (on a machine without one, the
        // sound library would print its complaints into the check's output).
        options.sound = false;
        NativeRunner runner(options);
        std::ostringstream log;
        std::string why;
        if (!runner.Open(log, &why)) {
            fs::remove_all(data, ec);
            if (error) *error = "the pictures need a window (a display): " + why;
            return false;
        }
        Engine& engine = runner.GetEngine();
        for (const bot::LevelScene& level : levels)
            for (const bot::LayerCheck& c : level.checks) {
                Picture picture;
                picture.file = PictureName(level.level, c.layer);
                if (!check.Load(engine, level, c.layer, &why)) {
                    if (error) *error = why;
                    return false;
                }
                // The bot moves the game on by stepping the runner through this callback, which
                // passes false; the one step that passes true comes last below, right before the
                // pixels are read.
                bot::LevelBot bot(engine, [&runner] { runner.Step(false); });
                // Order matters and && keeps it: some frames first, then the tap that starts play,
                // then the final step; when one fails, the later ones are not tried.
                if (!(bot.Run(12) && bot.TapToPlay() && runner.Step(true))) {
                    if (error)
                        *error = PathExcerpt(level.file) + ", layer " +
                                 std::to_string(c.layer + 1) +
                                 ": cannot picture its start: " + bot.Failure();
                    return false;
                }
                const PixelImage image = runner.Renderer().ReadPixels();
                picture.width = image.width;
                picture.height = image.height;
                if (!image.WritePng((fs::path(dir) / picture.file).string(), error)) return false;
                // Without a main camera the picture is kept and has no numbers.
                if (const Camera* camera = Camera::Main(engine.GetScene()))
                    for (const Vec3& top : c.planTops) {
                        // Scales screen to picture and turns y over: on a 1080 by 1920 screen with
                        // a 540 by 960 image, the point (540, 1440) becomes (270, 240).
                        const Vec3 at = camera->WorldToScreenPoint(top);
                        // The screen's origin is at the bottom left, the picture's at the top.
                        picture.numbers.emplace_back(
                            at.x * image.width / engine.ScreenWidth(),
                            image.height - at.y * image.height / engine.ScreenHeight());
                    }
                pictures.push_back(std::move(picture));
            }
    }
    fs::remove_all(data, ec);
    return TextFile::Write(fs::path(dir) / "index.html", Page(levels, pictures, observed), error);
}

}  // namespace boxpack
