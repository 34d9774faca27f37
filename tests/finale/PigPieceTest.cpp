/*
 * Follows the coins of a pig piece from hidden to falling, and checks how the piece and a
 * collecting volume remove what they own or catch. Most pieces and coins are built in code, with
 * meshes whose vertices can be told apart by position; the collecting test loads a scene file
 * instead. Timed tests hold nodes in Ref handles, which turn false once the node is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "finale/DestroyGold.h"
#include "finale/FinaleFixture.h"
#include "finale/PigPiece.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

namespace boxpack::test {
namespace {

MeshRef MeshOf(int vertices) {
    auto mesh = std::make_shared<Mesh>();
    // Vertex i lies at x = i, so a returned point tells which index it came from.
    for (int i = 0; i < vertices; ++i) mesh->vertices.emplace_back(static_cast<float>(i), 0, 0);
    return mesh;
}

class PigPieceTest : public FinaleFixture {
protected:
    static constexpr float kStep = 0.05f;

    PigPiece* MakePiece(int vertices) {
        Node* node = Current().CreateNode("Piece");
        node->AddComponent<MeshRenderer>()->mesh = MeshOf(vertices);
        return node->AddComponent<PigPiece>();
    }
    Rigidbody* MakeCoin() {
        Node* coin = Current().CreateNode("Coin");
        coin->SetTag("Coin");
        coin->AddComponent<SphereCollider>();
        auto* rb = coin->AddComponent<Rigidbody>();
        // Kinematic and inactive is the state a coin waits in: OpenVisual makes it active, and
        // only DropAllCoins lets gravity act on it.
        rb->SetKinematic(true);
        coin->SetActive(false);
        return rb;
    }
};

TEST_F(PigPieceTest, EveryFifthVertexInWorldSpace) {
    struct Case {
        int vertices;
        std::vector<float> localX;
    };
    // The picks are indices 4, 9, 14 and so on. Twelve vertices give 4 and 9; the two left over
    // give nothing, and fewer than five give an empty list.
    const Case cases[] = {{0, {}}, {4, {}}, {5, {4}}, {12, {4, 9}}, {15, {4, 9, 14}}};
    for (const Case& c : cases) {
        PigPiece* piece = MakePiece(c.vertices);
        Node& node = piece->GetNode();
        node.SetPosition(Vec3(1, 2, 3));
        node.SetEulerAngles(Vec3(0, 90, 0));
        node.SetLocalScale(Vec3(2.0f));
        const std::vector<Vec3> points = piece->GetVertices();
        ASSERT_EQ(points.size(), c.localX.size()) << c.vertices << " vertices";
        for (size_t i = 0; i < points.size(); ++i)
            ExpectVec(points[i], node.TransformPoint(Vec3(c.localX[i], 0, 0)));
        // Worked by hand, apart from TransformPoint: vertex 4 scales to x = 8, the quarter turn
        // about y takes it to z = -8, and the node's position makes it (1, 2, -5).
        if (!points.empty()) ExpectVec(points[0], Vec3(1, 2, 3 - 8.0f));
    }
}

TEST_F(PigPieceTest, OpenVisualShowsTheCoinsAndDropLetsThemFall) {
    PigPiece* piece = MakePiece(12);
    Rigidbody* first = MakeCoin();
    Rigidbody* second = MakeCoin();
    piece->AddCoin(first);
    piece->AddCoin(second);
    ASSERT_EQ(piece->coins.size(), 2u);
    Frames(1, kStep);

    piece->OpenVisual();
    EXPECT_TRUE(first->GetNode().ActiveSelf());
    EXPECT_TRUE(second->GetNode().ActiveSelf());
    Frames(4, kStep);
    EXPECT_NEAR(first->GetNode().Position().y, 0.0f, 1e-6f) << "kinematic until dropped";

    // The coin dies while the piece still lists it, so the drop has to pass over a dead entry and
    // still free the other coin.
    Current().Destroy(&second->GetNode());
    piece->DropAllCoins();  // the destroyed coin is skipped
    EXPECT_FALSE(first->IsKinematic());
    Frames(10, kStep);
    EXPECT_LT(first->GetNode().Position().y, -0.5f);
}

TEST_F(PigPieceTest, DroppedPieceShrinksAfterTwoSecondsAndIsGoneAtFive) {
    PigPiece* piece = MakePiece(12);
    Ref<Node> node(&piece->GetNode());
    Frames(1, kStep);
    piece->DropAllCoins();
    Frames(40, kStep);  // 2 s
    ExpectVec(node->LocalScale(), Vec3(1.0f));
    Frames(30, kStep);  // 3.5 s
    EXPECT_LT(node->LocalScale().x, 1.0f);
    EXPECT_GT(node->LocalScale().x, 0.0f);
    Frames(29, kStep);  // 4.95 s
    ASSERT_TRUE(node);
    Frames(1, kStep);  // 5 s
    EXPECT_FALSE(node);
}

// tests/data/finale/collector.json: a collecting volume at the origin, a coin and an untagged
// pebble above it.
TEST_F(PigPieceTest, CollectingVolumeShrinksAndDestroysCoinsOnly) {
    LoadFinale("collector.json");
    Ref<Node> coin(Find("Coin"));
    Ref<Node> pebble(Find("Pebble"));
    coin->GetComponent<Rigidbody>()->SetKinematic(false);
    // Turning kinematic again is the sign that the volume has caught the coin; the 0.25 s of
    // shrinking are timed from that frame.
    const int entered = FramesUntil([&] { return coin->GetComponent<Rigidbody>()->IsKinematic(); });
    ASSERT_GT(entered, 0) << "the coin never reached the volume";
    const double caught = Now();
    const float scale = coin->LocalScale().x;
    Frames(1);
    EXPECT_LT(coin->LocalScale().x, scale) << "shrinking";
    const int gone = FramesUntil([&] { return !coin; });
    ASSERT_GT(gone, 0);
    // The end is seen only between frames, so it may be noticed up to one frame late.
    EXPECT_NEAR(Now() - caught, 0.25, kFrame + 1e-6);
    Frames(60);
    ASSERT_TRUE(pebble) << "untagged bodies pass through";
    EXPECT_FALSE(pebble->GetComponent<Rigidbody>()->IsKinematic());
    EXPECT_NEAR(pebble->LocalScale().x, 1.0f, 1e-6f);
}

TEST_F(PigPieceTest, FinaleDataWithoutItsPartsIsRefused) {
    const std::string noMesh = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Piece", "components": [{"type": "PigPiece"}]}]})");
    EXPECT_NE(noMesh.find("mesh"), std::string::npos) << noMesh;
    const std::string noTrigger = FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Volume", "components": [{"type": "BoxCollider"}, {"type": "DestroyGold"}]}]})");
    EXPECT_NE(noTrigger.find("trigger"), std::string::npos) << noTrigger;
    // The same piece with a mesh loads, which shows that the first refusal came from the missing
    // mesh alone.
    EXPECT_EQ(FinaleRefusalOfJson(R"({"scene": "s", "nodes": [
        {"name": "Piece", "components": [{"type": "MeshRenderer", "fields": {"mesh": "cube"}}, {"type": "PigPiece"}]}]})"),
              "");
}

}  // namespace
}  // namespace boxpack::test
