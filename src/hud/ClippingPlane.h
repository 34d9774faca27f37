#pragma once

#include "platform/core/Component.h"
#include "platform/data/Reflection.h"
#include "platform/render/Material.h"

namespace boxpack {

// Hands the material `mat` the plane of its own node every frame, as the vector "_Plane" =
// (n.x, n.y, n.z, -(n · p)) with n the node's up direction and p its world position: points on
// the side the normal faces give n · x + d > 0. `mat` is the shared material itself, so every
// renderer drawing it sees the same plane.
class ClippingPlane final : public Component {
public:
    // The material that receives the plane; null leaves nothing to feed.
    MaterialRef mat;

    void Reflect(Reflector& r) override;
    void Update() override;

    // The plane of the node as it stands now.
    Vec4 CurrentPlane() const;
};

}  // namespace boxpack
