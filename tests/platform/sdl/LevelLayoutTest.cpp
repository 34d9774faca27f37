// Every shipped level on the phone shapes we ship for, in a real window (under Xvfb): the
// container, every stack with its count and the HUD's widgets stay on the screen with a margin,
// the HUD's buttons keep off the conveyor and its boxes, the open lid keeps off the HUD, the play
// area spans the width of a portrait screen, a finger on the screen reaches every cell, and on the
// commonest phones every box on show and every button takes a tap a finger wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "game/GameComponents.h"
#include "grid/GridArea.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/BuildList.h"
#include "platform/gl/TextLayout.h"
#include "platform/gl/UiAtlas.h"
#include "platform/physics/BoxCollider.h"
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
// Every shipped level has one layer: a player meets each level on it (the layer carries over).
constexpr int kLayersPerLevel = 1;
// What stays clear at the screen's edges, in pixels.
constexpr float kMargin = 6.0f;
// Long enough for the walls of the layer to come on (1 s after the start).
constexpr int kSettleFrames = 70;
// The least share of a portrait phone's width (a screen at least kPhoneShape times as tall as
// wide) the play area (the container and the row of stacks together) spans, and the container
// alone where it is the wider of the two. A row of stacks set off to one side of the container,
// or a screen too short for the picture, keeps the container itself narrower.
constexpr float kLeastPortraitWidth = 0.84f;
constexpr float kLeastContainerWidth = 0.85f;
constexpr float kPhoneShape = 2.0f;
// The least size of a thing a finger taps, in CSS pixels (the window's pixels here), checked on
// the commonest phones' screens.
constexpr float kLeastTouchTarget = 48.0f;
bool CommonPhone(int width, int height) {
    return (width == 360 && height == 800) || (width == 390 && height == 844);
}

