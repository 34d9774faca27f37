/*
 * Keeps one table for each kind of vertex record, giving shader location, float count and byte
 * offset, and replays it as OpenGL calls. Enable and Point both change the vertex array bound at
 * the time, and Point also ties it to the bound GL_ARRAY_BUFFER, so both must be bound beforehand.
 * As the two are separate, an array can be pointed at other records without being enabled again.
 * The tables are built on first use and shared by reference.
 */
#include "platform/gl/VertexLayout.h"

#include "platform/gl/DrawList.h"
#include "platform/gl/GlMeshCache.h"

namespace boxpack {

VertexLayout::VertexLayout(size_t stride, std::initializer_list<VertexAttribute> attributes)
    : stride_(stride), attributes_(attributes) {}

const VertexLayout& VertexLayout::MeshVertices() {
    using V = GlMeshCache::Vertex;
    // offsetof follows a field that moves within the record, but the float counts are written by
    // hand and must change with a field's type.
    static const VertexLayout layout(
        sizeof(V),
        {{0, 3, offsetof(V, position)}, {1, 3, offsetof(V, normal)}, {2, 2, offsetof(V, uv)}});
    return layout;
}

const VertexLayout& VertexLayout::MeshInstances() {
    using I = MeshInstance;
    // The mesh's inputs take 0 to 2 and both layouts can feed one vertex array, so these must not
    // overlap them; the last is 3 + 10 = 13.
    constexpr GLuint at = 3;  // after the mesh's own
    // An attribute carries at most four floats, so the matrix goes in as four, each one Vec4
    // further on.
    static const VertexLayout layout(sizeof(I), {{at + 0, 4, offsetof(I, model) + 0 * sizeof(Vec4)},
                                                 {at + 1, 4, offsetof(I, model) + 1 * sizeof(Vec4)},
                                                 {at + 2, 4, offsetof(I, model) + 2 * sizeof(Vec4)},
                                                 {at + 3, 4, offsetof(I, model) + 3 * sizeof(Vec4)},
                                                 {at + 4, 3, offsetof(I, normal0)},
                                                 {at + 5, 3, offsetof(I, normal1)},
                                                 {at + 6, 3, offsetof(I, normal2)},
                                                 {at + 7, 4, offsetof(I, color)},
                                                 {at + 8, 4, offsetof(I, uvTransform)},
                                                 {at + 9, 4, offsetof(I, plane)},
                                                 {at + 10, 4, offsetof(I, shade)}});
    return layout;
}

const VertexLayout& VertexLayout::ColorVertices() {
    using V = ColorVertex;
    static const VertexLayout layout(
        sizeof(V),
        {{0, 3, offsetof(V, position)}, {1, 2, offsetof(V, uv)}, {2, 4, offsetof(V, color)}});
    return layout;
}

const VertexLayout& VertexLayout::UiVertices() {
    using V = UiVertex;
    static const VertexLayout layout(sizeof(V), {{0, 3, offsetof(V, position)},
                                                 {1, 2, offsetof(V, uv)},
                                                 {2, 4, offsetof(V, color)},
                                                 {3, 2, offsetof(V, local)},
                                                 {4, 4, offsetof(V, fill)}});
    return layout;
}

void VertexLayout::Enable(GLuint divisor) const {
    for (const VertexAttribute& a : attributes_) {
        glEnableVertexAttribArray(a.location);
        // With a divisor of 0 nothing is set: the array keeps the divisors it has, which are 0 in
        // a new one.
        if (divisor > 0) glVertexAttribDivisor(a.location, divisor);
    }
}

// With a buffer bound, OpenGL takes the pointer argument as a byte offset into it. To start at
// record n, pass n * Stride(); each attribute then adds its own offset.
void VertexLayout::Point(size_t base) const {
    for (const VertexAttribute& a : attributes_)
        glVertexAttribPointer(a.location, a.components, GL_FLOAT, GL_FALSE,
                              static_cast<GLsizei>(stride_),
                              reinterpret_cast<const void*>(base + a.offset));
}

}  // namespace boxpack
