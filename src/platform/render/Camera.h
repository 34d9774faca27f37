#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace boxpack {

class Scene;

// A half-line in world space; `direction` has unit length.
struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f};
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A view into the world from its node: it looks along the node's forward (+z) axis with the
// node's +y up, and the node's +x to the right of the screen (a left-handed view space: x right,
// y up, z into the screen). The node's scale is ignored. Aspect comes from the engine's screen
// size. Screen points are pixels, origin bottom-left, y up; depth is the distance along the
// view direction in world units.
class Camera final : public Component {
public:
    // Vertical field of view in degrees (perspective).
    float fieldOfView = 60.0f;
    bool orthographic = false;
    // Half the view's height in world units (orthographic).
    float orthographicSize = 5.0f;
    // Distances of the near and far planes along the view direction, world units.
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    // What the renderer clears the screen to.
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1.0f};
    // Moves the picture off the view's axis, in halves of the view's width (x) and height (y):
    // the point on the axis shows at normalised screen point -lensShift (so (0, 0.2) shows it a
    // tenth of the screen's height below the centre). Screen and world conversions follow it.
    Vec2 lensShift{0.0f};

    void Reflect(Reflector& r) override;
    // Scene data must put the far plane beyond the near one.
    std::string Validate() const override;

    // Screen width over height.
    float Aspect() const;
    // The world point at screen (x, y) and `screen.z` along the view direction.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    // (x, y) in screen pixels and the depth along the view direction; a point behind the camera
    // has a negative depth (and, in perspective, a mirrored x, y). Points on the camera's plane
    // project far outside the screen, never to infinities.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // The ray from the near plane through a screen point.
    Ray ScreenPointToRay(Vec2 screen) const;

    // For the renderer: world to OpenGL eye space (x right, y up, looking down -z) and eye space
    // to clip space (z in [-1, 1]). The view matrix mirrors z, so front faces wind the other way.
    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix() const;

    // The first enabled camera on a node active in the hierarchy and tagged "MainCamera"; else the
    // first enabled, active camera; null when there is none. Scene order.
    static Camera* Main(Scene& scene);

private:
    // Half the view's height at `depth`, world units.
    float HalfHeight(float depth) const;
};

}  // namespace boxpack
