#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace boxpack {

// Triangle mesh data in the node's local space. Shared between renderers and colliders.
struct Mesh {
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;      // one per vertex, or empty
    std::vector<Vec2> uvs;          // one per vertex, or empty
    std::vector<uint32_t> indices;  // three per triangle
};

using MeshRef = std::shared_ptr<const Mesh>;

}  // namespace boxpack
