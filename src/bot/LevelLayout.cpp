/*
 * Turns one layout into the forms the rest of the program works with: a modelled board, the text
 * of a level scene, and a 64-bit key that stays the same under mirroring and turning. Model and
 * SceneJson read the same fields and the same Kinds table, so a change to sizes, heights or kinds
 * in one has to be carried into the other. CanonicalKey takes a Board instead of a layout, so it
 * can compare a modelled board with one that came from elsewhere. Ranges are the caller's duty:
 * kind indexes inside the table, obstacles on the floor, at most three stacks.
 */
#include "bot/LevelLayout.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <tuple>

namespace boxpack::bot {
namespace {

// A number as the level files write it: at most three decimals, no trailing zeros.
std::string Num(double value) {
    char text[32];
    // The format prints a decimal point every time, so stripping zeros stops there at the latest:
    // 10.000 becomes "10." and then "10", and 2.400 becomes "2.4".
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string s(text);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.0001 prints as -0.000 and strips down to "-0"; it is written as
    // plain zero.
    if (s == "-0") s = "0";
    return s;
}

std::string Vec(double x, double y, double z) {
    return "[" + Num(x) + ", " + Num(y) + ", " + Num(z) + "]";
}

// The stacks' places along the conveyor, as the hand-made levels put them.
std::vector<double> StackPlaces(size_t stacks) {
    // SceneJson indexes the result by stack number, so there must be a place for each stack; three
    // is the largest number covered.
    if (stacks == 1) return {0.0};
    if (stacks == 2) return {-1.5, 1.5};
    return {-2.4, 0.0, 2.4};
}

}  // namespace

const std::vector<LevelLayout::Kind>& LevelLayout::Kinds() {
    // Stack::kind is a position in this table, so reordering or inserting entries changes what
    // existing layouts mean. The name becomes part of a node name in the scene, and the footprint
    // and slab flag feed Model.
    static const std::vector<Kind> kinds = {
        {"1x1", "box1x1.json", 1, 1, false},      {"1x2", "box1x2.json", 1, 2, false},
        {"2x2", "box2x2.json", 2, 2, false},      {"1x3", "box1x3.json", 1, 3, false},
        {"2x3", "box2x3.json", 2, 3, false},      {"Slab 1x2", "slab1x2.json", 1, 2, true},
        {"Slab 2x2", "slab2x2.json", 2, 2, true},
    };
    return kinds;
}

int LevelLayout::Boxes() const {
    int n = 0;
    for (const Stack& s : stacks) n += s.count;
    return n;
}

Board LevelLayout::Model() const {
    Board board;
    board.limit = static_cast<float>(height);
    Surface floor;
    floor.sizeX = sizeX;
    floor.sizeY = sizeY;
    floor.taken.assign(static_cast<size_t>(sizeX * sizeY), 0);
    // Cells lie row by row: on a floor 3 wide, cell (1, 1) is index 1 + 1 * 3 = 4. An obstacle
    // must be on the floor, as the index is not checked.
    for (const auto& [x, y] : obstacles) floor.taken[static_cast<size_t>(x + y * sizeX)] = 1;
    floor.restY = 0.0f;
    board.surfaces.push_back(std::move(floor));
    for (const Stack& s : stacks) {
        const Kind& kind = Kinds()[static_cast<size_t>(s.kind)];
        StackState stack;
        stack.count = s.count;
        stack.shape.sizeX = kind.sizeX;
        stack.shape.sizeY = kind.sizeY;
        stack.shape.topHeight = kind.slab ? 0.5f : 1.0f;
        stack.shape.surfaceRise = stack.shape.topHeight;
        board.stacks.push_back(stack);
    }
    return board;
}

std::string LevelLayout::SceneJson(const std::string& name, const std::string& templates) const {
    // These paths have to match the node named "Layer 1" that is added under the container further
    // down.
    const std::string L = "Level/Container/Layer 1/";
    // The floor's y runs along the scene's z axis. A 3x2 floor gets a board of 3.4 by 2.4, and
    // openX becomes -(3.4 + 3.5) = -6.9.
    const double boardX = sizeX + 0.4, boardZ = sizeY + 0.4;
    // The open lid waits beside the container, as the hand-made levels' do: clear of the HUD
    // and of the picture the camera fits.
    const double openX = -(boardX + 3.5), openZ = -1.0;
    std::ostringstream o;
    // The name and the template path go in unescaped, so both must already be valid inside a JSON
    // string. hitZPos is the centre of the row y = 0: -0.5 for a floor 2 deep, the same z an
    // obstacle in that row gets below.
    o << "{\n"
      << "  \"scene\": \"" << name << "\",\n"
      << "  \"nodes\": [\n"
      << "    {\n"
      << "      \"template\": \"" << templates << "level.json\",\n"
      << "      \"overrides\": {\n"
      << "        \"Container\": {\n"
      << "          \"components\": [\n"
      << "            {\n"
      << "              \"type\": \"ObjectController\",\n"
      << "              \"fields\": {\n"
      << "                \"layerDatas\": [\n"
      << "                  {\n"
      << "                    \"layer\": \"" << L << "Lid\",\n"
      << "                    \"height\": " << height << ",\n"
      << "                    \"holdYPos\": " << height + 1 << ",\n"
      << "                    \"hitZPos\": " << Num(-sizeY / 2.0 + 0.5) << ",\n"
      << "                    \"openXLocalPos\": " << Num(openX) << ",\n"
      << "                    \"openZLocalPos\": " << Num(openZ) << ",\n"
      << "                    \"closeXLocalPos\": 0,\n"
      << "                    \"closeZLocalPos\": 0,\n"
      << "                    \"gridArea\": \"" << L << "Floor\",\n"
      << "                    \"hideMesh\": [\"" << L << "Cover\"],\n"
      << "                    \"showMesh\": [\"" << L << "Lid\", \"" << L << "Walls\"],\n"
      << "                    \"openSound\": \"lid_open\",\n"
      << "                    \"closeSound\": \"lid_close\",\n"
      << "                    \"finalSuccessCameraTransform\": \"" << L << "Success View\",\n"
      << "                    \"finalFailCameraTransform\": \"" << L << "Fail View\"\n"
      << "                  }\n"
      << "                ]\n"
      << "              }\n"
      << "            }\n"
      << "          ],\n"
      << "          \"children\": [\n"
      << "            {\n"
      << "              \"name\": \"Layer 1\",\n"
      << "              \"template\": \"" << templates << "layer.json\",\n"
      << "              \"overrides\": {\n"
      << "                \"Floor\": {\"components\": [{\"type\": \"GridArea\", \"fields\": "
         "{\"sizeX\": "
      << sizeX << ", \"sizeY\": " << sizeY << "}}]},\n"
      << "                \"Lid\": {\"position\": " << Vec(openX, height + 0.2, openZ) << "},\n"
      << "                \"Lid/Board\": {\"scale\": " << Vec(boardX, 0.2, boardZ) << "},\n"
      << "                \"Walls/Base\": {\"scale\": " << Vec(boardX, 0.1, boardZ) << "},\n"
      << "                \"Cover/Block\": {\"scale\": " << Vec(sizeX + 0.38, 0.955, sizeY + 0.38)
      << "}\n"
      << "              }";
    // The object before this ends without a comma, so the separator is written here, and only when
    // a children list follows it.
    if (!obstacles.empty()) {
        o << ",\n              \"children\": [\n";
        for (size_t i = 0; i < obstacles.size(); ++i) {
            const auto [x, y] = obstacles[i];
            // Cells are centred on the layer's origin: across a width of 3 they land at -1, 0 and
            // 1, across a depth of 2 at -0.5 and 0.5.
            o << "                {\"name\": \"Obstacle\", \"template\": \"" << templates
              << "obstacle.json\", \"position\": "
              << Vec(x - (sizeX - 1) / 2.0, 0.5, y - (sizeY - 1) / 2.0) << "}"
              << (i + 1 < obstacles.size() ? ",\n" : "\n");
        }
        o << "              ]";
    }
    o << "\n            }\n"
      << "          ]\n"
      << "        },\n"
      << "        \"Conveyor\": {\n"
      << "          \"components\": [\n"
      << "            {\n"
      << "              \"type\": \"SliderController\",\n"
      << "              \"fields\": {\n"
      << "                \"sliderData\": [\n";
    // The path ends in the same "Stack <name>" that the Pivot's children are given below; both
    // have to be built alike for the reference to resolve.
    for (size_t i = 0; i < stacks.size(); ++i)
        o << "                  {\"sliderObject\": \"Level/Conveyor/Pivot/Stack "
          << Kinds()[static_cast<size_t>(stacks[i].kind)].name
          << "\", \"count\": " << stacks[i].count << "}" << (i + 1 < stacks.size() ? ",\n" : "\n");
    o << "                ]\n"
      << "              }\n"
      << "            }\n"
      << "          ]\n"
      << "        },\n"
      << "        \"Conveyor/Pivot\": {\n"
      << "          \"children\": [\n";
    const std::vector<double> places = StackPlaces(stacks.size());
    for (size_t i = 0; i < stacks.size(); ++i) {
        const Kind& kind = Kinds()[static_cast<size_t>(stacks[i].kind)];
        o << "            {\n"
          << "              \"name\": \"Stack " << kind.name << "\",\n"
          << "              \"template\": \"" << templates << "stack.json\",\n"
          << "              \"position\": " << Vec(places[i], 0, 0) << ",\n"
          << "              \"components\": [{\"type\": \"SliderObject\", \"fields\": "
             "{\"objectPrefab\": \""
          << templates << kind.file << "\"}}],\n"
          << "              \"children\": [{\"name\": \"Box\", \"template\": \"" << templates
          << kind.file << "\"}]\n"
          << "            }" << (i + 1 < stacks.size() ? ",\n" : "\n");
    }
    o << "          ]\n"
      << "        }\n"
      << "      }\n"
      << "    }\n"
      << "  ]\n"
      << "}\n";
    return o.str();
}

// Builds an integer description of the board in each of the eight orientations, keeps the smallest
// in lexicographic order and hashes that, so orientations of one layout end in the same value.
// Only the first surface counts, and a board without surfaces gives 0.
uint64_t LevelLayout::CanonicalKey(const Board& board) {
    if (board.surfaces.empty()) return 0;
    const Surface& floor = board.surfaces.front();
    const int w = floor.sizeX, h = floor.sizeY;
    // The eight symmetries of a rectangle: (x, y) to (a x + b y + c, d x + e y + f); those
    // that swap the axes also turn every footprint.
    std::vector<int> best;
    for (int t = 0; t < 8; ++t) {
        const bool swap = (t & 4) != 0;
        const bool flipX = (t & 1) != 0, flipY = (t & 2) != 0;
        // The flips act after the swap and so use the turned size. On a 3x2 floor, cell (2, 0)
        // swaps to (0, 2) on a 2x3 floor, index 4; flipY then takes it to (0, 0).
        const int tw = swap ? h : w, th = swap ? w : h;
        std::vector<int> cells(static_cast<size_t>(tw * th), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int nx = swap ? y : x, ny = swap ? x : y;
                if (flipX) nx = tw - 1 - nx;
                if (flipY) ny = th - 1 - ny;
                cells[static_cast<size_t>(nx + ny * tw)] = floor.Taken(x, y) ? 1 : 0;
            }
        std::vector<std::array<int, 4>> pieces;
        for (const StackState& s : board.stacks) {
            // A used-up stack adds nothing, so the key matches that of a board without it.
            if (s.count <= 0) continue;
            const int sx = swap ? s.shape.sizeY : s.shape.sizeX;
            const int sy = swap ? s.shape.sizeX : s.shape.sizeY;
            // Heights become whole 1/1024 units, a slab's 0.5 being 512, so that comparing and
            // hashing work on integers.
            pieces.push_back(
                {sx, sy, static_cast<int>(s.shape.topHeight * 1024.0f + 0.5f), s.count});
        }
        // Sorting removes the conveyor order. It has to follow the swap, which changes the
        // footprints being sorted.
        std::sort(pieces.begin(), pieces.end());
        // The size comes first and fixes how many cell entries follow, which keeps cells and
        // pieces from being confused. The limit is taken relative to the floor, so a raised board
        // with the same room matches.
        std::vector<int> key = {tw, th,
                                static_cast<int>((board.limit - floor.restY) * 1024.0f + 0.5f)};
        key.insert(key.end(), cells.begin(), cells.end());
        for (const auto& p : pieces) key.insert(key.end(), p.begin(), p.end());
        if (best.empty() || key < best) best = std::move(key);
    }
    uint64_t hash = 0x9e3779b97f4a7c15ULL;
    // Each step mixes in the previous hash, so the position of a value matters as well as the
    // value.
    for (int v : best) hash = Board::Mix(hash ^ static_cast<uint64_t>(static_cast<uint32_t>(v)));
    return hash;
}

}  // namespace boxpack::bot
