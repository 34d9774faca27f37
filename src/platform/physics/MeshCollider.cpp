/*
 * Keeps a shared mesh reference, hands it out as convex hull geometry and reports a geometry
 * change whenever the mesh is set, even to the same one.
 */
#include "platform/physics/MeshCollider.h"

#include "platform/render/MeshLibrary.h"

namespace boxpack {

void MeshCollider::SetMesh(MeshRef mesh) {
    mesh_ = std::move(mesh);
    NoteGeometryChange();
}

ColliderGeometry MeshCollider::Geometry() const {
    ColliderGeometry g;
    g.shape = ColliderShape::ConvexMesh;
    g.center = Center();
    g.mesh = mesh_;
    return g;
}

void MeshCollider::Reflect(Reflector& r) {
    Collider::Reflect(r);
    r.Field("mesh", mesh_);
}

}  // namespace boxpack
