#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/GameComponents.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "platform/core/Engine.h"
#include "platform/data/SceneReader.h"
#include "support/EngineFixture.h"

namespace boxpack::test {

// Scenes and templates of the grid and placement tests, under tests/data/grid/.
inline std::string GridData(const std::string& file) {
    return std::string(BOXPACK_SOURCE_DIR) + "/tests/data/grid/" + file;
}

// Cell positions are sums of a few cell sizes: they are held to a tighter tolerance.
inline constexpr float kGridTolerance = 1e-5f;

// An engine with the game's components registered, reading scenes and templates from files.
class GridFixture : public EngineFixture {
protected:
    GridFixture() { RegisterGameComponents(); }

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

    struct AreaSetup {
        int sizeX = 0;
        int sizeY = 0;
        Vec3 position{0.0f};
        Quat rotation = kIdentityRotation;
        Vec3 scale{1.0f};
        float cellSize = 1.0f;
        bool coverGridDisable = false;
        bool disableOnStart = false;
    };

    // A grid area from tests/data/grid/area.json (tiles from tile.json), generated as set up.
    GridArea* MakeArea(const AreaSetup& setup) {
        Node* node =
            Current().Instantiate(LoadTemplate("area.json"), setup.position, setup.rotation);
        if (node == nullptr) {
            ADD_FAILURE() << "area.json did not instantiate";
            return nullptr;
        }
        node->SetLocalScale(setup.scale);
        auto* area = node->GetComponent<GridArea>();
        area->sizeX = setup.sizeX;
        area->sizeY = setup.sizeY;
        area->cellSize = setup.cellSize;
        area->coverGridDisable = setup.coverGridDisable;
        area->disableOnStart = setup.disableOnStart;
        Frames(1);
        return area;
    }
    GridArea* MakeArea(int sizeX, int sizeY, Vec3 position = Vec3(0.0f),
                       Quat rotation = kIdentityRotation, bool coverGridDisable = false,
                       bool disableOnStart = false) {
        return MakeArea(AreaSetup{.sizeX = sizeX,
                                  .sizeY = sizeY,
                                  .position = position,
                                  .rotation = rotation,
                                  .coverGridDisable = coverGridDisable,
                                  .disableOnStart = disableOnStart});
    }

    // A footprint for the searches: a grid area used only for its column and row counts (it is
    // disabled, so it never makes tiles).
    GridArea* Footprint(int sizeX, int sizeY) {
        Node* node = Current().CreateNode("Footprint");
        auto* area = node->AddComponent<GridArea>();
        area->SetEnabled(false);
        area->sizeX = sizeX;
        area->sizeY = sizeY;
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
