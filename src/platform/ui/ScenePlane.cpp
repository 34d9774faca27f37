/*
 * Works out how deep along a camera's view the plane lies.
 */
#include "platform/ui/ScenePlane.h"

#include <glm/glm.hpp>

#include "platform/core/Node.h"
#include "platform/render/Camera.h"

namespace boxpack {

void ScenePlane::Reflect(Reflector& r) {
    r.Field("behind", behind);
    r.Field("distance", distance);
}

float ScenePlane::DepthFrom(const Camera& camera) const {
    const Node& eye = camera.GetNode();
    float depth = distance;
    // Only the offset along the view counts: 6 units ahead with distance 10 gives 16.
    if (const Node* node = behind.Get())
        depth += glm::dot(node->Position() - eye.Position(), eye.Forward());
    return depth;
}

}  // namespace boxpack
