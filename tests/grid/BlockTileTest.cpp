/*
 * Drives a BlockTile through the engine's input queue and checks what its onClicked callback
 * receives: the tile itself on a press, null on a release. The fixture puts one tile with a
 * collider into a loaded scene, and each test then sends pointer actions at it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "grid/BlockTile.h"
#include "grid/GridFixture.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"

namespace boxpack::test {
namespace {

class BlockTileTest : public GridFixture {
protected:
    void SetUp() override {
        LoadScene("container4x4.json");
        Node* node = Current().CreateNode("Block", nullptr);
        node->SetPosition(Vec3(0, 2, 0));
        node->AddComponent<BoxCollider>();
        tile = node->AddComponent<BlockTile>();
        Frames(1);
    }
    // The target is a world point half a unit above the node's origin (y = 2.5 over y = 2),
    // projected to screen coordinates. The frame run after queueing delivers the action, so a test
    // can check the result as soon as this returns.
    void Pointer(PointerActionKind kind) {
        const Vec3 s = Camera::Main(Current())->WorldToScreenPoint(Vec3(0, 2.5f, 0));
        engine.GetInput().Queue(PointerAction{kind, 0, Vec2(s.x, s.y)});
        Frames(1);
    }

    BlockTile* tile = nullptr;
};

TEST_F(BlockTileTest, RelaysPressWithItselfAndReleaseWithNothing) {
    std::vector<BlockTile*> calls;
    tile->onClicked = [&](BlockTile* t) { calls.push_back(t); };
    Pointer(PointerActionKind::Press);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], tile);
    Pointer(PointerActionKind::Release);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], nullptr);
}

TEST_F(BlockTileTest, PointerEventsWithoutACallbackDoNothingUntilOneIsSet) {
    Pointer(PointerActionKind::Press);
    Pointer(PointerActionKind::Release);
    EXPECT_TRUE(engine.GetErrorLog().Lines().empty());
    // The same press reaches the tile: a callback set now hears the next one.
    std::vector<BlockTile*> calls;
    tile->onClicked = [&](BlockTile* t) { calls.push_back(t); };
    Pointer(PointerActionKind::Press);
    // Exactly one entry: the press and release sent before the callback was set are not replayed
    // to it.
    EXPECT_EQ(calls, std::vector<BlockTile*>{tile});
}

}  // namespace
}  // namespace boxpack::test
