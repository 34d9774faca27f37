#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "finale/CoinPig.h"
#include "finale/LevelFixture.h"
#include "platform/physics/Rigidbody.h"

namespace boxpack::test {
namespace {

// One box on each stack, and a collecting volume under the whole level for the coins that miss
// the boxes.
void FinaleLevel(Json& level) {
    for (Json& node : level["nodes"])
        if (node["name"] == "Conveyor")
            for (Json& c : node["components"])
                if (c["type"] == "SliderController")
                    for (Json& entry : c["fields"]["sliderData"]) entry["count"] = 1;
    level["nodes"].push_back(Json::parse(R"({"name": "Collector", "position": [0, -3, 0],
        "components": [
          {"type": "BoxCollider", "fields": {"size": [60, 1, 60], "isTrigger": true}},
          {"type": "DestroyGold"}]})"));
}

class FinaleScenarioTest : public LevelFixture {};

TEST_F(FinaleScenarioTest, PassTapThePigAndCountTheCoinsThatLandedOnBoxes) {
    LoadLevel(FinaleLevel);
    CoinPig* pig = Get<CoinPig>("Pig");
    PlaceableObject* first = Shown('A');
    PlaceableObject* second = Shown('B');
    PlaceAt(*first, -1.0f, 1.0f);
    Take(*second);
    DragOver(0.5f, 1.0f);
    ReleaseHere();
    ASSERT_EQ(Conveyor().GetTotalCount(), 0) << "both boxes placed";
    ASSERT_FALSE(Find("Pig")->ActiveSelf());

    // The coin camera activates the pig 2 s after the pass; it opens for taps 2 s later.
    ASSERT_GT(FramesUntil([&] { return Find("Pig")->ActiveSelf(); }, 300), 0);
    const double activated = Now();
    ASSERT_GT(FramesUntil([&] { return pig->isActive; }, 300), 0);
    EXPECT_NEAR(Now() - activated, 2.0, kFrame + 1e-6);
    ASSERT_FALSE(pig->coins.empty());
    const std::vector<Ref<Node>> made = pig->coins;

    // One inflating tap, two cracking taps, the last tap.
    for (int tap = 0; tap < 4; ++tap) {
        Tap();
        Frames(1);
        Frames(20);
    }
    ASSERT_FALSE(pig->isActive);
    RunFor(3.0);  // the coins settle before the success screen (3.5 s after the last tap)

    // Where every coin came to rest, just before the coin flight gathers them.
    int onBoxes = 0;
    int destroyed = 0;
    for (const Ref<Node>& coin : made) {
        if (!coin) {
            ++destroyed;
            continue;
        }
        for (PlaceableObject* box : {first, second}) {
            const Vec3 c = coin->Position();
            const Vec3 centre = box->GetNode().Position() + box->offset;
            const Vec3 half = box->scale * 0.5f;
            if (glm::all(glm::lessThanEqual(glm::abs(c - centre), half))) {
                ++onBoxes;
                break;
            }
        }
    }
    ASSERT_GT(onBoxes, 0) << "no coin came to rest on a box";
    EXPECT_GT(destroyed, 0) << "no coin missed the boxes";
    EXPECT_LT(onBoxes + destroyed, static_cast<int>(made.size()) + 1);

    RunFor(1.0);  // the success screen opens and starts the coin flight
    EXPECT_TRUE(Find("HUD/Success Screen")->ActiveSelf());
    RunFor(20.0);  // box by box, the flight gathers their coins and counts them

    EXPECT_EQ(static_cast<int>(first->myCoins.size() + second->myCoins.size()), onBoxes);
    for (PlaceableObject* box : {first, second})
        for (const Ref<Node>& coin : box->myCoins) {
            ASSERT_TRUE(coin);
            EXPECT_FALSE(coin->ActiveSelf()) << "flown to the counter";
            EXPECT_EQ(coin->GetComponent<Rigidbody>(), nullptr);
        }
    EXPECT_EQ(pig->coins.size(), made.size() - static_cast<size_t>(onBoxes))
        << "gathered coins leave the pig's list; destroyed ones stay";
    EXPECT_EQ(LogCount("aDDgOLD"), onBoxes);
    EXPECT_EQ(Stored("Gold"), onBoxes);
}

}  // namespace
}  // namespace boxpack::test
