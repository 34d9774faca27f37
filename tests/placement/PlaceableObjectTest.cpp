/*
 * Checks a single piece over a 4x4 container: how it reacts to the pointer, how its preview and
 * wrong-place marker take turns, and how it gathers coins. A press selects the piece, detaches the
 * preview and calls back with the piece; a release undoes this and calls back with null. While the
 * piece is selected, physics steps decide whether the marker shows, so those tests run frames
 * before looking at it. The coin tests call the gathering method directly and read the list that
 * the piece keeps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "grid/GridFixture.h"
#include "placement/PlaceableObject.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"

namespace boxpack::test {
namespace {

// Holds one piece, spawned anew for each test, with raw pointers to its preview and marker nodes.
// The pointers stay usable when the preview is detached, since only its parent changes.
class PlaceableObjectTest : public GridFixture {
protected:
    void SetUp() override {
        LoadScene("container4x4.json");
        // The 30 degree turn makes rotation checks meaningful: a preview that merely kept the
        // piece's rotation could not pass for an upright one.
        piece = Spawn("box2x2.json", Vec3(0, 3, 0), QuatFromEuler(Vec3(0, 30, 0)))
                    ->GetComponent<PlaceableObject>();
        ASSERT_NE(piece, nullptr);
        preview = piece->fadeObject.Get();
        marker = piece->fadeWrong.Get();
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(marker, nullptr);
    }

    // Presses or releases the primary pointer over the piece's top, through the main camera.
    void Press() {
        // The piece's origin is at its base, so one unit is added to aim at its top.
        Act(PointerAction::Press(ScreenOf(piece->GetNode().Position() + Vec3(0, 1, 0))));
    }
    // The position does not matter, because the release goes to the piece that took the press.
    void Release() { Act(PointerAction::Release(Vec2(0.0f))); }
    void Act(const PointerAction& action) {
        // A queued action takes effect in the next frame's input step, so one frame runs before
        // the caller checks anything.
        engine.GetInput().Queue(action);
        Frames(1);
    }
    Vec2 ScreenOf(Vec3 world) {
        const Vec3 s = Camera::Main(Current())->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    // Tests that skip this leave the piece without a callback. Otherwise a press adds the piece to
    // the list and a release adds null.
    void RecordClicks() {
        piece->onClicked = [this](PlaceableObject* p) { clicks.push_back(p); };
    }

    PlaceableObject* piece = nullptr;
    Node* preview = nullptr;
    Node* marker = nullptr;
    std::vector<PlaceableObject*> clicks;
};

TEST_F(PlaceableObjectTest, CreatedWithItsFootprintAndStartingPose) {
    EXPECT_EQ(piece->area.Get(), piece->GetNode().GetComponent<GridArea>());
    EXPECT_EQ(piece->tempParent.Get(), nullptr);  // a root at scene start
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::fabs(glm::dot(piece->lastRotation, QuatFromEuler(Vec3(0, 30, 0)))), 1.0f,
                1e-6f);
    EXPECT_TRUE(piece->myCoins.empty());

    // A second piece is created under a parent, to show that tempParent takes the parent the piece
    // starts with, where the root piece above has null.
    Node* slot = Current().CreateNode("Slot");
    Node* child = Current().Instantiate(LoadTemplate("box2x2.json"), slot);
    Frames(1);
    EXPECT_EQ(child->GetComponent<PlaceableObject>()->tempParent.Get(), slot);
}

TEST_F(PlaceableObjectTest, PointerDownDetachesAndShowsThePreviewThenCallsBack) {
    RecordClicks();
    // Moved off the piece's origin, so that keeping the world position on detaching differs from
    // resetting it. With the piece turned by 30 degrees, the local and world offsets differ as
    // well.
    preview->SetLocalPosition(Vec3(0.5f, 0, 0));
    const Vec3 previewAt = preview->Position();

    Press();
    EXPECT_TRUE(piece->IsSelected());
    EXPECT_EQ(preview->Parent(), nullptr);
    ExpectVec(preview->Position(), previewAt, kGridTolerance);
    EXPECT_NEAR(std::fabs(glm::dot(preview->Rotation(), kIdentityRotation)), 1.0f, 1e-6f);
    EXPECT_TRUE(preview->ActiveSelf());
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], piece);

    // The pointer-up goes to the piece wherever the pointer is.
    Release();
    // The release puts the preview back under the piece and clears its local rotation, so it turns
    // with the piece again until the next press.
    EXPECT_FALSE(piece->IsSelected());
    EXPECT_EQ(preview->Parent(), &piece->GetNode());
    EXPECT_NEAR(std::fabs(glm::dot(preview->LocalRotation(), kIdentityRotation)), 1.0f, 1e-6f);
    EXPECT_FALSE(preview->ActiveSelf());
    EXPECT_FALSE(marker->ActiveSelf());
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1], nullptr);
}

TEST_F(PlaceableObjectTest, WithoutACallbackThePiecesOwnStepsStillRun) {
    // A placed piece: its callback was cleared.
    Press();
    EXPECT_TRUE(piece->IsSelected());
    EXPECT_TRUE(preview->ActiveSelf());
    EXPECT_EQ(preview->Parent(), nullptr);
    Release();
    EXPECT_FALSE(piece->IsSelected());
    EXPECT_FALSE(preview->ActiveSelf());
    EXPECT_FALSE(marker->ActiveSelf());
    EXPECT_EQ(preview->Parent(), &piece->GetNode());
}

TEST_F(PlaceableObjectTest, WrongPlaceMarkerFollowsTheProbeWhileSelected) {
    Press();  // over the floor, preview shown: no marker
    // The marker is updated by physics steps, which need not fall in every frame, so two frames
    // run before the check.
    Frames(2);
    EXPECT_FALSE(marker->ActiveSelf());

    // The preview is moved even when it is being hidden. Its position therefore says nothing about
    // whether a place was found; its active state does.
    piece->SnapFadeObject(Vec3(1, 2, 3), false);  // no place found: preview hidden
    EXPECT_FALSE(preview->ActiveSelf());
    ExpectVec(preview->Position(), Vec3(1, 2, 3), kGridTolerance);
    EXPECT_FALSE(marker->ActiveSelf());  // shown by the next physics step
    Frames(2);
    EXPECT_TRUE(marker->ActiveSelf());

    piece->SnapFadeObject(Vec3(-1, 0.1f, -1), true);  // a place: preview shown, marker off
    EXPECT_TRUE(preview->ActiveSelf());
    EXPECT_FALSE(marker->ActiveSelf());
    ExpectVec(preview->Position(), Vec3(-1, 0.1f, -1), kGridTolerance);
    Frames(2);
    EXPECT_FALSE(marker->ActiveSelf());

    // Over nothing the probe finds nothing: no marker even without a preview.
    piece->SnapFadeObject(Vec3(0.0f), false);
    // At x 20 the piece is far beyond the floor, which leaves the probe nothing to hit.
    piece->GetNode().SetPosition(Vec3(20, 3, 0));
    Frames(2);
    EXPECT_FALSE(marker->ActiveSelf());

    // Not selected: the marker is left as it is.
    piece->GetNode().SetPosition(Vec3(0, 3, 0));
    Release();
    // Switched on by hand after the release, so the frames that follow would reveal a physics step
    // that clears the marker of an unselected piece.
    marker->SetActive(true);
    Frames(3);
    EXPECT_TRUE(marker->ActiveSelf());
}

TEST_F(PlaceableObjectTest, PreviewAndWrongMarkerShowOneAtATimeAndASnapShowsItsEffect) {
    // Showing the marker first gives the next call something to switch off, so the check cannot
    // pass just because the marker was never on.
    piece->WrongFadeObject(true);
    EXPECT_TRUE(marker->ActiveSelf());
    piece->SnapFadeObject(Vec3(0.0f), true);
    EXPECT_FALSE(marker->ActiveSelf());
    piece->WrongFadeObject(true);
    piece->FadeDisactive();
    EXPECT_FALSE(preview->ActiveSelf());
    EXPECT_FALSE(marker->ActiveSelf());

    piece->SnapFadeObject(Vec3(0.0f), true);
    piece->Snapped();
    EXPECT_FALSE(preview->ActiveSelf());
    EXPECT_TRUE(piece->snapEffect->ActiveSelf());
}

class CoinGatheringTest : public PlaceableObjectTest {
protected:
    // The coin gets a collider and a body like one that physics drives, but kinematic, so gravity
    // does not move it from the spot under test. Gathering should take the body away.
    Node* Coin(Vec3 at) {
        Node* coin = Current().CreateNode("Coin");
        coin->SetPosition(at);
        coin->AddComponent<SphereCollider>();
        coin->AddComponent<Rigidbody>()->SetKinematic(true);
        return coin;
    }
};

TEST_F(CoinGatheringTest, TakesCoinsStrictlyInsideTheCaptureBox) {
    // With the piece here the capture box spans x 1 to 3, y 1.4 to 2 and z -2 to 0. The piece
    // keeps its 30 degree turn, but the box follows the world axes, as the face cases show.
    piece->GetNode().SetPosition(Vec3(2, 0.5f, -1));
    const Vec3 p = piece->GetNode().Position();
    // Capture box: centre p + (0, 1.2, 0), size (2, 0.6, 2); the faces as the test computes them.
    const auto low = [&](int a) { return (piece->offset[a] + p[a]) + piece->scale[a] * -0.5f; };
    // The sums are grouped on purpose. Regrouping them could shift a face by a rounding error, and
    // a coin meant to lie exactly on it would then count as inside or outside by chance.
    const auto high = [&](int a) { return (piece->offset[a] + p[a]) + piece->scale[a] * 0.5f; };
    const Vec3 centre(p.x, p.y + 1.2f, p.z);
    struct Case {
        const char* name;
        Vec3 at;
        bool taken;
    };
    // A coin on a face is refused, while one 0.0001 inside it is taken, which separates a strict
    // comparison from an inclusive one.
    const Case cases[] = {
        {"centre", centre, true},
        {"on the low x face", Vec3(low(0), centre.y, centre.z), false},
        {"on the high x face", Vec3(high(0), centre.y, centre.z), false},
        {"on the low y face", Vec3(centre.x, low(1), centre.z), false},
        {"on the high y face", Vec3(centre.x, high(1), centre.z), false},
        {"on the low z face", Vec3(centre.x, centre.y, low(2)), false},
        {"on the high z face", Vec3(centre.x, centre.y, high(2)), false},
        {"just inside the low x face", Vec3(low(0) + 1e-4f, centre.y, centre.z), true},
        {"just inside the high z face", Vec3(centre.x, centre.y, high(2) - 1e-4f), true},
        {"below the box", Vec3(centre.x, p.y, centre.z), false},
        {"beside the box", Vec3(centre.x + 3, centre.y, centre.z), false},
    };
    std::vector<Ref<Node>> coins;
    // Coins are created in the order of the cases, so the same index finds both the coin and its
    // expectation below.
    for (const Case& c : cases) coins.push_back(Coin(c.at));
    const std::vector<Ref<Node>>& result = piece->AllCointMakeChild(coins);
    EXPECT_EQ(&result, &piece->myCoins);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        Node* coin = coins[i].Get();
        const bool taken = std::find(result.begin(), result.end(), Ref<Node>(coin)) != result.end();
        EXPECT_EQ(taken, cases[i].taken);
        // A taken coin becomes a child of the piece and loses its body, and a refused one keeps
        // its own. Both are compared with the expectation, so refused coins are checked too.
        EXPECT_EQ(coin->Parent() == &piece->GetNode(), cases[i].taken);
        EXPECT_EQ(coin->GetComponent<Rigidbody>() == nullptr, cases[i].taken);
        ExpectVec(coin->Position(), cases[i].at, kGridTolerance);  // world position kept
    }
}

TEST_F(CoinGatheringTest, OrdersByHeightLowestFirstAndSkipsDestroyedCoins) {
    // At the origin the box spans y 0.9 to 1.5, so the heights 1.0 to 1.4 used below are all
    // inside. Only the destroyed coin should be missing.
    piece->GetNode().SetPosition(Vec3(0.0f));
    Node* high = Coin(Vec3(0.2f, 1.4f, 0));
    Node* low = Coin(Vec3(-0.3f, 1.0f, 0.1f));
    Node* gone = Coin(Vec3(0, 1.1f, 0));
    Node* middleA = Coin(Vec3(0.5f, 1.2f, 0));
    Node* middleB = Coin(Vec3(-0.5f, 1.2f, 0.5f));
    Current().Destroy(gone);
    // The list is passed out of height order. The result refers to the piece's own list, so these
    // checks have to come before the next call reorders it.
    const auto& coins = piece->AllCointMakeChild({high, low, gone, middleA, middleB});
    ASSERT_EQ(coins.size(), 4u);
    EXPECT_EQ(coins[0].Get(), low);
    EXPECT_EQ(coins[1].Get(), middleA);  // equal heights keep their order
    EXPECT_EQ(coins[2].Get(), middleB);
    EXPECT_EQ(coins[3].Get(), high);

    // An empty list leaves the coins as they are, reordered by height.
    high->SetPosition(Vec3(0, 0.95f, 0));
    // The coin raised at 1.4 now sits at 0.95, below the one at 1.0, so the two swap ends. Nothing
    // is added or dropped, which keeps the size at four.
    const auto& again = piece->AllCointMakeChild({});
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[0].Get(), high);
    EXPECT_EQ(again[1].Get(), low);
}

}  // namespace
}  // namespace boxpack::test
