/*
 * Measures a world box once along the view axes of its node, then turns that rectangle into a
 * camera height and a lens shift for the current screen. Start must run before a fit means
 * anything, since it stores the rectangle that Fit reads. Update compares the screen's size with
 * the one last tried and calls Fit when they differ. Later changes to the box or the node's pose
 * have no effect on fitting until Start measures again.
 */
#include "platform/render/CameraFit.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/data/Reflection.h"
#include "platform/render/Camera.h"

namespace boxpack {

namespace {

// A share of the screen below which no box can be fitted.
constexpr float kLeastOpening = 0.05f;

// Fit divides by both openings, so this check also keeps its divisors at 0.05 or more. Insets of
// 0.5 and 0.46 on opposite sides leave 0.04 and are refused.
bool InsetsLeaveRoom(Vec4 insets) {
    return glm::all(glm::greaterThanEqual(insets, Vec4(0.0f))) &&
           1.0f - insets.x - insets.y >= kLeastOpening &&
           1.0f - insets.z - insets.w >= kLeastOpening;
}

}  // namespace

void CameraFit::Reflect(Reflector& r) {
    r.Field("center", center);
    r.Field("size", size);
    r.Field("portraitInsets", portraitInsets);
    r.Field("landscapeInsets", landscapeInsets);
    r.Method("Fit", [this] { Fit(); });
}

std::string CameraFit::Validate() const {
    const Camera* camera = GetNode().GetComponent<Camera>();
    if (camera == nullptr || !camera->orthographic)
        return "a CameraFit needs an orthographic Camera on its node";
    if (!InsetsLeaveRoom(portraitInsets) || !InsetsLeaveRoom(landscapeInsets))
        return "insets must be at least 0 and leave at least 5 % of the screen each way";
    if (!glm::all(glm::greaterThanEqual(size, Vec3(0.0f)))) return "size must not be negative";
    return {};
}

void CameraFit::Start() {
    const Node& node = GetNode();
    const Quat toView = glm::inverse(node.Rotation());
    const Vec3 half = size * 0.5f;
    // The three low bits of i pick the corner: i = 5 is binary 101 and takes +x, -y, +z. Under a
    // rotated view any corner can be the outermost, so all eight are measured.
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner = center + Vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                                          (i & 4) ? half.z : -half.z);
        const Vec2 view(toView * (corner - node.Position()));
        // The first corner seeds both bounds; starting from zero would stretch the rectangle to
        // include the view's axis.
        viewMin_ = i == 0 ? view : glm::min(viewMin_, view);
        viewMax_ = i == 0 ? view : glm::max(viewMax_, view);
    }
    Fit();
}

void CameraFit::Update() {
    const Engine& engine = GetEngine();
    if (engine.ScreenWidth() != fittedWidth_ || engine.ScreenHeight() != fittedHeight_) Fit();
}

void CameraFit::Fit() {
    Camera* camera = GetNode().GetComponent<Camera>();
    const Engine& engine = GetEngine();
    // Recorded before the early returns, so a size that cannot be fitted is not tried again on
    // each update.
    fittedWidth_ = engine.ScreenWidth();
    fittedHeight_ = engine.ScreenHeight();
    if (camera == nullptr || fittedWidth_ <= 0 || fittedHeight_ <= 0) return;
    const Vec4 insets = fittedHeight_ > fittedWidth_ ? portraitInsets : landscapeInsets;
    if (!InsetsLeaveRoom(insets)) return;
    const float aspect = camera->Aspect();
    const float openWidth = 1.0f - insets.x - insets.y;
    const float openHeight = 1.0f - insets.z - insets.w;
    // For an extent of 8 by 4, an opening of 0.8 by 1 and an aspect of 1, the width decides: max(4
    // / 1, 8 / 0.8) * 0.5 = 5.
    const Vec2 extent = viewMax_ - viewMin_;
    // Half the view's height that fits the box both ways; a box of no size keeps the camera's.
    const float halfHeight =
        std::max(extent.y / openHeight, extent.x / (openWidth * aspect)) * 0.5f;
    if (halfHeight <= 0.0f) return;
    camera->orthographicSize = halfHeight;
    // The box's centre goes to the opening's centre, in normalised screen units.
    const Vec2 middle = (viewMin_ + viewMax_) * 0.5f;
    // The opening runs from -1 + 2 * left to 1 - 2 * right, so its centre is left - right: insets
    // of 0.2 and 0 put it at 0.2. Vertically it is bottom - top, as y points up.
    const Vec2 opening(insets.x - insets.y, insets.w - insets.z);
    camera->lensShift = Vec2(middle.x / (halfHeight * aspect), middle.y / halfHeight) - opening;
}

}  // namespace boxpack
