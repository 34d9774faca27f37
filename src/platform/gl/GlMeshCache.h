#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/gl/GlApi.h"
#include "platform/render/Mesh.h"

namespace boxpack {

// The GPU copies of meshes: one vertex array per mesh (positions, normals, uvs interleaved at
// attributes 0, 1, 2, and the indices), made on first use. A mesh without normals gets smooth
// ones from its triangles; one without uvs gets zeros. Copies of meshes that are gone are freed
// by Sweep. Needs the GL context current for its whole life.
class GlMeshCache {
public:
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

    // The first attribute location after the mesh's own. Every vertex array enables ten
    // attributes from here with a divisor of 1; the renderer points them at instance data.
    static constexpr GLuint kFirstInstanceAttribute = 3;
    // Per-instance attributes from there on: the model's four columns, the normal matrix's
    // three, colour, uv transform, clipping plane and shade (MeshInstance).
    static constexpr GLuint kInstanceAttributes = 11;

private:
    struct Entry {
        std::weak_ptr<const Mesh> mesh;
        Buffers buffers;
    };
    static void Free(Buffers& b);

    std::unordered_map<const Mesh*, Entry> entries_;
};

}  // namespace boxpack
