/*
 * Holds a sphere's radius and hands it out, together with the collider's centre, as a geometry
 * value; the setter also notes a geometry change.
 */
#include "platform/physics/SphereCollider.h"

namespace boxpack {

void SphereCollider::SetRadius(float radius) {
    radius_ = radius;
    NoteGeometryChange();
}

ColliderGeometry SphereCollider::Geometry() const {
    ColliderGeometry g;
    g.shape = ColliderShape::Sphere;
    g.center = Center();
    g.radius = radius_;
    return g;
}

void SphereCollider::Reflect(Reflector& r) {
    Collider::Reflect(r);
    r.Field("radius", radius_, {.min = 0.0, .max = std::nullopt, .required = false});
}

}  // namespace boxpack
