#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/Node.h"
#include "platform/data/Reflection.h"
#include "platform/ui/Canvas.h"

namespace boxpack {

void RectTransform::Reflect(Reflector& r) {
    // Dumps read these fields; they should show where the widget is now, tweens included.
    if (Awoken() && !IsDestroyed()) Refresh();
    r.Field("anchorMin", anchorMin_);
    r.Field("anchorMax", anchorMax_);
    r.Field("pivot", pivot_);
    r.Field("anchoredPosition", anchoredPosition_);
    r.Field("sizeDelta", sizeDelta_);
    // Fields have just been read (by the scene reader) before any layout: note where the node
    // stands, so the first layout can tell a later move (an instantiation pose) from the data.
    if (!laidOut_ && HasNode()) {
        dataRead_ = true;
        dataLocal_ = Vec2(GetNode().LocalPosition());
        dataAnchoredPosition_ = anchoredPosition_;
    }
}

void RectTransform::SetAnchorMin(Vec2 anchor) {
    Refresh();
    anchorMin_ = anchor;
    Refresh();
}

void RectTransform::SetAnchorMax(Vec2 anchor) {
    Refresh();
    anchorMax_ = anchor;
    Refresh();
}

void RectTransform::SetPivot(Vec2 pivot) {
    Refresh();
    pivot_ = pivot;
    Refresh();
}

Vec2 RectTransform::AnchoredPosition() {
    Refresh();
    return anchoredPosition_;
}

void RectTransform::SetAnchoredPosition(Vec2 position) {
    // Whatever moved the node before this call is taken in first, so this value is not
    // mistaken for a stale one.
    Refresh();
    anchoredPosition_ = position;
    Refresh();
}

void RectTransform::SetSizeDelta(Vec2 size) {
    Refresh();
    sizeDelta_ = size;
    Refresh();
}

Rect RectTransform::ParentRect() const {
    const Node* parent = GetNode().Parent();
    if (parent == nullptr) return {};
    if (const Canvas* canvas = parent->GetComponent<Canvas>()) return canvas->LocalRect();
    if (const RectTransform* rect = parent->GetComponent<RectTransform>()) return rect->LocalRect();
    return {};
}

Vec2 RectTransform::Size() const {
    if (const Canvas* canvas = GetNode().GetComponent<Canvas>()) return canvas->Size();
    return ParentRect().size * (anchorMax_ - anchorMin_) + sizeDelta_;
}

Rect RectTransform::LocalRect() const {
    if (const Canvas* canvas = GetNode().GetComponent<Canvas>()) return canvas->LocalRect();
    const Vec2 size = Size();
    return {-pivot_ * size, size};
}

void RectTransform::Refresh() {
    // Top-down: a widget's place depends on its parents' places, up to the canvas.
    std::vector<Node*> chain;
    for (Node* n = GetNode().Parent(); n != nullptr; n = n->Parent()) chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (Canvas* canvas = (*it)->GetComponent<Canvas>()) canvas->Refresh();
        if (RectTransform* rect = (*it)->GetComponent<RectTransform>()) rect->RefreshSelf();
    }
    RefreshSelf();
}

void RectTransform::RefreshSelf() {
    Node& node = GetNode();
    if (Canvas* canvas = node.GetComponent<Canvas>()) {
        canvas->Refresh();
        return;
    }
    const Rect parent = ParentRect();
    const Vec2 anchorPoint =
        parent.min + parent.size * (anchorMin_ + (anchorMax_ - anchorMin_) * pivot_);
    const Vec3 local = node.LocalPosition();
    const Vec2 localXY(local);
    // The node moved under us (a tween, a SetPosition) while the anchored position stayed:
    // the anchored position follows the node, measured in the layout it moved in.
    const bool moved =
        laidOut_ ? anchoredPosition_ == laidAnchoredPosition_ && localXY != laidLocal_
                 : dataRead_ && anchoredPosition_ == dataAnchoredPosition_ && localXY != dataLocal_;
    const Vec2 movedIn = laidOut_ ? laidAnchorPoint_ : anchorPoint;
    if (moved) anchoredPosition_ = localXY - movedIn;
    const Vec2 wanted = moved && anchorPoint == movedIn ? localXY : anchorPoint + anchoredPosition_;
    if (wanted != localXY) node.SetLocalPosition(Vec3(wanted, local.z));
    laidOut_ = true;
    laidAnchorPoint_ = anchorPoint;
    laidAnchoredPosition_ = anchoredPosition_;
    laidLocal_ = wanted;
}

Rect RectTransform::ScreenRect() {
    Refresh();
    const Rect local = LocalRect();
    const Mat4& toWorld = GetNode().LocalToWorld();
    Vec2 lo(0.0f), hi(0.0f);
    const Vec2 corners[4] = {
        local.min, {local.Max().x, local.min.y}, local.Max(), {local.min.x, local.Max().y}};
    for (int i = 0; i < 4; ++i) {
        const Vec2 p(toWorld * Vec4(corners[i], 0.0f, 1.0f));
        lo = i == 0 ? p : glm::min(lo, p);
        hi = i == 0 ? p : glm::max(hi, p);
    }
    return {lo, hi - lo};
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) {
    Refresh();
    // On a screen-space canvas world x, y are pixels: undo the node's 2D placement.
    const Mat4& m = GetNode().LocalToWorld();
    const Vec2 a(m[0]), b(m[1]), t(m[3]);
    const float det = a.x * b.y - a.y * b.x;
    if (std::abs(det) < 1e-12f) return false;
    const Vec2 d = screen - t;
    const Vec2 local((d.x * b.y - d.y * b.x) / det, (a.x * d.y - a.y * d.x) / det);
    const Rect rect = LocalRect();
    if (rect.size.x < 0.0f || rect.size.y < 0.0f) return false;
    return rect.Contains(local);
}

}  // namespace boxpack
