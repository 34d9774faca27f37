#include "hud/ClippingPlane.h"

namespace boxpack {

void ClippingPlane::Reflect(Reflector& r) {
    r.Field("mat", mat, {.required = true});
}

Vec4 ClippingPlane::CurrentPlane() const {
    // The rotation is a unit quaternion, but rounding over a deep hierarchy can leave its up a
    // hair off unit length; the plane's normal must be unit.
    const Vec3 n = glm::normalize(GetNode().Up());
    const Vec3 p = GetNode().Position();
    return Vec4(n, -glm::dot(n, p));
}

void ClippingPlane::Update() {
    if (mat) mat->SetVector("_Plane", CurrentPlane());
}

}  // namespace boxpack
