/*
 * Feeds one-node scenes built as JSON to the scene reader and checks the refusal text that comes
 * back. The helpers build sound component data whose fields a test can override, so a broken case
 * differs from an accepted one in little more than the fault it names. The last test takes another
 * path: it loads a scene file, spawns a box, runs the placement search, then looks up values in
 * the state dump by node path and component name.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "grid/GridFixture.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/data/SceneReader.h"
#include "platform/sim/StateDump.h"

namespace boxpack::test {
namespace {

// Level data that breaks what grids, pieces and obstacles need is refused when it is read, with
// a message that names the place, never met later in play.
class GridDataTest : public GridFixture {
protected:
    // Reads a one-node scene (templates resolve in tests/data/grid/); the refusal, or "".
    std::string Read(const Json& node) {
        // A new scene for each call, so nothing a refused read left behind can reach the next
        // case.
        Scene target(engine);
        std::string error;
        if (SceneReader::ReadSceneJson(target, Json{{"nodes", Json::array({node})}},
                                       GridData("inline.json"), &error))
            return {};
        return error;
    }
    static Json Area(Json fields) {
        // The defaults are sound by themselves; a test passes only the fields it wants to change.
        Json all = {{"gridPrefab", "tile.json"}, {"sizeX", 2}, {"sizeY", 2}, {"cellSize", 1}};
        // Area({}) arrives as a null value, not an empty object, and update throws on null, hence
        // the test.
        if (fields.is_object()) all.update(fields);
        return {{"type", "GridArea"}, {"fields", all}};
    }
    static Json Piece(Json fields) {
        Json all = {{"fadeObject", "Box/Preview"},
                    {"fadeWrong", "Box/Wrong"},
                    {"snapEffect", "Box/Effect"}};
        if (fields.is_object()) all.update(fields);
        // A field overridden with null is dropped, which lets a test express a missing field: a
        // null fadeObject leaves only fadeWrong and snapEffect. erase returns the following
        // iterator, so the loop must not advance again after it.
        for (auto it = all.begin(); it != all.end();)
            it = it->is_null() ? all.erase(it) : std::next(it);
        return {{"type", "PlaceableObject"}, {"fields", all}};
    }
    static Json Box(Json components) {
        // The node and child names must match the paths in Piece, such as Box/Preview; renaming
        // one side alone breaks the references.
        return {{"name", "Box"},
                {"components", components},
                {"children", {{{"name", "Preview"}}, {{"name", "Wrong"}}, {{"name", "Effect"}}}}};
    }
};

TEST_F(GridDataTest, SoundDataIsRead) {
    EXPECT_EQ(Read({{"name", "Floor"}, {"components", {Area({})}}}), "");
    EXPECT_EQ(Read(Box({Area({}), Piece({})})), "");
    EXPECT_EQ(Read({{"name", "Rock"},
                    {"components",
                     {Area({}), {{"type", "TileDisable"}, {"fields", {{"layerMask", {8}}}}}}}}),
              "");
    EXPECT_EQ(Read({{"name", "Box"}, {"template", "box2x2.json"}}), "");
    // A tile whose own area names the tile again is checked once, not without end.
    EXPECT_EQ(
        Read({{"name", "Floor"}, {"components", {Area({{"gridPrefab", "tile_with_area.json"}})}}}),
        "");
}

TEST_F(GridDataTest, BrokenDataIsRefusedWithItsPlace) {
    // One broken node and a fragment of its refusal; the name only labels a failure.
    struct Case {
        const char* name;
        Json node;
        std::string expected;  // found in the message
    };
    const Json floor = {{"name", "Floor"}};
    const auto withArea = [&](Json fields) {
        Json n = floor;
        n["components"] = {Area(fields)};
        return n;
    };
    // The size limit holds for each side, not just the total: 129 x 1 is only 129 cells, far below
    // 128 x 128 = 16384, yet it is refused, and 2 x 1000 shows the same for rows.
    const Case cases[] = {
        {"negative columns", withArea({{"sizeX", -1}}),
         "node 'Floor': GridArea: field 'sizeX': -1 is out of range (at least 0)"},
        {"negative rows", withArea({{"sizeY", -3}}), "field 'sizeY': -3 is out of range"},
        {"too many columns", withArea({{"sizeX", 129}, {"sizeY", 1}}),
         "node 'Floor': GridArea: 129 x 1 cells is beyond the limit of cells per grid (128 x 128)"},
        {"too many rows", withArea({{"sizeX", 2}, {"sizeY", 1000}}),
         "2 x 1000 cells is beyond the limit"},
        {"negative cell size", withArea({{"cellSize", -0.5}}), "field 'cellSize'"},
        {"no tile template",
         {{"name", "Floor"},
          {"components", {{{"type", "GridArea"}, {"fields", {{"sizeX", 2}, {"sizeY", 2}}}}}}},
         "GridArea: field 'gridPrefab': missing"},
        {"missing tile template file", withArea({{"gridPrefab", "no_such_tile.json"}}),
         "no_such_tile.json"},
        {"tile template without a collider", withArea({{"gridPrefab", "tile_no_collider.json"}}),
         "GridTile: a grid tile needs a collider"},
        {"tile template without a tile", withArea({{"gridPrefab", "tile_no_gridtile.json"}}),
         "has no GridTile on its root node"},
        {"piece without its footprint grid", Box({Piece({})}),
         "node 'Box': PlaceableObject: a piece needs its footprint grid"},
        {"piece without a preview", Box({Area({}), Piece({{"fadeObject", nullptr}})}),
         "PlaceableObject: field 'fadeObject': missing"},
        {"piece without a marker", Box({Area({}), Piece({{"fadeWrong", nullptr}})}),
         "field 'fadeWrong': missing"},
        {"piece without a snap effect", Box({Area({}), Piece({{"snapEffect", nullptr}})}),
         "field 'snapEffect': missing"},
        {"obstacle without a footprint",
         {{"name", "Rock"}, {"components", {{{"type", "TileDisable"}}}}},
         "node 'Rock': TileDisable: an obstacle needs a GridArea"},
        {"mask layer out of range",
         {{"name", "Rock"},
          {"components", {Area({}), {{"type", "TileDisable"}, {"fields", {{"layerMask", {40}}}}}}}},
         "field 'layerMask'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // If broken data were accepted, Read would return an empty string, the search below would
        // find nothing and the case would fail.
        const std::string error = Read(c.node);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(error.find("inline.json"), std::string::npos) << error;
    }
}

// SoundDataIsRead accepts box2x2.json used without overrides, so the refusal here comes from the
// tile template named beside it.
TEST_F(GridDataTest, ABrokenBoxTemplateIsRefusedWhereItIsUsed) {
    // A box template whose footprint names a tile template without a collider.
    const std::string error =
        Read({{"name", "Box"},
              {"template", "box2x2.json"},
              {"components", {Area({{"gridPrefab", "tile_no_collider.json"}})}}});
    EXPECT_NE(error.find("a grid tile needs a collider"), std::string::npos) << error;
}

TEST_F(GridDataTest, TheStateDumpShowsTheGameFields) {
    LoadScene("container4x4.json");
    Node* held = Spawn("box2x2.json", Vec3(-1, 3, -1));
    auto* holder = Current().Find("Holder")->GetComponent<HolderController>();
    holder->_selected = held->GetComponent<PlaceableObject>();
    // Called directly so the controller has a search result to dump; areaDatas below expects one
    // floor entry with 4 tiles.
    holder->HasFitGrid(held->GetComponent<PlaceableObject>());

    const Json dump = DumpWorld(engine);
    const Json& nodes = dump.at("nodes");
    const Json& floor = nodes.at("Container/Floor").at("components").at("GridArea");
    EXPECT_EQ(floor.at("sizeX"), 4);
    // Looks for the file name inside the value, so a directory in front of it does not matter.
    EXPECT_EQ(floor.at("gridPrefab").get<std::string>().find("tile.json") != std::string::npos,
              true);
    // Cell (1, 1) on a floor 4 wide has index 1 * 4 + 1 = 5, the sixth tile, so the number in the
    // node path counts from one.
    const Json& tile = nodes.at("Container/Floor/Tile#6").at("components").at("GridTile");
    EXPECT_EQ(tile.at("coord"), Json::array({1, 1}));
    EXPECT_EQ(tile.at("hasSnapped"), false);
    // A reference to another component is dumped as the path of its node.
    EXPECT_EQ(tile.at("area"), "Container/Floor");
    const Json& controller = nodes.at("Holder").at("components").at("HolderController");
    // Dumped as a list of numbers, the form in which layerMask is written in the scene data above.
    EXPECT_EQ(controller.at("snapTarget"), Json::array({8}));
    EXPECT_EQ(controller.at("areaDatas"),
              Json::parse(R"([{"gridArea": "Container/Floor", "tileCount": 4}])"));
    EXPECT_EQ(controller.at("cameraProjectionType"), "Orthographic");
    const Json& piece = nodes.at("Box").at("components").at("PlaceableObject");
    EXPECT_EQ(piece.at("fadeObject"), "Box/Preview");
    EXPECT_EQ(piece.at("redFadeMask"), Json::array({8}));
}

}  // namespace
}  // namespace boxpack::test
