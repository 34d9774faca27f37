#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/gl/GlApi.h"
#include "platform/render/Mesh.h"

namespace boxpack {

// The GPU copies of meshes: one vertex array per mesh (its vertices, the indices, and the
// per-instance attributes enabled for the renderer to point at its instances: VertexLayout),
// made on first use. A mesh without normals gets smooth
// ones from its triangles; one without uvs gets zeros. Copies of meshes that are gone are freed
// by Sweep. Needs the GL context current for its whole life.
class GlMeshCache {
public:
    // One vertex as uploaded (VertexLayout::MeshVertices).
    struct Vertex {
        Vec3 position{0.0f};
        Vec3 normal{0.0f};
        Vec2 uv{0.0f};
    };
    struct Buffers {
        GLuint vertexArray = 0;
        GLuint vertices = 0;
        GLuint indices = 0;
        GLsizei indexCount = 0;
        // The instance the array's per-instance attributes point at in the renderer's
        // instance buffer (kNotPointed before it points them): a draw of the same instances
        // needs no pointing again.
        static constexpr uint32_t kNotPointed = UINT32_MAX;
        uint32_t pointedAt = kNotPointed;
    };

    GlMeshCache() = default;
    ~GlMeshCache();
    GlMeshCache(const GlMeshCache&) = delete;
    GlMeshCache& operator=(const GlMeshCache&) = delete;

    // The buffers of `mesh`, uploaded now if they are not yet. Leaves the vertex array bound.
    Buffers& Get(const MeshRef& mesh);
    // Frees the copies of meshes nobody holds any more.
    void Sweep();
    // Frees every copy; the meshes still held upload again on their next Get.
    void Clear();
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        std::weak_ptr<const Mesh> mesh;
        Buffers buffers;
    };
    static void Free(Buffers& b);

    std::unordered_map<const Mesh*, Entry> entries_;
};

}  // namespace boxpack
