/*
 * Loads the core level and drives its container through passes, failures, layer changes and
 * over-height drops, checking the outcome against the scene's clock. Timed tests note a start with
 * Now() or take the drop's time, run to fixed offsets from it and compare poses, sounds and active
 * nodes there. The offsets have to be visited in rising order, because running the scene only
 * moves time forward. The stored layer and patches to the level's JSON take effect at a load, so
 * they are set before the scene is loaded.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "placement/CoreFixture.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack::test {
namespace {

// The container of the core level: its layers, lid, final judgement, the over-height strike and
// the step to the next layer.
class ObjectControllerTest : public CoreFixture {
protected:
    // Stacks two boxes at (-1, -1), their top at the limit, and drops stack B's box onto them
    // (it would reach 3): the drop's time.
    double DropTooHigh() {
        PlaceAt(*Shown('A'), -1.0f, -1.0f);
        PlaceAt(*Shown('A'), -1.0f, -1.0f);
        return DropAt(*Shown('B'), -0.5f, -1.0f);
    }
    // A quaternion and its negative are the same turn, so the absolute value of the dot product is
    // compared with 1 rather than the four components.
    void ExpectPose(Node& node, const Node& target, float eps = 1e-3f) {
        ExpectVec(node.Position(), target.Position(), eps);
        EXPECT_NEAR(std::abs(glm::dot(node.Rotation(), target.Rotation())), 1.0f, 1e-4f);
    }
    void StoreLayer(int layer) { engine.GetStore().SetInt("CurrentLayer", layer); }
};

// --- layers ---

TEST_F(ObjectControllerTest, TheStoredLayerIsPlayedAndOneOutsideTheLayersPlaysLayerZero) {
    struct Case {
        int stored;  // -100: no key
        int played;
    };
    // The level has layers 0 and 1. The stored 5 and -1 lie outside on either side and play layer
    // 0, as does a missing key.
    for (const Case c : {Case{-100, 0}, Case{0, 0}, Case{1, 1}, Case{5, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.stored);
        if (c.stored == -100)
            engine.GetStore().DeleteKey("CurrentLayer");
        else
            StoreLayer(c.stored);
        Load();
        Frames(1);  // the floor switched on makes its tiles
        EXPECT_EQ(Container().currentLayerIndex, c.played);
        // Node names count layers from 1, the index from 0: playing index 0 means floor 1 is on
        // and floor 2 must be off, playing index 1 the reverse.
        const int other = c.played == 0 ? 2 : 1;
        EXPECT_TRUE(Floor(c.played + 1).GetNode().ActiveSelf());
        EXPECT_EQ(Floor(c.played + 1).GetTiles().size(), 16u);
        EXPECT_FALSE(Floor(other).GetNode().ActiveSelf());
        const LayerData& layer = Container().layerDatas[static_cast<size_t>(c.played)];
        EXPECT_FLOAT_EQ(Holder().holdPosY, layer.holdYPos);
        EXPECT_FLOAT_EQ(Holder().maximumHeight, layer.height);
        EXPECT_FLOAT_EQ(Container().GetLayerData().height, layer.height);
        // Falling back to layer 0 leaves the store alone: a stored 5 is still 5 after the load.
        if (c.stored != -100) {
            EXPECT_EQ(engine.GetStore().GetInt("CurrentLayer", -999), c.stored) << "not rewritten";
        }
    }
}

TEST_F(ObjectControllerTest, TheLidOpensAtTheStartAndTheMeshesSwapASecondLater) {
    const double started = Now();
    EXPECT_NEAR(PlayedAt("Container", "lid open"), started, 1e-6);
    // One frame before the second is up the closed look must still be there, which pins the swap
    // to the end of the lid's slide and not to its start.
    RunUntil(started + 1.0 - kFrame);
    EXPECT_TRUE(Find("Container/Layer 1/Cover")->ActiveSelf());
    EXPECT_FALSE(Find("Container/Layer 1/Walls")->ActiveSelf());
    EXPECT_LT(Lid().LocalPosition().z, 6.0f);
    RunUntil(started + 1.0);
    ExpectVec(Lid().LocalPosition(), Vec3(0.0f, 2.2f, 6.0f));
    EXPECT_FALSE(Find("Container/Layer 1/Cover")->ActiveSelf());
    EXPECT_TRUE(Find("Container/Layer 1/Walls")->ActiveSelf());
    EXPECT_TRUE(Find("Container/Layer 2/Cover")->ActiveSelf()) << "another layer's are left";
}

// --- the final judgement ---

TEST_F(ObjectControllerTest, AHeightAtTheLimitPassesTheLayer) {
    RunFor(1.0);  // the lid is open
    Node& pig = *Find("Pig");
    const Node& view = *Find("Container/Layer 1/Success View");
    // The limit of this layer is 2, so this is the largest height that still passes; the next test
    // fails with 2.01.
    Container().CheckFinish(2.0f);
    const double t0 = Now();
    EXPECT_TRUE(Find("HUD/Okay")->ActiveSelf());
    EXPECT_FALSE(BackButtonWidget().GetNode().ActiveSelf());

    RunUntil(t0 + 1.1);
    EXPECT_NEAR(PlayedAt("Container", "lid close"), t0 + 1.1, 1e-4);
    RunUntil(t0 + 2.0 - kFrame);
    EXPECT_FALSE(pig.ActiveSelf());
    EXPECT_FLOAT_EQ(Conveyor().GetNode().Position().y, 0.0f);
    RunUntil(t0 + 2.0);  // the coin camera
    EXPECT_TRUE(pig.ActiveSelf());
    RunUntil(t0 + 2.1);
    // Closed from 1.1 s to 2.1 s.
    ExpectVec(Lid().LocalPosition(), Vec3(0.0f, 2.2f, 0.0f));
    // The closing slide takes a second, 1.1 to 2.1 s, and the lid opens again 0.1 s after it ends.
    // Opening takes another second, hence the open pose at 3.2 s.
    RunUntil(t0 + 2.2);
    EXPECT_NEAR(PlayedAt("Container", "lid open"), t0 + 2.2, 1e-4);
    RunUntil(t0 + 3.0);
    ExpectPose(CameraRig(), view);
    EXPECT_NEAR(Conveyor().GetNode().Position().y, -10.0f, 1e-4f);
    RunUntil(t0 + 3.2);
    ExpectVec(Lid().LocalPosition(), Vec3(0.0f, 2.2f, 6.0f));
    EXPECT_EQ(Reported(AnalyticsEvent::Kind::LevelFailed), 0);
}

TEST_F(ObjectControllerTest, AHeightAboveTheLimitFailsAfterASecond) {
    // Just over the limit of 2. The failure is reported in the call itself, while the screen waits
    // a second, so the two are checked at different times.
    Container().CheckFinish(2.01f);
    const double t0 = Now();
    EXPECT_EQ(Reported(AnalyticsEvent::Kind::LevelFailed), 1) << "reported at once";
    EXPECT_FALSE(Find("HUD/Okay")->ActiveSelf());
    RunUntil(t0 + 1.0 - kFrame);
    EXPECT_FALSE(Find("HUD/Fail Screen")->ActiveSelf());
    RunUntil(t0 + 1.0);
    EXPECT_TRUE(Find("HUD/Fail Screen")->ActiveSelf());
    // PlayedAt gives -1 for a sound that was not played: a failed layer leaves the lid open.
    EXPECT_EQ(PlayedAt("Container", "lid close"), -1.0);
}

// --- the next layer ---

TEST_F(ObjectControllerTest, UpdateLayerStoresTheNextLayerAndOpensTheNextLevel) {
    struct Case {
        int stored;
        int next;
        bool wraps;
    };
    // From the last layer, 1, the next wraps to 0. A stored 5 is played as layer 0, so the next is
    // 1: the step counts from the layer being played, not from the stored number.
    for (const Case c : {Case{0, 1, false}, Case{1, 0, true}, Case{5, 1, false}}) {
        SCOPED_TRACE(c.stored);
        StoreLayer(c.stored);
        engine.GetStore().SetInt("Level", 4);
        Load();
        // The log is kept across the cases of this loop, so the count is taken before the call and
        // only the difference is compared.
        const int wrapped = LogCount("OpenNewLevel");
        Container().UpdateLayer();
        EXPECT_EQ(LogCount("OpenNewLevel"), wrapped + (c.wraps ? 1 : 0));
        EXPECT_EQ(engine.GetStore().GetInt("CurrentLayer", -999), c.next);
        // The level number goes from 4 to 5 in each case, whether or not the layers wrap.
        EXPECT_EQ(engine.GetStore().GetInt("Level", -999), 5);
        Frames(1);
        EXPECT_EQ(Current().BuildIndex(), 0) << "through the boot scene";
        Frames(2);
        ASSERT_EQ(Current().BuildIndex(), 1);
        EXPECT_EQ(Container().currentLayerIndex, c.next);
    }
}

TEST_F(ObjectControllerTest, TheSuccessScreensNextButtonMovesOn) {
    Find("HUD/Success Screen")->SetActive(true);
    Frames(1);
    const Vec2 at = Get<RectTransform>("HUD/Success Screen/Next")->ScreenRect().Center();
    Press(at);
    Release(at);
    Frames(1);
    EXPECT_EQ(engine.GetStore().GetInt("CurrentLayer", -999), 1);
    EXPECT_EQ(engine.GetStore().GetInt("Level", -999), 2);
}

// --- the over-height reaction ---

TEST_F(ObjectControllerTest, AnOverHeightDropIsStruckBackToItsStack) {
    // The camera's pose is saved before the drop, since the reaction moves it to the fail view and
    // has to bring it back to this exact place.
    const Node& failView = *Find("Container/Layer 1/Fail View");
    const Vec3 cameraAt = CameraRig().Position();
    const Quat cameraTurn = CameraRig().Rotation();
    PlaceableObject* b = nullptr;
    double t0 = 0.0;
    {
        PlaceAt(*Shown('A'), -1.0f, -1.0f);
        PlaceAt(*Shown('A'), -1.0f, -1.0f);
        b = Shown('B');
        t0 = DropAt(*b, -0.5f, -1.0f);
    }
    RunUntil(t0 + 0.5);
    EXPECT_NEAR(Conveyor().GetNode().Position().y, -2.0f, 1e-4f) << "the conveyor dips";
    RunUntil(t0 + 0.75);
    ExpectPose(CameraRig(), failView);
    EXPECT_NEAR(PlayedAt("Container", "lid close"), t0 + 0.75, 1e-4);
    EXPECT_FALSE(Find("HUD/Cross")->ActiveSelf());

    Frames(1);  // the lid's first advance: the box sticks out beyond hitZPos
    const double struck = Now();
    EXPECT_TRUE(Find("HUD/Cross")->ActiveSelf());
    EXPECT_EQ(b->GetNode().Parent(), &Stack('B').GetNode());
    EXPECT_NEAR(PlayedAt("Container", "lid open"), struck, 1e-6);
    // The lid starts at z 6 and would close at 0; standing above 5.8 it has moved less than 0.2,
    // so it stopped at the box instead of finishing its slide.
    EXPECT_GT(Lid().LocalPosition().z, 5.8f) << "stopped where it met the box";
    Frames(1);
    EXPECT_NE(Container().GetNode().Position(), Vec3(0.0f)) << "the container shakes";

    // The push back takes half a second. A local position of zero under stack B means the box is
    // in its slot, even though the conveyor is still dipped by 2.
    RunUntil(struck + 0.5);
    ExpectVec(b->GetNode().LocalPosition(), Vec3(0.0f));
    RunUntil(struck + 1.0);
    ExpectVec(Container().GetNode().Position(), Vec3(0.0f));
    ExpectVec(Lid().LocalPosition(), Vec3(0.0f, 2.2f, 6.0f));
    // The camera is home 0.95 s after the strike: a pause of 0.2 s, then 0.75 s on the way.
    RunUntil(struck + 0.2 + 0.75);
    ExpectVec(CameraRig().Position(), cameraAt);
    EXPECT_NEAR(std::abs(glm::dot(CameraRig().Rotation(), cameraTurn)), 1.0f, 1e-4f);
    // The conveyor's return is timed from the drop, not from the strike: still down at 2.5 s, back
    // at height 0 by 3 s.
    RunUntil(t0 + 2.5);
    EXPECT_NEAR(Conveyor().GetNode().Position().y, -2.0f, 1e-4f);
    RunUntil(t0 + 3.0);
    EXPECT_NEAR(Conveyor().GetNode().Position().y, 0.0f, 1e-4f) << "and comes back up";

    Take(*b);
    EXPECT_EQ(Holder()._selected.Get(), b) << "pickable again";
}

TEST_F(ObjectControllerTest, AtAStrikeTheLidsBoardSweepsToTheClosedPlaceAndBack) {
    // Gives the lid node a LidStrike whose three phases add up to 0.9 s, so the board is back in
    // place before the lid has finished its one-second opening.
    LoadPatched([](Json& level) {
        NodeJson(level, "Container/Layer 1/Lid")["components"] = Json::parse(R"([{
            "type": "LidStrike",
            "fields": {"board": "Container/Layer 1/Lid/Board", "sweepSeconds": 0.2,
                       "holdSeconds": 0.1, "backSeconds": 0.6}
        }])");
    });
    const Node& board = *Find("Container/Layer 1/Lid/Board");
    const double t0 = DropTooHigh();
    RunUntil(t0 + 0.75);
    Frames(1);  // struck
    const double struck = Now();
    // Has to be read in the frame of the strike, because the lid starts to open again right after
    // it. The board's sweep is measured from this value: with the lid at 5.9, the board goes to
    // local z -5.9, which is z 0 beside the closed lid.
    const float lidAtStrike = Lid().LocalPosition().z;
    EXPECT_GT(lidAtStrike, 5.8f) << "the lid node itself stops where it met the box";

    RunUntil(struck + 0.2);
    // Where the board would stand with the lid closed (z 0), as the lid node then was.
    ExpectVec(board.LocalPosition(), Vec3(0.0f, 0.0f, -lidAtStrike));
    // The end of the 0.1 s hold: the board has not moved, though the lid node beneath it is
    // already on its way back.
    RunUntil(struck + 0.3);
    ExpectVec(board.LocalPosition(), Vec3(0.0f, 0.0f, -lidAtStrike));
    RunUntil(struck + 0.3 + 0.6);
    ExpectVec(board.LocalPosition(), Vec3(0.0f));
    RunUntil(struck + 1.0);
    ExpectVec(Lid().LocalPosition(), Vec3(0.0f, 2.2f, 6.0f));  // and opens as it always does
}

TEST_F(ObjectControllerTest, ABoxTakenWhileThePushBackRunsFinishesItFirst) {
    const double t0 = DropTooHigh();
    PlaceableObject* b = Shown('B');
    RunUntil(t0 + 0.75 + kFrame + 0.2);  // struck, on its way home
    // The slot's place is read while the conveyor is dipped and holding still, so it remains the
    // right target for the check after the take.
    const Vec3 home = Stack('B').GetNode().Position();
    Take(*b);
    EXPECT_EQ(Holder()._selected.Get(), b);
    // The push back ended in the slot (the conveyor is still dipped) before the box was taken.
    EXPECT_EQ(b->GetNode().Parent(), nullptr);
    ExpectVec(b->GetNode().Position(), home, 1e-3f);
    // Half a second is enough for the taken box to rise from the dipped slot to y 3.
    RunFor(0.5);
    EXPECT_NEAR(b->GetNode().Position().y, 3.0f, 1e-4f);
}

TEST_F(ObjectControllerTest, ABoxNotReachingBeyondHitZPosIsNeverStruck) {
    LoadPatched([](Json& level) {
        // Moves the line the box has to cross out to z 5, beyond where the dropped box reaches, so
        // the lid finds nothing to strike.
        FieldsJson(level, "Container", "ObjectController")["layerDatas"][0]["hitZPos"] = 5;
    });
    const Node& failView = *Find("Container/Layer 1/Fail View");
    const double t0 = DropTooHigh();
    PlaceableObject* b = Shown('B');
    RunUntil(t0 + 0.75);
    const Vec3 landed = b->GetNode().Position();
    // The lid starts at 0.75 s and needs a second to close; the extra half second makes sure that
    // it has come to rest.
    RunUntil(t0 + 0.75 + 1.5);
    // Closed, with the box under it.
    ExpectVec(Lid().LocalPosition(), Vec3(0.0f, 2.2f, 0.0f));
    ExpectVec(b->GetNode().Position(), landed);
    EXPECT_FALSE(Find("HUD/Cross")->ActiveSelf());
    // With no strike there is no way back for the camera: a second later it still shows the fail
    // view.
    RunFor(1.0);
    ExpectPose(CameraRig(), failView);
    Take(*b);
    EXPECT_EQ(Holder()._selected.Get(), b) << "the lid is done with it";
}

TEST_F(ObjectControllerTest, EveryReactionRunsOnItsOwnAndAStrikeStopsEverySlide) {
    RunFor(1.0);
    // Two boxes standing in the container, the first short of hitZPos, the second beyond it.
    PlaceableObject* a = Shown('A');
    PlaceableObject* b = Shown('B');
    Container().layerDatas[0].hitZPos = 0.5f;
    // Freed from their stacks, the boxes can be placed in world coordinates, and a box whose
    // parent is its stack again must have been struck.
    for (PlaceableObject* box : {a, b}) box->GetNode().SetParent(nullptr);
    a->GetNode().SetPosition(Vec3(-1.0f, 0.0f, -1.0f));  // far edge at 0
    b->GetNode().SetPosition(Vec3(1.0f, 0.0f, 1.0f));    // far edge at 2
    Container().CloseOpen(a, 0.5f, &Stack('A').GetNode());
    const double t0 = Now();
    RunUntil(t0 + 0.3);
    // The second reaction starts 0.3 s into the first, so both wait for the lid at once and their
    // slides overlap.
    Container().CloseOpen(b, 0.5f, &Stack('B').GetNode());
    RunUntil(t0 + 0.75 + kFrame);
    EXPECT_TRUE(Container().AwaitsLid(a)) << "its slide runs, not meeting it";
    EXPECT_LT(Lid().LocalPosition().z, 6.0f);
    // Each slide begins 0.75 s after its own call, so b is met in the first frame after 1.05 s,
    // when a's slide has been running for 0.3 s.
    RunUntil(t0 + 0.3 + 0.75 + kFrame);  // b's slide meets b
    EXPECT_EQ(b->GetNode().Parent(), &Stack('B').GetNode());
    EXPECT_FALSE(Container().AwaitsLid(a)) << "its slide was stopped too";
    EXPECT_FALSE(Container().AwaitsLid(b));
    const double reopened = Now();
    RunUntil(reopened + 1.0);
    // Open, the first slide gone; the first box was never struck.
    ExpectVec(Lid().LocalPosition(), Vec3(0.0f, 2.2f, 6.0f));
    ExpectVec(a->GetNode().Position(), Vec3(-1.0f, 0.0f, -1.0f));
    // Two slides close the lid but only one strike opens it: the slide stopped along with b's adds
    // no opening sound of its own.
    EXPECT_EQ(Sounds("Container", t0),
              (std::vector<std::string>{"lid close", "lid close", "lid open"}));
}

// --- bad level data ---

TEST_F(ObjectControllerTest, BrokenContainerDataIsRefused) {
    struct Case {
        const char* what;
        void (*patch)(Json& level);
        const char* message;
    };
    // The messages count layers from 0, so breaking entry 1 must name layer 1. Some cases set a
    // reference to null and others erase the field, and both have to be refused.
    const Case cases[] = {
        {"no layer",
         [](Json& l) {
             FieldsJson(l, "Container", "ObjectController")["layerDatas"] = Json::array();
         },
         "ObjectController: 'layerDatas' needs at least one layer"},
        {"no floor",
         [](Json& l) {
             FieldsJson(l, "Container", "ObjectController")["layerDatas"][1]["gridArea"] = nullptr;
         },
         "ObjectController: 'layerDatas': layer 1 has no floor grid ('gridArea')"},
        {"no lid",
         [](Json& l) {
             FieldsJson(l, "Container", "ObjectController")["layerDatas"][0].erase("layer");
         },
         "ObjectController: 'layerDatas': layer 0 has no lid ('layer')"},
        {"no pass view",
         [](Json& l) {
             FieldsJson(l, "Container",
                        "ObjectController")["layerDatas"][0]["finalSuccessCameraTransform"] =
                 nullptr;
         },
         "layer 0 has no camera target after a pass ('finalSuccessCameraTransform')"},
        {"no fail view",
         [](Json& l) {
             FieldsJson(l, "Container",
                        "ObjectController")["layerDatas"][0]["finalFailCameraTransform"] = nullptr;
         },
         "layer 0 has no camera target for a refused drop ('finalFailCameraTransform')"},
        {"no conveyor",
         [](Json& l) { FieldsJson(l, "Container", "ObjectController").erase("slider"); },
         "ObjectController: field 'slider': missing"},
    };
    for (const Case& c : cases) {
        const std::string error = Refusal(c.patch);
        // The error has to name the file and the node as well as the fault, so that someone
        // editing the level can find the place.
        EXPECT_NE(error.find("level.json: node 'Container': "), std::string::npos)
            << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // With no patch the same level loads without an error, which shows that the refusals above
    // come from the patches.
    EXPECT_EQ(Refusal({}), "");
}

}  // namespace
}  // namespace boxpack::test
