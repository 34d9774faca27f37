/*
 * Measures world-space points as a flat rectangle in the camera's view, then picks an orthographic
 * size and a lens shift that put this rectangle inside the unobstructed part of the screen. Start
 * stores the pose that every later measurement is taken from, so it has to run before Measure.
 * Measure fills one extent for portrait screens and one for the others, and ends in Fit. Fit works
 * from these stored extents and the current screen size alone, so a resize costs no new walk over
 * the nodes. Clearance and Wide choose the layout that Fit reads.
 */
#include "platform/render/CameraFit.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/data/Reflection.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"

namespace boxpack {

namespace {

// A share of the screen below which no box can be fitted.
constexpr float kLeastOpening = 0.05f;

// The arguments are shares of the screen: left 0.5 and right 0.46 leave 0.04 of the width, which
// is refused. A NaN fails the comparison and is refused too.
bool LeavesRoom(Vec4 clearance) {
    return 1.0f - clearance.x - clearance.y >= kLeastOpening &&
           1.0f - clearance.z - clearance.w >= kLeastOpening;
}

// Also false when a component is NaN, since every comparison with NaN is false.
bool NotNegative(Vec4 v) {
    return glm::all(glm::greaterThanEqual(v, Vec4(0.0f)));
}

}  // namespace

void CameraFit::Reflect(Reflector& r) {
    r.Field("center", center);
    r.Field("size", size);
    r.Field("nodes", nodes);
    r.Field("leaveOut", leaveOut);
    r.Field("portraitLeaveOut", portraitLeaveOut);
    r.Field("portraitInsets", portraitInsets);
    r.Field("landscapeInsets", landscapeInsets);
    r.Field("referenceResolution", referenceResolution);
    r.Field("portraitBands", portraitBands);
    r.Field("landscapeBands", landscapeBands);
    r.Field("alignment", alignment);
    r.Field("wideAspect", wideAspect);
    r.Field("wideInsets", wideInsets);
    r.Field("wideBands", wideBands);
    r.Method("Fit", [this] { Fit(); });
}

std::string CameraFit::Validate() const {
    const Camera* camera = GetNode().GetComponent<Camera>();
    if (camera == nullptr || !camera->orthographic)
        return "a CameraFit needs an orthographic Camera on its node";
    // Only the insets are tested for room here; the bands' share depends on the screen's size, so
    // Fit tests the sum of both each time.
    if (!NotNegative(portraitInsets) || !NotNegative(landscapeInsets) || !NotNegative(wideInsets) ||
        !LeavesRoom(portraitInsets) || !LeavesRoom(landscapeInsets) || !LeavesRoom(wideInsets))
        return "insets must be at least 0 and leave at least 5 % of the screen each way";
    if (!NotNegative(portraitBands) || !NotNegative(landscapeBands) || !NotNegative(wideBands))
        return "bands must not be negative";
    // Written as a negated >= so that NaN is refused as well.
    if (!(wideAspect >= 0.0f)) return "wideAspect must not be negative";
    if (!glm::all(glm::greaterThanEqual(referenceResolution, Vec2(0.0f))))
        return "referenceResolution must not be negative";
    if (!glm::all(glm::greaterThanEqual(size, Vec3(0.0f)))) return "size must not be negative";
    if (!glm::all(glm::greaterThanEqual(alignment, Vec2(0.0f))) ||
        !glm::all(glm::lessThanEqual(alignment, Vec2(1.0f))))
        return "alignment must lie between 0 and 1 both ways";
    return {};
}

void CameraFit::Add(Extent& extent, Vec3 world) const {
    // Dropping the view's z loses nothing, because depth does not change the size of things in an
    // orthographic view.
    const Vec2 view(toView_ * (world - origin_));
    // The first point replaces the initial zeros; merging with them would stretch the bounds to
    // the view's axis. The flag is therefore set only after both corners are written.
    extent.min = extent.measured ? glm::min(extent.min, view) : view;
    extent.max = extent.measured ? glm::max(extent.max, view) : view;
    extent.measured = true;
}

void CameraFit::AddMeshes(Extent& extent, const Node& node,
                          const std::vector<std::string>& skip) const {
    // Returning before the children are visited leaves out the whole subtree. The listed root
    // nodes are tested by name too.
    if (std::find(skip.begin(), skip.end(), node.Name()) != skip.end()) return;
    for (const MeshRenderer* renderer : node.GetComponents<MeshRenderer>())
        if (renderer->mesh != nullptr)
            for (const Vec3& v : renderer->mesh->vertices) Add(extent, node.TransformPoint(v));
    for (const LineRenderer* line : node.GetComponents<LineRenderer>())
        for (int i = 0; i < static_cast<int>(line->Positions().size()); ++i)
            Add(extent, line->WorldPosition(i));
    for (size_t i = 0; i < node.ChildCount(); ++i) AddMeshes(extent, *node.Child(i), skip);
}

CameraFit::Extent CameraFit::MeasureWith(const std::vector<std::string>& skip) const {
    Extent extent;
    // A box with just one or two zero axes still counts, as a flat box or a line.
    if (size != Vec3(0.0f)) {
        const Vec3 half = size * 0.5f;
        // The three low bits of i choose the corner's signs: i = 5 (binary 101) gives +x, -y, +z.
        for (int i = 0; i < 8; ++i)
            Add(extent, center + Vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                                      (i & 4) ? half.z : -half.z));
    }
    for (const Ref<Node>& n : nodes)
        if (const Node* root = n.Get()) AddMeshes(extent, *root, skip);
    return extent;
}

