#pragma once

#include "platform/physics/Collider.h"

namespace boxpack {

// A box collider: an oriented box of `size` (full extents, before the node's scale) around the
// collider's centre.
class BoxCollider final : public Collider {
public:
    Vec3 Size() const { return size_; }
    // Negative extents count as their magnitude.
    void SetSize(Vec3 size);

    ColliderGeometry Geometry() const override;
    // Collider fields, then "size".
    void Reflect(Reflector& r) override;

private:
    Vec3 size_{1.0f};
};

}  // namespace boxpack
