#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/gl/GlApi.h"

namespace boxpack {

// One input of a vertex shader: `components` floats at `offset` bytes into each record, read at
// `layout(location = N)` (GlShaders.h).
struct VertexAttribute {
    GLuint location = 0;
    GLint components = 0;
    size_t offset = 0;
};

// How the records of one buffer feed a shader's inputs: their attributes and their stride. Each
// kind of record the renderer draws has one, written once here and used by every vertex array
// that reads such records.
class VertexLayout {
public:
    VertexLayout(size_t stride, std::initializer_list<VertexAttribute> attributes);

    // A mesh's own vertices (GlMeshCache::Vertex): position, normal, uv at 0, 1, 2.
    static const VertexLayout& MeshVertices();
    // One drawing of a mesh (MeshInstance), at the locations after the mesh's own (3 to 13):
    // the model's four columns, the normal matrix's three, colour, uv transform, clipping
    // plane, shade.
    static const VertexLayout& MeshInstances();
    // Line strips and world labels (ColorVertex): position, uv, colour at 0, 1, 2.
    static const VertexLayout& ColorVertices();
    // Widgets (UiVertex): position, uv, colour, local place, fill at 0 to 4.
    static const VertexLayout& UiVertices();

    // Enables every attribute in the bound vertex array; a divisor above 0 makes them advance
    // once per that many instances instead of once per vertex.
    void Enable(GLuint divisor = 0) const;
    // Points every attribute of the bound vertex array at the bound GL_ARRAY_BUFFER, from
    // `base` bytes in (the first record read).
    void Point(size_t base = 0) const;

    size_t Stride() const { return stride_; }
    const std::vector<VertexAttribute>& Attributes() const { return attributes_; }

private:
    size_t stride_;
    std::vector<VertexAttribute> attributes_;
};

}  // namespace boxpack
