/*
 * Reads boards into layer descriptions and totals them over a sequence of levels. Of turns one
 * board into a Layer, Summarize walks the level and layer pairs once, and Lines words the totals
 * as two lines of text. The order of the pairs matters, because the first level seen with a layout
 * or an element is the one that later ones are counted against. No state is kept between calls.
 */
#include "bot/LevelVariety.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "bot/LevelLayout.h"

namespace boxpack::bot {
namespace {

// Smaller side first, so a turned rectangle counts as the same one: 4 by 3 and 3 by 4 both give
// "3x4".
std::string Footprint(int a, int b) {
    return std::to_string(std::min(a, b)) + "x" + std::to_string(std::max(a, b));
}

std::string Plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Each kind is kept once, however many stacks have it, and the kinds are sorted so that stack
// order does not matter. The other elements are appended after the sort, so they stay last in a
// fixed order. A limit of 1 adds nothing.
std::vector<std::string> LevelVariety::Layer::Elements() const {
    std::vector<std::string> out;
    for (const std::string& kind : kinds)
        if (std::find(out.begin(), out.end(), kind) == out.end()) out.push_back(kind);
    std::sort(out.begin(), out.end());
    if (obstacles > 0) out.push_back("obstacles");
    if (limit == 2) out.push_back("boxes stacked two high");
    if (limit >= 3) out.push_back("towers three high");
    if (stacks >= 3) out.push_back("three stacks");
    return out;
}

std::string LevelVariety::Layer::Describe() const {
    std::ostringstream s;
    s << sizeX << "x" << sizeY << ", limit " << limit << ", "
      << Plural(obstacles, "obstacle", "obstacles") << ", " << Plural(stacks, "stack", "stacks")
      << " of " << boxes << ":";
    for (size_t i = 0; i < kinds.size(); ++i) s << (i == 0 ? " " : ", ") << kinds[i];
    return s.str();
}

LevelVariety::Layer LevelVariety::Of(const Board& board) {
    Layer layer;
    // A board without surfaces keeps the defaults: a 0 by 0 floor, limit 1, no obstacles.
    if (!board.surfaces.empty()) {
        const Surface& floor = board.surfaces.front();
        layer.sizeX = floor.sizeX;
        layer.sizeY = floor.sizeY;
        // The board's limit is an absolute height, so the floor's own height comes off first.
        // Rounding rather than truncating keeps a float result such as 2.9999 at 3 boxes.
        layer.limit = static_cast<int>(std::lround(board.limit - floor.restY));
        layer.obstacles = static_cast<int>(std::count_if(floor.taken.begin(), floor.taken.end(),
                                                         [](uint8_t taken) { return taken != 0; }));
    }
    layer.stacks = static_cast<int>(board.stacks.size());
    layer.boxes = board.BoxesLeft();
    for (const StackState& stack : board.stacks)
        layer.kinds.push_back((stack.shape.topHeight < 0.75f ? "slab " : "box ") +
                              Footprint(stack.shape.sizeX, stack.shape.sizeY));
    layer.key = LevelLayout::CanonicalKey(board);
    return layer;
}

LevelVariety::Summary LevelVariety::Summarize(const std::vector<std::pair<int, Layer>>& layers) {
    Summary s;
    s.layers = static_cast<int>(layers.size());
    std::map<uint64_t, int> firstOf;  // layout key → the first level with it
    std::map<std::string, size_t> introduced;
    for (const auto& [level, layer] : layers) {
        // emplace leaves an existing entry alone, so repeats always point to the first level with
        // the layout: levels 3, 7 and 9 alike give (7, 3) and (9, 3).
        const auto [at, fresh] = firstOf.emplace(layer.key, level);
        if (!fresh) s.repeats.emplace_back(level, at->second);
        ++s.floors[Footprint(layer.sizeX, layer.sizeY)];
        const std::vector<std::string> elements = layer.Elements();
        ++s.elementsPerLevel[static_cast<int>(elements.size())];
        // Each layer adds to either repeats or firstOf, so their sizes sum to 1 only at the first
        // layer. That layer sets the minimum, which would otherwise stay at its initial 0.
        s.fewestBoxes = s.repeats.size() + firstOf.size() == 1
                            ? layer.boxes
                            : std::min(s.fewestBoxes, layer.boxes);
        s.mostBoxes = std::max(s.mostBoxes, layer.boxes);
        for (const std::string& e : elements) {
            // The map holds indexes into introductions, which stay valid because sorting waits
            // until after the loop. Elements are unique within a layer, so `after` counts layers,
            // not stacks.
            const auto [found, added] = introduced.emplace(e, s.introductions.size());
            if (added)
                s.introductions.push_back({e, level, 0});
            else
                ++s.introductions[found->second].after;
        }
    }
    s.distinct = static_cast<int>(firstOf.size());
    // Stable, so elements that came in at the same level keep the order Elements gave them.
    std::stable_sort(
        s.introductions.begin(), s.introductions.end(),
        [](const Introduction& a, const Introduction& b) { return a.first < b.first; });
    return s;
}

std::vector<std::string> LevelVariety::Lines(const Summary& s) {
    std::ostringstream variety;
    variety << "variety: " << s.distinct << " distinct layouts of "
            << Plural(s.layers, "layer", "layers");
    if (s.repeats.empty()) {
        variety << ", no repeat";
    } else {
        variety << ", " << s.repeats.size() << (s.repeats.size() == 1 ? " repeat" : " repeats")
                << " (";
        for (size_t i = 0; i < s.repeats.size(); ++i)
            variety << (i == 0 ? "" : ", ") << "level " << s.repeats[i].first << " as level "
                    << s.repeats[i].second;
        variety << ")";
    }
    variety << "; floors";
    bool first = true;
    // The map orders floors as text, so "10x10" comes before "3x4"; the element counts below are
    // in numeric order.
    for (const auto& [floor, n] : s.floors) {
        variety << (first ? " " : ", ") << floor << " " << n;
        first = false;
    }
    variety << "; " << s.fewestBoxes << " to " << s.mostBoxes << " boxes; elements per level";
    first = true;
    for (const auto& [count, n] : s.elementsPerLevel) {
        variety << (first ? " " : ", ") << count << ": " << n;
        first = false;
    }
    std::ostringstream elements;
    elements << "elements:";
    for (size_t i = 0; i < s.introductions.size(); ++i) {
        const Introduction& e = s.introductions[i];
        elements << (i == 0 ? " " : ", ") << e.element << " from level " << e.first << " (then "
                 << e.after << " more)";
    }
    return {variety.str(), elements.str()};
}

}  // namespace boxpack::bot
