// Every shipped level on the phone shapes we ship for, in a real window (under Xvfb): the
// container, every stack with its count and the HUD's widgets stay on the screen with a margin,
// and the HUD's buttons keep off the conveyor and its boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GameComponents.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/BuildList.h"
#include "platform/gl/TextLayout.h"
#include "platform/gl/UiAtlas.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/sdl/NativeRunner.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "supply/SliderObject.h"
#include "support/LevelProofs.h"
#include "support/WindowFixture.h"

namespace boxpack {
namespace {

constexpr int kFirstLevelScene = 2;
constexpr int kLayersPerLevel = 2;
// What stays clear at the screen's edges, in pixels.
constexpr float kMargin = 6.0f;
// Long enough for the walls of the layer to come on (1 s after the start).
constexpr int kSettleFrames = 70;

// A rectangle on the screen, in pixels; empty until something is added.
struct ScreenBox {
    Vec2 min{1e9f};
    Vec2 max{-1e9f};
    bool Empty() const { return min.x > max.x; }
    void Add(Vec2 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    bool Overlaps(const ScreenBox& o) const {
        return !Empty() && !o.Empty() && min.x < o.max.x && o.min.x < max.x && min.y < o.max.y &&
               o.min.y < max.y;
    }
};

std::ostream& operator<<(std::ostream& os, const ScreenBox& b) {
    return os << "(" << b.min.x << ", " << b.min.y << ") to (" << b.max.x << ", " << b.max.y << ")";
}

class LevelLayoutTest : public test::WindowFixture,
                        public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    UiAtlas atlas;

    static void SetUpTestSuite() {
        RegisterGameComponents();
        WindowFixture::SetUpTestSuite();
    }

    void SetUp() override {
        NativeRunner::Options options;
        options.path = BOXPACK_SOURCE_DIR "/assets/build.json";
        options.width = GetParam().first;
        options.height = GetParam().second;
        options.fixedFrameTime = 1.0f / 60.0f;
        options.hidden = true;
        Open(options);
    }

    Vec2 Project(Vec3 world) const {
        return Vec2(Camera::Main(engine->GetScene())->WorldToScreenPoint(world));
    }

    // The projected corners of every drawn mesh at or under `root`, leaving out the subtrees
    // named `skip`.
    ScreenBox MeshesOf(const Node& root, const std::string& skip = {}) const {
        ScreenBox box;
        const auto visit = [&](const Node& node, const auto& self) -> void {
            if (!node.ActiveInHierarchy() || (!skip.empty() && node.Name() == skip)) return;
            for (const MeshRenderer* r : node.GetComponents<MeshRenderer>()) {
                if (!r->Enabled() || r->mesh == nullptr) continue;
                for (const Vec3& v : r->mesh->vertices) box.Add(Project(node.TransformPoint(v)));
            }
            for (size_t i = 0; i < node.ChildCount(); ++i) self(*node.Child(i), self);
        };
        visit(root, visit);
        return box;
    }

    // The projected glyphs of a label in the world, laid out as the renderer lays them out.
    ScreenBox LabelOf(Text& text) const {
        TextLayout::Options options;
        options.size = text.fontSize;
        options.alignment = text.alignment;
        options.wrap = false;
        ScreenBox box;
        const Node& node = text.GetNode();
        for (const GlyphQuad& q : TextLayout::Layout(atlas, text.Runs(), options).quads)
            for (Vec2 corner : {q.min, q.max, Vec2(q.min.x, q.max.y), Vec2(q.max.x, q.min.y)})
                box.Add(Project(node.TransformPoint(Vec3(corner * 0.01f, 0.0f))));
        return box;
    }

    static ScreenBox WidgetOf(RectTransform& widget) {
        const Rect r = widget.ScreenRect();
        ScreenBox box;
        box.Add(r.min);
        box.Add(r.Max());
        return box;
    }

    void ExpectOnScreen(const ScreenBox& box, const std::string& what) const {
        const Vec2 screen(static_cast<float>(engine->ScreenWidth()),
                          static_cast<float>(engine->ScreenHeight()));
        ASSERT_FALSE(box.Empty()) << what << " shows nothing";
        EXPECT_TRUE(box.min.x >= kMargin && box.min.y >= kMargin &&
                    box.max.x <= screen.x - kMargin && box.max.y <= screen.y - kMargin)
            << what << " at " << box << " leaves the " << screen.x << " x " << screen.y
            << " screen";
    }

