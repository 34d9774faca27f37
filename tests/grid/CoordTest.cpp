/*
 * Pins down Coord's arithmetic, equality and text form, then how a coord field is read from scene
 * JSON. The plain cases need no engine; the field cases build a small scene description around one
 * value and run it through SceneReader.
 */
#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>

#include "grid/Coord.h"
#include "grid/GridFixture.h"
#include "grid/GridTile.h"
#include "platform/data/SceneReader.h"

namespace boxpack::test {
namespace {

TEST(CoordTest, ArithmeticAndTextForm) {
    struct Case {
        Coord a, b, sum, difference;
        const char* text;  // of a
    };
    // In the wrapping row, INT32_MAX + 1 gives INT32_MIN in X, while INT32_MIN - 1 gives INT32_MAX
    // in Y.
    const Case cases[] = {
        {{3, -1}, {0, 0}, {3, -1}, {3, -1}, "3,-1"},
        {{2, 5}, {3, 1}, {5, 6}, {-1, 4}, "2,5"},
        {{0, 0}, {-4, 7}, {-4, 7}, {4, -7}, "0,0"},
        {{-12, -30}, {-1, -1}, {-13, -31}, {-11, -29}, "-12,-30"},
        // 32-bit arithmetic wraps rather than overflowing.
        {{INT32_MAX, INT32_MIN},
         {1, 1},
         {INT32_MIN, INT32_MIN + 1},
         {INT32_MAX - 1, INT32_MAX},
         "2147483647,-2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.a + c.b, c.sum);
        EXPECT_EQ(c.a - c.b, c.difference);
        EXPECT_EQ(c.a.ToString(), c.text);
    }
    EXPECT_EQ(Coord(), Coord(0, 0));
    // Swapped components must differ, so equality has to compare X with X and Y with Y.
    EXPECT_FALSE(Coord(1, 2) == Coord(2, 1));
}

class CoordFieldTest : public GridFixture {
protected:
    // Reads one tile whose coord field is `value`; the error text when it is refused.
    std::string ReadCoord(const Json& value, Coord* out) {
        const Json data = {{"nodes",
                            {{{"name", "Tile"},
                              {"components",
                               {{{"type", "BoxCollider"}},
                                {{"type", "GridTile"}, {"fields", {{"coord", value}}}}}}}}}};
        // A new scene for each call means Find can only meet the tile from this value. On failure
        // the caller's out value is left as it was.
        Scene target(engine);
        std::string error;
        if (!SceneReader::ReadSceneJson(target, data, GridData("inline.json"), &error))
            return error;
        *out = target.Find("Tile")->GetComponent<GridTile>()->coord;
        return {};
    }
};

TEST_F(CoordFieldTest, ReadsTwoWholeNumbersAndRefusesAnythingElse) {
    Coord read;
    EXPECT_EQ(ReadCoord(Json::array({3, -1}), &read), "");
    EXPECT_EQ(read, Coord(3, -1));
    // A float with no fractional part is accepted, so 2.0 reads as 2, while 1.5 below is refused.
    EXPECT_EQ(ReadCoord(Json::array({2.0, 5}), &read), "");
    EXPECT_EQ(read, Coord(2, 5));
    for (const Json& bad : {Json::array({1.5, 2}), Json::array({1}), Json::array({1, 2, 3}),
                            Json("3,-1"), Json::object({{"X", 1}, {"Y", 2}})}) {
        SCOPED_TRACE(bad.dump());
        // The message must name the field and show the expected shape.
        const std::string error = ReadCoord(bad, &read);
        EXPECT_NE(error.find("field 'coord'"), std::string::npos) << error;
        EXPECT_NE(error.find("[x, y]"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace boxpack::test
