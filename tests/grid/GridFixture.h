#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/GameComponents.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "platform/Engine.h"
#include "platform/SceneReader.h"
#include "support/EngineFixture.h"

namespace boxpack::test {

// Scenes and templates of the grid and placement tests, under tests/data/grid/.
inline std::string GridData(const std::string& file) {
    return std::string(BOXPACK_SOURCE_DIR) + "/tests/data/grid/" + file;
}

inline void ExpectVec(Vec3 actual, Vec3 expected, float eps = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// An engine with the game's components registered, reading scenes and templates from files.
class GridFixture : public EngineFixture {
protected:
    GridFixture() { RegisterGameComponents(); }

    Scene& Current() { return engine.GetScene(); }

    // Loads a scene file and runs its first frame (the grids make their tiles).
    void LoadScene(const std::string& file) {
        std::string error;
        ASSERT_TRUE(engine.LoadSceneFile(GridData(file), &error)) << error;
        Frames(1);
    }

    Template LoadTemplate(const std::string& file) {
        std::string error;
        Template t = SceneReader::LoadTemplate(engine, GridData(file), &error);
        EXPECT_TRUE(t != nullptr) << error;
        return t;
    }

    // A copy of a template at a world pose; its grids make their tiles before this returns.
    Node* Spawn(const std::string& file, Vec3 position, Quat rotation = kIdentityRotation) {
        Node* node = Current().Instantiate(LoadTemplate(file), position, rotation);
        EXPECT_NE(node, nullptr);
        Frames(1);
        return node;
    }

    // A grid area from tests/data/grid/area.json (1 × 1 tiles, cell size 1) with these sizes
    // and flags, generated at `position`.
    GridArea* MakeArea(int sizeX, int sizeY, Vec3 position = Vec3(0.0f),
                       Quat rotation = kIdentityRotation, bool coverGridDisable = false,
                       bool disableOnStart = false) {
        Node* node = Current().Instantiate(LoadTemplate("area.json"), position, rotation);
        if (node == nullptr) {
            ADD_FAILURE() << "area.json did not instantiate";
            return nullptr;
        }
        auto* area = node->GetComponent<GridArea>();
        area->sizeX = sizeX;
        area->sizeY = sizeY;
        area->coverGridDisable = coverGridDisable;
        area->disableOnStart = disableOnStart;
        Frames(1);
        return area;
    }

    GridArea* Grid(const std::string& path) {
        Node* node = Current().Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node != nullptr ? node->GetComponent<GridArea>() : nullptr;
    }

    // The tile at (x, y) by the generated layout.
    static GridTile* Cell(const GridArea& area, int x, int y) {
        return area.GetTiles()[static_cast<size_t>(y * area.GeneratedSize().X + x)].Get();
    }
};

}  // namespace boxpack::test