    // Every widget that draws something under `path`, the group shown for the check.
    void ExpectWidgetsOnScreen(const std::string& path) {
        Node* group = engine->GetScene().Find(path);
        ASSERT_NE(group, nullptr) << path;
        const bool wasActive = group->ActiveSelf();
        group->SetActive(true);
        for (RectTransform* w : group->GetComponentsInChildren<RectTransform>()) {
            const Node& node = w->GetNode();
            const bool draws =
                node.GetComponent<Text>() != nullptr || node.GetComponent<Image>() != nullptr;
            // Backdrops cover the screen on purpose; they stretch to its edges.
            if (!draws || w->AnchorMin() != w->AnchorMax()) continue;
            ExpectOnScreen(WidgetOf(*w), node.Path());
        }
        group->SetActive(wasActive);
    }
};

TEST_P(LevelLayoutTest, ThePlayAreaAndTheHudFitOnTheScreen) {
    for (int index = kFirstLevelScene; index < engine->SceneCount(); ++index) {
        // A generated level (one with a recorded proof) has one layer; under the sanitizers a
        // sample of them is looked at.
        const std::string& file = engine->GetBuildList().scenes[static_cast<size_t>(index)];
        const bool generated = test::LevelProofs::Proven(file);
        if (generated && !test::LevelProofs::Sampled(file)) continue;
        for (int layer = 0; layer < (generated ? 1 : kLayersPerLevel); ++layer) {
            SCOPED_TRACE("build index " + std::to_string(index) + ", layer " +
                         std::to_string(layer));
            engine->GetStore().SetInt("Level", index - kFirstLevelScene + 1);
            engine->GetStore().SetInt("CurrentLayer", layer);
            std::string error;
            ASSERT_TRUE(engine->LoadBuildScene(index, &error)) << error;
            for (int i = 0; i < kSettleFrames; ++i) ASSERT_TRUE(runner->Step(false));
            Scene& scene = engine->GetScene();

            // The open lid waits out of the way, off the screen if it likes.
            ExpectOnScreen(MeshesOf(*scene.Find("Level/Container"), "Lid"), "the container");
            // The HUD's buttons keep off the belt and the boxes a player reaches for.
            std::vector<std::pair<std::string, ScreenBox>> buttons;
            for (Button* b : scene.Find("Level/HUD/Gameplay")->GetComponentsInChildren<Button>())
                buttons.emplace_back(b->GetNode().Path(),
                                     WidgetOf(*b->GetNode().GetComponent<RectTransform>()));
            ASSERT_FALSE(buttons.empty());
            const ScreenBox belt = MeshesOf(*scene.Find("Level/Conveyor/Belt"));
            for (const auto& [name, button] : buttons)
                EXPECT_FALSE(belt.Overlaps(button)) << name << " sits on the belt";
            for (const SliderObject* stack : scene.FindComponents<SliderObject>()) {
                const std::string name = stack->GetNode().Path();
                const Node* box = stack->currentObject.Get();
                ASSERT_NE(box, nullptr) << name;
                const ScreenBox shown = MeshesOf(*box);
                ExpectOnScreen(shown, name + "'s box");
                for (const auto& [buttonName, button] : buttons)
                    EXPECT_FALSE(shown.Overlaps(button)) << name << "'s box under " << buttonName;
                Text* count = stack->objectCount.Get();
                ASSERT_NE(count, nullptr) << name;
                ExpectOnScreen(LabelOf(*count), name + "'s count");
            }
            ExpectWidgetsOnScreen("Level/HUD/Gameplay");
            ExpectWidgetsOnScreen("Level/HUD/Fail Screen");
            ExpectWidgetsOnScreen("Level/HUD/Success Screen");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PhoneShapes, LevelLayoutTest,
                         ::testing::Values(std::pair{360, 800}, std::pair{432, 960},
                                           std::pair{540, 960}, std::pair{768, 1024},
                                           std::pair{960, 540}),
                         [](const auto& test) {
                             return std::to_string(test.param.first) + "x" +
                                    std::to_string(test.param.second);
                         });

}  // namespace
}  // namespace boxpack
