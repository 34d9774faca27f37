#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace boxpack {

// An axis-aligned rectangle: lower-left corner and size.
struct Rect {
    Vec2 min{0.0f};
    Vec2 size{0.0f};
    Vec2 Max() const { return min + size; }
    Vec2 Center() const { return min + size * 0.5f; }
    // Edges included.
    bool Contains(Vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
    }
    bool operator==(const Rect&) const = default;
};

// The layout of a UI widget inside its parent's rectangle (the parent's RectTransform, or the
// Canvas it sits on; any other parent counts as an empty rectangle at its origin).
//
// Anchors are fractions of the parent's rectangle; the widget is the anchors' rectangle grown by
// sizeDelta, and its pivot (a fraction of the widget) sits at anchoredPosition from the anchors'
// point at the pivot fraction. The node's local x, y stay in step with the anchored position
// both ways: a setter moves the node, and a node moved by anything else (a tween) moves the
// anchored position. When the parent's rectangle changes (the screen size), the anchored
// position stays and the node moves. Scene data: the anchored position wins over the node's
// local position, unless the node is moved after the data is read (a template instantiated at a
// pose); the local z is the node's own.
class RectTransform final : public Component {
public:
    // Fractions of the parent's rectangle, (0, 0) lower-left; (0.5, 0.5) by default.
    Vec2 AnchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vec2 anchor);
    Vec2 AnchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vec2 anchor);
    // A fraction of the widget's own rectangle; (0.5, 0.5) by default.
    Vec2 Pivot() const { return pivot_; }
    void SetPivot(Vec2 pivot);
    // Parent units (on a canvas: reference pixels). Reading it first takes in any move of the
    // node.
    Vec2 AnchoredPosition();
    void SetAnchoredPosition(Vec2 position);
    // Parent units added to the anchors' span; (100, 100) by default.
    Vec2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vec2 size);

    // The widget's size in its parent's units (may be negative when sizeDelta shrinks it past
    // nothing; such a widget contains no point).
    Vec2 Size() const;
    // The widget's rectangle in its node's local space (the pivot at the origin). On a node with
    // a Canvas: the canvas's rectangle.
    Rect LocalRect() const;
    // The bounds of the widget on the screen, in pixels, for a widget on a screen-space canvas.
    Rect ScreenRect();
    // Whether a screen pixel falls on the widget (rotated and scaled with its node; a widget
    // scaled to nothing contains no point).
    bool ContainsScreenPoint(Vec2 screen);

    // Brings the node's position in step with the layout, and the layouts above it first.
    void Refresh();

    void Reflect(Reflector& r) override;
    void Awake() override { Refresh(); }
    void Update() override { Refresh(); }

private:
    // This widget's rectangle in its parent's local space before any of its own placement: the
    // parent's local rectangle.
    Rect ParentRect() const;
    void RefreshSelf();

    Vec2 anchorMin_{0.5f};
    Vec2 anchorMax_{0.5f};
    Vec2 pivot_{0.5f};
    Vec2 anchoredPosition_{0.0f};
    Vec2 sizeDelta_{100.0f};

    // Where scene data left the node and the anchored position, before the first layout.
    bool dataRead_ = false;
    Vec2 dataLocal_{0.0f};
    Vec2 dataAnchoredPosition_{0.0f};
    // What the last refresh laid out: the anchors' point, the anchored position and the node's
    // local x, y it wrote.
    bool laidOut_ = false;
    Vec2 laidAnchorPoint_{0.0f};
    Vec2 laidAnchoredPosition_{0.0f};
    Vec2 laidLocal_{0.0f};
};

}  // namespace boxpack
