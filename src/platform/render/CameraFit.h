#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace boxpack {

class Camera;
class Node;

// Keeps a set of bounds of the world in view on every screen shape: on the node of an
// orthographic Camera, it sets the camera's orthographicSize and lensShift so that the bounds, as
// seen from the node's pose at scene start, fill as much as they can of the screen's free
// rectangle (the screen less the insets and the HUD's bands), and are centred there. It refits
// whenever the screen's size changes, and never moves the node, so tweens of the camera's node
// (views that swing elsewhere) keep their say.
class CameraFit final : public Component {
public:
    // A box to keep in view: its centre and its full size along the world axes, world units. A
    // box of no size (all zero) adds nothing.
    Vec3 center{0.0f};
    Vec3 size{1.0f};
    // More to keep in view: every mesh and line of these nodes and of the nodes under them,
    // inactive ones included (walls and lids that come on later), where they stand at scene
    // start (lines as they are once every component of the scene has started).
    std::vector<Ref<Node>> nodes;
    // Names of nodes under those that are left out with everything under them, on every screen,
    // and on portrait screens only (a lid that waits beside the container: off a tall screen if
    // it likes, and kept whole in view on a wide one, where it would otherwise be cut).
    std::vector<std::string> leaveOut;
    std::vector<std::string> portraitLeaveOut;
    // What the bounds must keep clear of on each side, as shares of the screen's width (left,
    // right) and height (top, bottom): x left, y right, z top, w bottom. One set for screens
    // taller than wide, one for the others.
    Vec4 portraitInsets{0.0f};
    Vec4 landscapeInsets{0.0f};
    // The HUD's bands, added to the insets: pixels of a canvas of referenceResolution that keeps
    // its whole reference on the screen and turns it on a screen of the other orientation (as
    // the HUD's canvas with Expand and followOrientation does), in the order of the insets.
    // A reference of 0 x 0 has no bands.
    Vec2 referenceResolution{0.0f};
    Vec4 portraitBands{0.0f};
    Vec4 landscapeBands{0.0f};
    // Where the bounds sit in the free rectangle when it has room to spare, as shares of the room
    // left over: (0.5, 0.5) centred, y 0 on its bottom edge (near the thumbs).
    Vec2 alignment{0.5f};
    // A third layout for wide screens (a phone held sideways), where the HUD moves into side
    // bands: screens at least wideAspect times as wide as tall use wideInsets and wideBands
    // (turned as landscapeBands are) in place of the landscape set. 0 (the default) has no wide
    // layout.
    float wideAspect = 0.0f;
    Vec4 wideInsets{0.0f};
    Vec4 wideBands{0.0f};

    void Reflect(Reflector& r) override;
    // The node must carry an orthographic Camera; the insets must leave some screen; bands,
    // sizes, the reference and wideAspect must not be negative; the alignment lies in [0, 1] both
    // ways.
    std::string Validate() const override;
    // Takes the node's pose now as the one the bounds are seen from, measures them, then fits.
    void Start() override;
    // On the first frame measures again (every component has started by then) and fits; later
    // fits again when the screen's size has changed.
    void Update() override;

    // Sets the camera for the current screen size.
    void Fit();
    // The free rectangle for the current screen size, as shares of the screen: x left, y right,
    // z top, w bottom, what is kept clear on each side. Leaves less than 5 % of the screen
    // either way only when the data asks for it (Fit then leaves the camera as it is).
    Vec4 Clearance() const;
    // Whether the current screen takes the wide layout (never a portrait one).
    bool Wide() const;

private:
    // Measures the bounds as they stand now, then fits.
    void Measure();
    // The bounds' extent across the view (view x, then y) from the pose at scene start.
    struct Extent {
        Vec2 min{0.0f};
        Vec2 max{0.0f};
        bool measured = false;
    };
    // Widens an extent by a world point seen from the pose at scene start.
    void Add(Extent& extent, Vec3 world) const;
    void AddMeshes(Extent& extent, const Node& node, const std::vector<std::string>& skip) const;
    Extent MeasureWith(const std::vector<std::string>& skip) const;

    // For portrait screens, and for the others.
    Extent portraitExtent_;
    Extent extent_;
    bool measured_ = false;
    bool remeasured_ = false;
    Vec3 origin_{0.0f};
    Quat toView_ = kIdentityRotation;
    int fittedWidth_ = 0;
    int fittedHeight_ = 0;
};

}  // namespace boxpack
