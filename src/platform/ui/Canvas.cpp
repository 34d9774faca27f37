/*
 * Fits a layout drawn in reference pixels to the engine's screen and finds the widget under a
 * screen pixel. Reference picks the sides to fit, ScaleFactor turns them and the screen size into
 * one scale, and Size and Refresh build on that scale. RefreshLayout places the canvas node before
 * the rectangles below it, since their places are derived from it.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/Reflection.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace boxpack {

namespace {

bool Near(Vec3 a, Vec3 b, float tolerance) {
    return glm::all(glm::lessThanEqual(glm::abs(a - b), Vec3(tolerance)));
}

// One enabled component is enough: a node whose Image has raycastTarget off still takes input
// through an enabled Button.
bool TakesInput(const Node& node) {
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        Component* c = node.ComponentAt(i);
        if (c->IsDestroyed() || !c->Enabled()) continue;
        if (dynamic_cast<Button*>(c) != nullptr) return true;
        if (auto* image = dynamic_cast<Image*>(c); image && image->raycastTarget) return true;
        if (auto* text = dynamic_cast<Text*>(c); text && text->raycastTarget) return true;
    }
    return false;
}

}  // namespace

void Canvas::Reflect(Reflector& r) {
    r.Field("referenceResolution", referenceResolution);
    r.Field("matchWidthOrHeight", matchWidthOrHeight, {.min = 0.0, .max = 1.0});
    r.Field("screenMatchMode", screenMatchMode);
    r.Field("followOrientation", followOrientation);
    r.Field("sortingOrder", sortingOrder);
}

std::string Canvas::Validate() const {
    // A side that is not a number fails these comparisons too, so it is reported as well.
    if (referenceResolution.x > 0.0f && referenceResolution.y > 0.0f) return {};
    return "referenceResolution must be positive on both sides";
}

Vec2 Canvas::Reference() const {
    const Engine& engine = GetEngine();
    const bool screenPortrait = engine.ScreenHeight() > engine.ScreenWidth();
    const bool referencePortrait = referenceResolution.y > referenceResolution.x;
    // A square counts as landscape, so a 1000 x 1000 screen turns a 1080 x 1920 reference into
    // 1920 x 1080.
    if (followOrientation && screenPortrait != referencePortrait)
        return {referenceResolution.y, referenceResolution.x};
    return referenceResolution;
}

float Canvas::ScaleFactor() const {
    const Engine& engine = GetEngine();
    const Vec2 reference = Reference();
    // A reference side that is not positive cannot be fitted; that side then asks for no scaling.
    const auto logRatio = [](int screen, float side) {
        return side > 0.0f ? std::log2(static_cast<float>(screen) / side) : 0.0f;
    };
    const float logWidth = logRatio(engine.ScreenWidth(), reference.x);
    const float logHeight = logRatio(engine.ScreenHeight(), reference.y);
    if (screenMatchMode == ScreenMatchMode::Expand) return std::exp2(std::min(logWidth, logHeight));
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // With a 1080 x 1920 reference on a 2160 x 1920 screen the logs are 1 and 0: a match of 0
    // gives 2, 1 gives 1, and 0.5 gives 2^0.5, about 1.41.
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

Vec2 Canvas::Size() const {
    const Engine& engine = GetEngine();
    return Vec2(static_cast<float>(engine.ScreenWidth()),
                static_cast<float>(engine.ScreenHeight())) /
           ScaleFactor();
}

void Canvas::Refresh() {
    Node& node = GetNode();
    const Engine& engine = GetEngine();
    const Vec3 centre(static_cast<float>(engine.ScreenWidth()) * 0.5f,
                      static_cast<float>(engine.ScreenHeight()) * 0.5f, 0.0f);
    const float scale = ScaleFactor();
    const Vec3 parentScale = node.Parent() != nullptr ? node.Parent()->LossyScale() : Vec3(1.0f);
    Vec3 localScale(scale);
    // Dividing by the parent's scale makes the world scale come out as the factor: a factor of 2
    // under a parent scaled by 4 needs a local 0.5. An axis the parent scales to 0 keeps the plain
    // factor, as there is nothing to divide by.
    for (int i = 0; i < 3; ++i)
        if (parentScale[i] != 0.0f) localScale[i] = scale / parentScale[i];

    // Written only on a change: every write moves the scene's change epoch, which physics
    // watches to skip its sync.
    if (!Near(node.LocalScale(), localScale, 1e-6f * scale)) node.SetLocalScale(localScale);
    // A quaternion and its negative are the same rotation, so the dot product's sign is dropped; 1
    // means no rotation.
    const bool rotated = std::abs(glm::dot(node.Rotation(), kIdentityRotation)) < 1.0f - 1e-6f;
    if (rotated || !Near(node.Position(), centre, 1e-3f))
        node.SetPositionAndRotation(centre, kIdentityRotation);
}

void Canvas::RefreshLayout() {
    Refresh();
    // Held as Refs and looked up again in the loop below, so a rectangle gone before its turn is
    // skipped.
    std::vector<Ref<RectTransform>> rects;
    GetNode().Visit(true, [&](const Node& n) {
        for (RectTransform* rect : n.GetComponents<RectTransform>()) rects.emplace_back(rect);
        return true;
    });
    for (auto& rect : rects)
        if (RectTransform* r = rect.Get()) r->Refresh();
}

Node* Canvas::RaycastWidget(Scene& scene, Vec2 screen) {
    Node* best = nullptr;
    // Compared only once best is set, so a first hit on a canvas of order -5 still counts.
    int bestOrder = 0;
    scene.VisitNodes(false, [&](const Node& node) {
        if (!TakesInput(node)) return true;
        Canvas* canvas = node.GetComponentInParent<Canvas>();
        if (canvas == nullptr || !canvas->Enabled()) return true;
        RectTransform* rect = node.GetComponent<RectTransform>();
        if (rect == nullptr || !rect->ContainsScreenPoint(screen)) return true;
        // Later in the walk is drawn later, on top.
        if (best == nullptr || canvas->sortingOrder >= bestOrder) {
            best = const_cast<Node*>(&node);
            bestOrder = canvas->sortingOrder;
        }
        return true;
    });
    return best;
}

}  // namespace boxpack