void CameraFit::Start() {
    const Node& node = GetNode();
    origin_ = node.Position();
    toView_ = glm::inverse(node.Rotation());
    Measure();
}

void CameraFit::Measure() {
    extent_ = MeasureWith(leaveOut);
    std::vector<std::string> portrait = leaveOut;
    portrait.insert(portrait.end(), portraitLeaveOut.begin(), portraitLeaveOut.end());
    portraitExtent_ = portraitLeaveOut.empty() ? extent_ : MeasureWith(portrait);
    // Both extents need at least one point, or Fit leaves the camera alone in either orientation.
    measured_ = extent_.measured && portraitExtent_.measured;
    Fit();
}

void CameraFit::Update() {
    // Lines drawn by what started after this (a mark around the container) are measured once
    // every component has started.
    if (!remeasured_) {
        // Measure already ends in Fit, so this frame needs no size check.
        remeasured_ = true;
        Measure();
        return;
    }
    const Engine& engine = GetEngine();
    if (engine.ScreenWidth() != fittedWidth_ || engine.ScreenHeight() != fittedHeight_) Fit();
}

bool CameraFit::Wide() const {
    const Engine& engine = GetEngine();
    // The width >= height test keeps portrait screens out even when wideAspect is below 1. With
    // wideAspect 2, 2400 x 1080 is wide (2400 >= 2160) and 1920 x 1080 is not.
    return wideAspect > 0.0f && engine.ScreenHeight() > 0 &&
           engine.ScreenWidth() >= engine.ScreenHeight() &&
           static_cast<float>(engine.ScreenWidth()) >=
               wideAspect * static_cast<float>(engine.ScreenHeight());
}

Vec4 CameraFit::Clearance() const {
    const Engine& engine = GetEngine();
    const float width = static_cast<float>(engine.ScreenWidth());
    const float height = static_cast<float>(engine.ScreenHeight());
    const bool portrait = height > width;
    const bool wide = Wide();
    Vec4 clearance = portrait ? portraitInsets : wide ? wideInsets : landscapeInsets;
    if (referenceResolution.x > 0.0f && referenceResolution.y > 0.0f && width > 0.0f &&
        height > 0.0f) {
        // The canvas's reference, turned to the screen's orientation, kept whole on the screen.
        Vec2 reference = referenceResolution;
        if (portrait != (reference.y > reference.x)) reference = Vec2(reference.y, reference.x);
        // The smaller ratio keeps the whole reference visible. For a 1080 x 1920 reference on a
        // 540 x 1200 screen it is min(0.5, 0.625) = 0.5, so a top band of 192 becomes 96 pixels,
        // or 0.08 of the height.
        const float scale = std::min(width / reference.x, height / reference.y);
        const Vec4 bands = (portrait ? portraitBands : wide ? wideBands : landscapeBands) * scale;
        clearance += Vec4(bands.x / width, bands.y / width, bands.z / height, bands.w / height);
    }
    return clearance;
}

void CameraFit::Fit() {
    Camera* camera = GetNode().GetComponent<Camera>();
    const Engine& engine = GetEngine();
    // Recorded before the early returns, so that a size that cannot be fitted is not tried again
    // by Update on every frame.
    fittedWidth_ = engine.ScreenWidth();
    fittedHeight_ = engine.ScreenHeight();
    if (camera == nullptr || !measured_ || fittedWidth_ <= 0 || fittedHeight_ <= 0) return;
    const Vec4 clearance = Clearance();
    if (!NotNegative(clearance) || !LeavesRoom(clearance)) return;
    const float aspect = camera->Aspect();
    const float openWidth = 1.0f - clearance.x - clearance.y;
    const float openHeight = 1.0f - clearance.z - clearance.w;
    // The same portrait test as in Clearance, so the extent and the insets belong to the same
    // layout.
    const Extent& measured = fittedHeight_ > fittedWidth_ ? portraitExtent_ : extent_;
    const Vec2 extent = measured.max - measured.min;
    // Half the view's height that fits the bounds both ways; bounds of no size keep the camera's.
    const float halfHeight =
        std::max(extent.y / openHeight, extent.x / (openWidth * aspect)) * 0.5f;
    // This also keeps the divisions by halfHeight below away from zero.
    if (halfHeight <= 0.0f) return;
    camera->orthographicSize = halfHeight;
    // In normalised screen units: the free rectangle, the bounds' size, and where their centre
    // goes (the room left over shared out by the alignment).
    const Vec2 toScreen(1.0f / (halfHeight * aspect), 1.0f / halfHeight);
    const Vec2 freeLow(2.0f * clearance.x - 1.0f, 2.0f * clearance.w - 1.0f);
    const Vec2 freeSize(2.0f * openWidth, 2.0f * openHeight);
    const Vec2 shown = extent * toScreen;
    // The tighter axis has no room left, and rounding could make its remainder slightly negative,
    // hence the clamp to 0.
    const Vec2 placed = freeLow + shown * 0.5f + glm::max(freeSize - shown, Vec2(0.0f)) * alignment;
    const Vec2 middle = (measured.min + measured.max) * 0.5f;
    // A view point p shows at p * toScreen - lensShift, solved here for the middle landing on
    // placed. With aspect 1, a top inset of 0.2 and bounds 4 wide and 8 high around the axis,
    // halfHeight is 5, placed is (0, -0.2) and the shift is (0, 0.2).
    camera->lensShift = middle * toScreen - placed;
}

}  // namespace boxpack
