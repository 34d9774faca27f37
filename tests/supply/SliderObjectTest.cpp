#include <gtest/gtest.h>

#include "placement/CoreFixture.h"

namespace boxpack::test {
namespace {

// The stacks of the core level's conveyor: refills, labels and boxes coming back on undo.
class SliderObjectTest : public CoreFixture {
protected:
    void PressBack() {
        const Vec2 at = Get<RectTransform>("HUD/Gameplay/Back")->ScreenRect().Center();
        Press(at);
        Release(at);
        Frames(1);
    }
};

TEST_F(SliderObjectTest, ARefillGrowsAtTheStacksOwnPlaceWhateverTheTemplateSays) {
    // A template posed away from its origin, turned and scaled up.
    Stack('A').objectPrefab =
        SceneReader::LoadTemplate(engine, CoreData("templates/box2x2_posed.json"), nullptr);
    ASSERT_TRUE(Stack('A').objectPrefab);
    PlaceableObject* a = Shown('A');
    Stack('A').GenerateNewObject(2);
    const double t0 = Now();
    PlaceableObject* refill = Shown('A');
    ASSERT_NE(refill, a);
    Node& node = refill->GetNode();
    EXPECT_EQ(node.Parent(), &Stack('A').GetNode());
    ExpectVec(node.LocalPosition(), Vec3(0.0f));
    EXPECT_NEAR(std::abs(node.LocalRotation().w), 1.0f, 1e-6f);
    ExpectVec(node.LocalScale(), Vec3(0.0f));
    EXPECT_EQ(refill->sliderObject.Get(), &Stack('A'));
    EXPECT_TRUE(refill->onClicked) << "pickable";
    EXPECT_EQ(Label('A'), "x2");
    RunUntil(t0 + 0.25);
    EXPECT_GT(node.LocalScale().x, 0.5f);
    EXPECT_LT(node.LocalScale().x, 1.0f);
    RunUntil(t0 + 0.5);
    ExpectVec(node.LocalScale(), Vec3(1.0f));
    // Its own cells take no rays while it waits on the conveyor.
    ASSERT_EQ(refill->area->GetTiles().size(), 4u);
    for (const Ref<GridTile>& cell : refill->area->GetTiles())
        EXPECT_FALSE(cell->GetCollider()->Enabled());
}

TEST_F(SliderObjectTest, NoRefillOnceTheCountIsSpent) {
    PlaceableObject* a = Shown('A');
    const size_t nodes = Stack('A').GetNode().ChildCount();
    Stack('A').GenerateNewObject(0);
    EXPECT_EQ(Shown('A'), a);
    EXPECT_EQ(Label('A'), "x0");
    EXPECT_EQ(Stack('A').GetNode().ChildCount(), nodes);
    Stack('A').UpdarteSliderObject(-3);
    EXPECT_EQ(Label('A'), "x-3");
}

TEST_F(SliderObjectTest, ARefillDisplacedWhileStillGrowingShrinksAwayForGood) {
    PlaceableObject* a = Shown('A');
    const double t0 = DropAt(*a, -1.0f, -1.0f);
    PlaceableObject* refill = Shown('A');
    RunUntil(t0 + 0.1);  // the refill is still growing
    PressBack();
    RunUntil(t0 + 0.6);
    ExpectVec(refill->GetNode().LocalScale(), Vec3(0.0f));
    EXPECT_EQ(Shown('A'), a);
    EXPECT_EQ(Count('A'), 3);
}

}  // namespace
}  // namespace boxpack::test
