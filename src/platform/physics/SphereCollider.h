#pragma once

#include "platform/physics/Collider.h"

namespace boxpack {

// A sphere collider of `radius` around the collider's centre. Under a non-uniform node scale the
// radius scales with the largest axis, so the sphere stays a sphere.
class SphereCollider final : public Collider {
public:
    float Radius() const { return radius_; }
    // Negative radii count as their magnitude.
    void SetRadius(float radius);

    ColliderGeometry Geometry() const override;
    // Collider fields, then "radius" (0 or more).
    void Reflect(Reflector& r) override;

private:
    float radius_ = 0.5f;
};

}  // namespace boxpack
