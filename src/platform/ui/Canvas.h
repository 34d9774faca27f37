#pragma once

#include <utility>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/data/Reflection.h"
#include "platform/ui/RectTransform.h"

namespace boxpack {

class Node;
class Scene;

// How a canvas fits its reference resolution to the screen.
enum class ScreenMatchMode {
    // A log blend of the width's and the height's ratio, by matchWidthOrHeight.
    MatchWidthOrHeight = 0,
    // The smaller ratio: the whole reference rectangle stays on the screen, the canvas grows
    // the other way.
    Expand = 1,
};

template <>
struct EnumNames<ScreenMatchMode> {
    static constexpr std::pair<ScreenMatchMode, const char*> entries[] = {
        {ScreenMatchMode::MatchWidthOrHeight, "MatchWidthOrHeight"},
        {ScreenMatchMode::Expand, "Expand"},
    };
};

// A screen-space canvas: it keeps its node at the screen's centre in pixels, unrotated, scaled
// by the scale factor, so a widget's world x, y below it are its screen pixels. Widgets are laid
// out in reference pixels; the scale factor fits the reference resolution to the screen,
// blending width and height on a log scale. It follows the engine's screen size.
class Canvas final : public Component {
public:
    // The screen the layout is designed for, in pixels (portrait).
    Vec2 referenceResolution{1080.0f, 1920.0f};
    // 0 fits the width, 1 the height, in between a log blend of the two.
    float matchWidthOrHeight = 0.0f;
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // When set, a screen of the other orientation (landscape for a portrait reference) is
    // fitted to the reference resolution with its sides swapped.
    bool followOrientation = false;
    // Canvases with a higher order sit above (they get presses first); equal orders stack in
    // hierarchy order.
    int sortingOrder = 0;

    // Screen pixels per reference pixel for the current screen size.
    float ScaleFactor() const;
    // The reference resolution for the current screen: swapped when followOrientation asks.
    Vec2 Reference() const;
    // The canvas's size in reference pixels: the screen divided by the scale factor.
    Vec2 Size() const;
    // The canvas's rectangle in its node's space, centred on the node.
    Rect LocalRect() const { return {-Size() * 0.5f, Size()}; }

    // Places the node for the current screen size (writes the transform only when it changed).
    void Refresh();
    // Refresh, then every RectTransform below the canvas, parents before children (the renderer
    // calls it before drawing).
    void RefreshLayout();

    // The topmost widget on an enabled canvas under a screen pixel that takes input: a Button
    // (interactable or not), or an Image or Text with raycastTarget, each enabled, with a
    // RectTransform that contains the pixel. Highest sorting order first, then the last in
    // hierarchy order. Null when none.
    static Node* RaycastWidget(Scene& scene, Vec2 screen);

    void Reflect(Reflector& r) override;
    // Scene data must give a reference resolution of positive sides.
    std::string Validate() const override;
    void Awake() override { Refresh(); }
    void Update() override { Refresh(); }
};

}  // namespace boxpack
