/*
 * Gives the collider base a box shape: SetSize reports each change through NoteGeometryChange, and
 * Geometry gathers the current centre and size when asked.
 */
#include "platform/physics/BoxCollider.h"

namespace boxpack {

void BoxCollider::SetSize(Vec3 size) {
    size_ = size;
    NoteGeometryChange();
}

ColliderGeometry BoxCollider::Geometry() const {
    ColliderGeometry g;
    g.shape = ColliderShape::Box;
    g.center = Center();
    g.size = size_;
    return g;
}

void BoxCollider::Reflect(Reflector& r) {
    Collider::Reflect(r);
    r.Field("size", size_);
}

}  // namespace boxpack
