#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace boxpack {

class Camera;

// Keeps a box of the world in view on every screen shape: on the node of an orthographic
// Camera, it sets the camera's orthographicSize and lensShift so that the box, as seen from
// the node's pose at scene start, fills as much as it can of the screen less the insets, and is
// centred there. It refits whenever the screen's size changes, and never moves the node, so
// tweens of the camera's node (views that swing elsewhere) keep their say.
class CameraFit final : public Component {
public:
    // The box to keep in view: its centre and its full size along the world axes, world units.
    Vec3 center{0.0f};
    Vec3 size{1.0f};
    // What the box must keep clear of on each side, as shares of the screen's width (left,
    // right) and height (top, bottom): x left, y right, z top, w bottom. One set for screens
    // taller than wide, one for the others.
    Vec4 portraitInsets{0.0f};
    Vec4 landscapeInsets{0.0f};

    void Reflect(Reflector& r) override;
    // The node must carry an orthographic Camera; the insets must leave some screen.
    std::string Validate() const override;
    // Measures the box from the node's pose now, then fits.
    void Start() override;
    // Fits again when the screen's size has changed.
    void Update() override;

    // Sets the camera for the current screen size.
    void Fit();

private:
    // The box's extent across the view (view x, then y) from the pose at scene start.
    Vec2 viewMin_{0.0f};
    Vec2 viewMax_{0.0f};
    int fittedWidth_ = 0;
    int fittedHeight_ = 0;
};

}  // namespace boxpack
