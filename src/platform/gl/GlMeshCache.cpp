/*
 * Makes GPU copies of meshes on demand and keeps them for as long as the meshes live. Get finds a
 * copy by the mesh's address or builds one from its vertices, normals, uvs and indices, and the
 * renderer then draws from it. Sweep, run at the end of a frame, and Clear both delete the GL
 * objects through Free before dropping the entries.
 */
#include "platform/gl/GlMeshCache.h"

#include <vector>

#include "platform/gl/VertexLayout.h"

namespace boxpack {

namespace {

std::vector<Vec3> SmoothNormals(const Mesh& mesh) {
    std::vector<Vec3> normals(mesh.vertices.size(), Vec3(0.0f));
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a >= normals.size() || b >= normals.size() || c >= normals.size()) continue;
        // Unnormalised: larger triangles weigh more.
        const Vec3 n =
            glm::cross(mesh.vertices[b] - mesh.vertices[a], mesh.vertices[c] - mesh.vertices[a]);
        normals[a] += n, normals[b] += n, normals[c] += n;
    }
    for (Vec3& n : normals) {
        const float length = glm::length(n);
        // A vertex of no triangle, or one whose faces cancel out, sums to zero; it points up
        // instead of dividing by zero.
        n = length > 0.0f ? n / length : Vec3(0.0f, 1.0f, 0.0f);
    }
    return normals;
}

}  // namespace

GlMeshCache::~GlMeshCache() {
    Clear();
}

void GlMeshCache::Clear() {
    for (auto& [mesh, entry] : entries_) Free(entry.buffers);
    entries_.clear();
}

void GlMeshCache::Free(Buffers& b) {
    glDeleteVertexArrays(1, &b.vertexArray);
    glDeleteBuffers(1, &b.vertices);
    glDeleteBuffers(1, &b.indices);
    b = {};
}

void GlMeshCache::Sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Buffers has no destructor, so its GL names must be deleted before the entry holding them
        // is erased.
        if (it->second.mesh.expired()) {
            Free(it->second.buffers);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

GlMeshCache::Buffers& GlMeshCache::Get(const MeshRef& mesh) {
    auto it = entries_.find(mesh.get());
    if (it != entries_.end()) {
        // An expired entry locks to null, which never equals the live mesh asked for.
        if (it->second.mesh.lock() == mesh) {
            glBindVertexArray(it->second.buffers.vertexArray);
            return it->second.buffers;
        }
        // The address of a freed mesh, now another's.
        Free(it->second.buffers);
        entries_.erase(it);
    }

    // Normals are taken only if there is one per vertex; with any other count all of them are
    // recomputed.
    const std::vector<Vec3> normals =
        mesh->normals.size() == mesh->vertices.size() ? mesh->normals : SmoothNormals(*mesh);
    std::vector<Vertex> data;
    data.reserve(mesh->vertices.size());
    for (size_t i = 0; i < mesh->vertices.size(); ++i)
        data.push_back(
            {mesh->vertices[i], normals[i], i < mesh->uvs.size() ? mesh->uvs[i] : Vec2(0.0f)});

    // The entry holds the mesh weakly, so the cache never keeps it alive.
    Entry entry{mesh, {}};
    Buffers& b = entry.buffers;
    glGenVertexArrays(1, &b.vertexArray);
    glBindVertexArray(b.vertexArray);
    glGenBuffers(1, &b.vertices);
    glBindBuffer(GL_ARRAY_BUFFER, b.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(Vertex)),
                 data.data(), GL_STATIC_DRAW);
    // Pointing records the buffer bound to GL_ARRAY_BUFFER, so the vertices must be bound by now.
    VertexLayout::MeshVertices().Enable();
    VertexLayout::MeshVertices().Point();
    VertexLayout::MeshInstances().Enable(1);
    glGenBuffers(1, &b.indices);
    // This binding is stored in the vertex array, which must still be bound here.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indices);
    // Indices past the vertices would read outside the buffer: such triangles are dropped.
    std::vector<uint32_t> indices;
    indices.reserve(mesh->indices.size());
    // With 4 vertices, indices 0 1 2 0 2 9 keep only the first triangle, so indexCount becomes 3.
    // One or two left over at the end are ignored.
    for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
        const uint32_t a = mesh->indices[i], c1 = mesh->indices[i + 1], c2 = mesh->indices[i + 2];
        const size_t n = mesh->vertices.size();
        if (a < n && c1 < n && c2 < n) indices.insert(indices.end(), {a, c1, c2});
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    b.indexCount = static_cast<GLsizei>(indices.size());
    Entry& stored = entries_[mesh.get()];
    stored = std::move(entry);
    // References into an unordered_map survive later insertions, so this one holds until its entry
    // is erased.
    return stored.buffers;
}

}  // namespace boxpack