// A rectangle on the screen, in pixels; empty until something is added.
struct ScreenBox {
    Vec2 min{1e9f};
    Vec2 max{-1e9f};
    bool Empty() const { return min.x > max.x; }
    void Add(Vec2 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    bool Contains(Vec2 p) const {
        return !Empty() && p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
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

    // The point of the orthographic camera's plane under a screen point, and back: a held box
    // follows that point's moves in world x and z from where the pointer took it.
    Vec2 PointerOver(float x, float z) const {
        const Camera& camera = *Camera::Main(engine->GetScene());
        const auto plane = [&](Vec2 s) {
            const Vec3 p = camera.ScreenToWorldPoint(Vec3(s, 0.0f));
            return Vec2(p.x, p.z);
        };
        const Vec2 origin = plane(Vec2(0.0f));
        const glm::mat2 toWorld(plane(Vec2(1.0f, 0.0f)) - origin, plane(Vec2(0.0f, 1.0f)) - origin);
        return glm::inverse(toWorld) * (Vec2(x, z) - origin);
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

    // The boxes on show (the 1 x 1 ones the smallest) and the HUD's buttons take a tap at least
    // a finger wide both ways. A box takes the tap on its collider, the whole cell it fills:
    // drawn it is 0.95 of that. Keeps the smallest of each in `smallest`.
    struct Smallest {
        float target = 1e9f;
        float drawn = 1e9f;
        std::string name;
    };
    void ExpectFingerWideTargets(Scene& scene, Smallest& smallest) {
        std::vector<std::pair<std::string, ScreenBox>> targets;
        for (const SliderObject* stack : scene.FindComponents<SliderObject>()) {
            const Node* box = stack->currentObject.Get();
            ASSERT_NE(box, nullptr) << stack->GetNode().Path();
            const BoxCollider* collider = box->GetComponent<BoxCollider>();
            ASSERT_NE(collider, nullptr) << stack->GetNode().Path();
            ScreenBox hit;
            const Vec3 half = collider->Size() * 0.5f;
            for (int i = 0; i < 8; ++i)
                hit.Add(Project(
                    box->TransformPoint(collider->Center() + Vec3((i & 1) ? half.x : -half.x,
                                                                  (i & 2) ? half.y : -half.y,
                                                                  (i & 4) ? half.z : -half.z))));
            targets.emplace_back(stack->GetNode().Path() + "'s box", hit);
            const ScreenBox drawn = MeshesOf(*box);
            smallest.drawn =
                std::min({smallest.drawn, drawn.max.x - drawn.min.x, drawn.max.y - drawn.min.y});
        }
        for (Button* b : scene.Find("Level/HUD")->GetComponentsInChildren<Button>())
            targets.emplace_back(b->GetNode().Path(),
                                 WidgetOf(*b->GetNode().GetComponent<RectTransform>()));
        for (const auto& [name, box] : targets) {
            const Vec2 size = box.max - box.min;
            const float least = std::min(size.x, size.y);
            if (least < smallest.target) {
                smallest.target = least;
                smallest.name = name + " of " + scene.Name();
            }
            EXPECT_GE(least, kLeastTouchTarget)
                << name << " takes a tap on " << size.x << " x " << size.y;
        }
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

// Under the sanitizers each shape looks at every third hand-made level, each shape from another
// start, so that the shapes together still meet every level; the release run looks at all
// of them on every shape.
#ifdef BOXPACK_SANITIZED
constexpr int kHandMadeStride = 3;
#else
constexpr int kHandMadeStride = 1;
#endif

TEST_P(LevelLayoutTest, ThePlayAreaAndTheHudFitOnTheScreen) {
    const bool commonPhone = CommonPhone(GetParam().first, GetParam().second);
    Smallest smallest;
    const int shape = GetParam().first + GetParam().second;
    for (int index = kFirstLevelScene; index < engine->SceneCount(); ++index) {
        // A generated level (one with a recorded proof) has one layer; under the sanitizers a
        // sample of them is looked at.
        const std::string& file = engine->GetBuildList().scenes[static_cast<size_t>(index)];
        const bool generated = test::LevelProofs::Proven(file);
        if (generated && !test::LevelProofs::Sampled(file)) continue;
        if (!generated && (index + shape) % kHandMadeStride != 0) continue;
        for (int layer = 0; layer < (generated ? 1 : kLayersPerLevel); ++layer) {
            SCOPED_TRACE("build index " + std::to_string(index) + ", layer " +
                         std::to_string(layer));
            engine->GetStore().SetInt("Level", index - kFirstLevelScene + 1);
            engine->GetStore().SetInt("CurrentLayer", layer);
            std::string error;
            ASSERT_TRUE(engine->LoadBuildScene(index, &error)) << error;
            for (int i = 0; i < kSettleFrames; ++i) ASSERT_TRUE(runner->Step(false));
            Scene& scene = engine->GetScene();

            const Vec2 screen(static_cast<float>(engine->ScreenWidth()),
                              static_cast<float>(engine->ScreenHeight()));
            const ScreenBox container = MeshesOf(*scene.Find("Level/Container"), "Lid");
            ExpectOnScreen(container, "the container");
            // The open lid waits off the screen or clear of the HUD.
            const std::string layerPath =
                "Level/Container/Layer " + std::to_string(layer + 1) + "/Lid";
            const ScreenBox lid = MeshesOf(*scene.Find(layerPath));
            for (RectTransform* w :
                 scene.Find("Level/HUD/Gameplay")->GetComponentsInChildren<RectTransform>()) {
                const Node& node = w->GetNode();
                if (node.GetComponent<Text>() == nullptr && node.GetComponent<Image>() == nullptr)
                    continue;
                EXPECT_FALSE(lid.Overlaps(WidgetOf(*w))) << "the open lid under " << node.Path();
                EXPECT_FALSE(container.Overlaps(WidgetOf(*w)))
                    << "the container under " << node.Path();
            }
            // The HUD's buttons keep off the belt and the boxes a player reaches for.
            std::vector<std::pair<std::string, ScreenBox>> buttons;
            for (Button* b : scene.Find("Level/HUD/Gameplay")->GetComponentsInChildren<Button>())
                buttons.emplace_back(b->GetNode().Path(),
                                     WidgetOf(*b->GetNode().GetComponent<RectTransform>()));
            ASSERT_FALSE(buttons.empty());
            const ScreenBox belt = MeshesOf(*scene.Find("Level/Conveyor/Belt"));
            ScreenBox stacks;
            const GridArea* floor = scene.Find(layerPath.substr(0, layerPath.size() - 3) + "Floor")
                                        ->GetComponent<GridArea>();
            ASSERT_NE(floor, nullptr);
            const Coord corners[] = {{0, 0},
                                     {floor->sizeX - 1, 0},
                                     {0, floor->sizeY - 1},
                                     {floor->sizeX - 1, floor->sizeY - 1}};
            for (const auto& [name, button] : buttons)
                EXPECT_FALSE(belt.Overlaps(button)) << name << " sits on the belt";
            for (const SliderObject* stack : scene.FindComponents<SliderObject>()) {
                const std::string name = stack->GetNode().Path();
                const Node* box = stack->currentObject.Get();
                ASSERT_NE(box, nullptr) << name;
                const ScreenBox shown = MeshesOf(*box);
                ExpectOnScreen(shown, name + "'s box");
                stacks.Add(shown.min);
                stacks.Add(shown.max);
                // Every corner cell of the floor is reached: taken by its middle, the box is
                // brought over it by a finger that stays on the screen, or, where a drag would
                // need the finger past the screen's edge, the box is tapped and then the cell,
                // which shows on the screen clear of the HUD's buttons.
                const Vec2 taken = (shown.min + shown.max) * 0.5f;
                const Vec3 at = box->Position();
                for (Coord c : corners) {
                    const Vec3 cell = floor->Coord2Position(c);
                    const Vec2 finger =
                        taken + PointerOver(cell.x, cell.z) - PointerOver(at.x, at.z);
                    const bool dragged = finger.x >= 0.0f && finger.x <= screen.x &&
                                         finger.y >= 0.0f && finger.y <= screen.y - kMargin;
                    const Vec2 tap = Project(cell);
                    bool tapped = tap.x >= kMargin && tap.x <= screen.x - kMargin &&
                                  tap.y >= kMargin && tap.y <= screen.y - kMargin;
                    for (const auto& [buttonName, button] : buttons)
                        tapped = tapped && !button.Contains(tap);
                    EXPECT_TRUE(dragged || tapped)
                        << name << "'s box over cell (" << c.X << ", " << c.Y
                        << ") needs the finger at (" << finger.x << ", " << finger.y
                        << "), and a tap on the cell at (" << tap.x << ", " << tap.y
                        << ") misses the floor";
                }
                for (const auto& [buttonName, button] : buttons)
                    EXPECT_FALSE(shown.Overlaps(button)) << name << "'s box under " << buttonName;
                Text* count = stack->objectCount.Get();
                ASSERT_NE(count, nullptr) << name;
                const ScreenBox label = LabelOf(*count);
                ExpectOnScreen(label, name + "'s count");
                for (const auto& [buttonName, button] : buttons)
                    EXPECT_FALSE(label.Overlaps(button)) << name << "'s count under " << buttonName;
            }
            if (screen.y >= kPhoneShape * screen.x) {
                const float wide = container.max.x - container.min.x;
                const float spanned = std::max(container.max.x, stacks.max.x) -
                                      std::min(container.min.x, stacks.min.x);
                EXPECT_GE(spanned, kLeastPortraitWidth * screen.x)
                    << "the container and the stacks span " << spanned << " of " << screen.x;
                if (wide >= stacks.max.x - stacks.min.x)
                    EXPECT_GE(wide, kLeastContainerWidth * screen.x)
                        << "the container spans " << wide << " of " << screen.x;
            }
            // The tutorial's lines keep clear of "TAP TO PLAY" and of the HUD's title and figures.
            for (const char* line : {"Level/HUD/Tutorial Text", "Level/HUD/Slide Text"}) {
                RectTransform* text = scene.Find(line) != nullptr
                                          ? scene.Find(line)->GetComponent<RectTransform>()
                                          : nullptr;
                if (text == nullptr) continue;
                const ScreenBox shown = WidgetOf(*text);
                EXPECT_FALSE(shown.Overlaps(WidgetOf(
                    *scene.Find("Level/HUD/Tap To Play/Band")->GetComponent<RectTransform>())))
                    << line << " under TAP TO PLAY";
                for (const char* label : {"Level", "Moves", "Gold"})
                    EXPECT_FALSE(shown.Overlaps(
                        WidgetOf(*scene.Find(std::string("Level/HUD/Gameplay/") + label)
                                      ->GetComponent<RectTransform>())))
                        << line << " at " << shown << " over " << label;
            }
            // The start screen's buttons (the daily level, the calendar) keep clear of "TAP TO
            // PLAY", of each other and of the HUD's title, figures and buttons.
            if (Node* start = scene.Find("Level/HUD/Start")) {
                std::vector<std::pair<std::string, ScreenBox>> startButtons;
                for (Button* b : start->GetComponentsInChildren<Button>())
                    startButtons.emplace_back(
                        b->GetNode().Path(), WidgetOf(*b->GetNode().GetComponent<RectTransform>()));
                const ScreenBox band = WidgetOf(
                    *scene.Find("Level/HUD/Tap To Play/Band")->GetComponent<RectTransform>());
                for (size_t i = 0; i < startButtons.size(); ++i) {
                    const auto& [name, shown] = startButtons[i];
                    ExpectOnScreen(shown, name);
                    EXPECT_FALSE(shown.Overlaps(band))
                        << name << " at " << shown << " over TAP TO PLAY at " << band;
                    for (size_t j = i + 1; j < startButtons.size(); ++j)
                        EXPECT_FALSE(shown.Overlaps(startButtons[j].second))
                            << name << " over " << startButtons[j].first;
                    for (const char* label : {"Level", "Moves", "Gold"})
                        EXPECT_FALSE(shown.Overlaps(
                            WidgetOf(*scene.Find(std::string("Level/HUD/Gameplay/") + label)
                                          ->GetComponent<RectTransform>())))
                            << name << " at " << shown << " over " << label;
                    for (const auto& [buttonName, button] : buttons)
                        EXPECT_FALSE(shown.Overlaps(button)) << name << " over " << buttonName;
                }
            }
            if (commonPhone) ExpectFingerWideTargets(scene, smallest);
            ExpectWidgetsOnScreen("Level/HUD/Gameplay");
            ExpectWidgetsOnScreen("Level/HUD/Fail Screen");
            ExpectWidgetsOnScreen("Level/HUD/Success Screen");
        }
    }
    if (commonPhone)
        std::cout << "the smallest touch target: " << smallest.target << " CSS px, "
                  << smallest.name << "; the smallest box drawn: " << smallest.drawn << " CSS px\n";
}

INSTANTIATE_TEST_SUITE_P(PhoneShapes, LevelLayoutTest,
                         ::testing::Values(std::pair{360, 800}, std::pair{390, 844},
                                           std::pair{432, 960}, std::pair{540, 960},
                                           std::pair{768, 1024}, std::pair{960, 540},
                                           std::pair{1024, 768}, std::pair{844, 390}),
                         [](const auto& test) {
                             return std::to_string(test.param.first) + "x" +
                                    std::to_string(test.param.second);
                         });

}  // namespace
}  // namespace boxpack
