#pragma once

#include "platform/physics/Collider.h"
#include "platform/render/Mesh.h"

namespace boxpack {

// A collider shaped as the convex hull of a mesh's vertices (offset by the collider's centre,
// scaled with the node). Without a mesh, or with a mesh whose vertices all lie on one line, it
// has no shape and takes part in nothing.
class MeshCollider final : public Collider {
public:
    const MeshRef& GetMesh() const { return mesh_; }
    // Null clears the shape. The mesh is shared, never changed in place.
    void SetMesh(MeshRef mesh);

    ColliderGeometry Geometry() const override;
    // Collider fields, then "mesh".
    void Reflect(Reflector& r) override;

private:
    MeshRef mesh_;
};

}  // namespace boxpack
