/*
 * Supplies meshes by name or path: five shapes built in code, and JSON files checked before use.
 * Load tries the built-in names first, then resolves a path, looks it up in the engine's assets
 * and only then reads the disk through ReadMeshFile, ParseMesh and ParseInto. The shape builders
 * share the helpers AddVertex, AddTriangle and AddFace and keep one winding rule, so that
 * triangles face outwards. A mesh's `name` is its built-in name or its file path, and the codec
 * writes a field back from it.
 */
#include "platform/render/MeshLibrary.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>

#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/data/FieldValue.h"
#include "platform/data/JsonFile.h"

namespace boxpack {

namespace {

namespace fs = std::filesystem;

constexpr int kRoundSegments = 24;  // around the sphere and the cylinder
constexpr int kSphereRings = 16;    // even, so that a ring lies on the equator
constexpr int kPlaneCells = 10;
constexpr float kPlaneSize = 10.0f;

// The index the next added vertex will get. Take it before adding the vertices of a part, then
// count from it.
uint32_t Index(const Mesh& m) {
    return static_cast<uint32_t>(m.vertices.size());
}

// Grows the three lists together, which keeps normals and uvs at one per vertex in each built-in
// shape.
void AddVertex(Mesh& m, Vec3 position, Vec3 normal, Vec2 uv) {
    m.vertices.push_back(position);
    m.normals.push_back(normal);
    m.uvs.push_back(uv);
}

// Order the corners so that (b - a) × (c - a) points out of the surface; each shape here follows
// this, and a swapped pair would turn the triangle to face inwards.
void AddTriangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
    m.indices.insert(m.indices.end(), {a, b, c});
}

// One flat square face of side 1 centred on `centre`, facing `normal`, with `up` along the
// texture's v. The texture's u runs to the right of someone outside looking at the face, so a
// face seen from the front shows its texture unmirrored.
void AddFace(Mesh& m, Vec3 centre, Vec3 normal, Vec3 up) {
    // `normal` and `up` must be perpendicular unit vectors; otherwise the face would not be a
    // square of side 1.
    const Vec3 right = glm::cross(normal, up);
    const uint32_t first = Index(m);
    const std::array<Vec2, 4> corners = {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)};
    for (Vec2 c : corners)
        AddVertex(m, centre + (c.x - 0.5f) * right + (c.y - 0.5f) * up, normal, c);
    // right × up is -normal, so the corners go round the other way to face outwards.
    AddTriangle(m, first, first + 2, first + 1);
    AddTriangle(m, first, first + 3, first + 2);
}

// Faces do not share vertices: each needs its own normal and its own full 0 to 1 texture square.
// That makes 6 * 4 = 24 vertices and 12 triangles. The top and bottom faces take ±z as `up`, since
// y is their normal axis.
Mesh MakeCube() {
    Mesh m;
    const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    AddFace(m, 0.5f * x, x, y);
    AddFace(m, -0.5f * x, -x, y);
    AddFace(m, 0.5f * y, y, z);
    AddFace(m, -0.5f * y, -y, -z);
    AddFace(m, 0.5f * z, z, y);
    AddFace(m, -0.5f * z, -z, y);
    return m;
}

Mesh MakeSphere() {
    Mesh m;
    const float pi = std::numbers::pi_v<float>;
    // A grid of rings from the top pole (ring 0) to the bottom pole; the seam column is doubled
    // so that u can run from 0 to 1.
    for (int ring = 0; ring <= kSphereRings; ++ring) {
        // The angle down from the top pole: ring 0 gives 0, ring 8 gives pi / 2 (the equator) and
        // ring 16 gives pi.
        const float theta = pi * static_cast<float>(ring) / kSphereRings;
        for (int seg = 0; seg <= kRoundSegments; ++seg) {
            const float phi = 2.0f * pi * static_cast<float>(seg) / kRoundSegments;
            const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta),
                         std::sin(theta) * std::sin(phi));
            // On a sphere about the origin the unit normal is also the direction to the vertex, so
            // half of it is the position, for a diameter of 1.
            AddVertex(m, 0.5f * n, n,
                      Vec2(static_cast<float>(seg) / kRoundSegments,
                           1.0f - static_cast<float>(ring) / kSphereRings));
        }
    }
    const uint32_t row = kRoundSegments + 1;
    for (uint32_t ring = 0; ring < kSphereRings; ++ring) {
        for (uint32_t seg = 0; seg < kRoundSegments; ++seg) {
            // `a` and `d` lie on the upper ring, `b` and `c` below them. With rows of 25 vertices,
            // ring 1 and seg 0 give a = 25, b = 50, c = 51, d = 26. Because the seam column is
            // doubled, seg 23 can use seg + 1 without wrapping round.
            const uint32_t a = ring * row + seg, b = a + row, c = b + 1, d = a + 1;
            // At the poles one triangle of each cell has no area; leave it out.
            if (ring + 1 < kSphereRings) AddTriangle(m, a, c, b);
            if (ring > 0) AddTriangle(m, a, d, c);
        }
    }
    return m;
}

// Radius 0.5 and height 2, from y = -1 to y = 1.
Mesh MakeCylinder() {
    Mesh m;
    const float pi = std::numbers::pi_v<float>;
    auto angle = [pi](int seg) { return 2.0f * pi * static_cast<float>(seg) / kRoundSegments; };
    // Side: a strip of bottom/top pairs with a doubled seam.
    for (int seg = 0; seg <= kRoundSegments; ++seg) {
        const Vec3 n(std::cos(angle(seg)), 0.0f, std::sin(angle(seg)));
        const float u = static_cast<float>(seg) / kRoundSegments;
        AddVertex(m, Vec3(0.5f * n.x, -1.0f, 0.5f * n.z), n, Vec2(u, 0));
        AddVertex(m, Vec3(0.5f * n.x, 1.0f, 0.5f * n.z), n, Vec2(u, 1));
    }
    for (uint32_t seg = 0; seg < kRoundSegments; ++seg) {
        // Bottom vertices have even indices and top ones odd. For seg 0 the quad is 0 (bottom), 1
        // (top), 3 (next top), 2 (next bottom).
        const uint32_t a = 2 * seg, b = a + 1, c = a + 3, d = a + 2;
        AddTriangle(m, a, b, d);
        AddTriangle(m, b, c, d);
    }
    // Caps: a fan round a centre vertex, with their own normals so the edge stays sharp.
    for (const float side : {1.0f, -1.0f}) {
        const Vec3 n(0.0f, side, 0.0f);
        const uint32_t centre = Index(m);
        AddVertex(m, Vec3(0.0f, side, 0.0f), n, Vec2(0.5f, 0.5f));
        for (int seg = 0; seg < kRoundSegments; ++seg) {
            const float c = std::cos(angle(seg)), s = std::sin(angle(seg));
            AddVertex(m, Vec3(0.5f * c, side, 0.5f * s), n, Vec2(0.5f + 0.5f * c, 0.5f + 0.5f * s));
        }
        for (uint32_t seg = 0; seg < kRoundSegments; ++seg) {
            const uint32_t here = centre + 1 + seg;
            // The rim wraps to its first vertex instead of doubling the seam, because a cap's uvs
            // are a flat disc with no jump. The top centre is vertex 50, so seg 23 joins 74 to 51.
            const uint32_t next = centre + 1 + (seg + 1) % kRoundSegments;
            // Seen along the same axis both rims run the same way round, so the bottom cap needs
            // the opposite order to face down.
            if (side > 0)
                AddTriangle(m, centre, next, here);
            else
                AddTriangle(m, centre, here, next);
        }
    }
    return m;
}

Mesh MakeQuad() {
    Mesh m;
    // A single face towards -z, with no second face for the other side.
    AddFace(m, Vec3(0.0f), Vec3(0, 0, -1), Vec3(0, 1, 0));
    return m;
}

Mesh MakePlane() {
    Mesh m;
    const Vec3 up(0, 1, 0);
    for (int j = 0; j <= kPlaneCells; ++j) {
        for (int i = 0; i <= kPlaneCells; ++i) {
            const Vec2 uv(static_cast<float>(i) / kPlaneCells, static_cast<float>(j) / kPlaneCells);
            // Centred on the origin in the xz plane with cells 1 unit wide: i = 3, j = 2 gives uv
            // (0.3, 0.2) and the position (-2, 0, -3).
            AddVertex(m, Vec3((uv.x - 0.5f) * kPlaneSize, 0.0f, (uv.y - 0.5f) * kPlaneSize), up,
                      uv);
        }
    }
    const uint32_t row = kPlaneCells + 1;
    for (uint32_t j = 0; j < kPlaneCells; ++j) {
        for (uint32_t i = 0; i < kPlaneCells; ++i) {
            // Rows hold 11 vertices, one more than the cells. For i = 3, j = 2 the corners are a =
            // 25, b = 26, c = 37, d = 36.
            const uint32_t a = j * row + i, b = a + 1, c = b + row, d = a + row;
            AddTriangle(m, a, c, b);
            AddTriangle(m, a, d, c);
        }
    }
    return m;
}

template <int N>
bool ReadVector(const Json& in, glm::vec<N, float>& out) {
    // The length must match exactly: a third number in a uv is refused, not dropped. On failure
    // `out` may be partly written, so callers must discard it.
    if (!in.is_array() || in.size() != N) return false;
    for (int i = 0; i < N; ++i) {
        if (!in[i].is_number()) return false;
        const double v = in[i].get<double>();
        if (!std::isfinite(v)) return false;
        out[i] = static_cast<float>(v);
    }
    return true;
}

// Reads a list of vectors; `what` names one item in messages ("vertex", "normal", "uv").
template <int N>
bool ReadVectors(const Json& in, const char* key, const char* what, const char* shape,
                 std::vector<glm::vec<N, float>>& out, std::string& error) {
    if (!in.is_array()) {
        error =
            std::string("\"") + key + "\": expected a list of " + shape + ", got " + Describe(in);
        return false;
    }
    // Sized up front so that each item is read straight into its place. After a failure the list
    // holds a mix of read and unread items; ParseMesh then drops the whole mesh.
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (!ReadVector<N>(in[i], out[i])) {
            error = std::string(what) + " " + std::to_string(i) + ": expected " + shape + ", got " +
                    Describe(in[i]);
            return false;
        }
    }
    return true;
}

// Fills `m` from a parsed file, stopping at the first problem with its reason in `error`. Vertices
// must be read first, because the index range and the lengths of normals and uvs are checked
// against their count.
bool ParseInto(const Json& data, Mesh& m, std::string& error) {
    if (!data.is_object()) {
        error = "expected an object with \"vertices\" and \"indices\", got " + Describe(data);
        return false;
    }
    for (auto it = data.begin(); it != data.end(); ++it) {
        const std::string& key = it.key();
        if (key != "vertices" && key != "indices" && key != "normals" && key != "uvs") {
            error =
                "unknown key \"" + Excerpt(key) + "\" (expected vertices, indices, normals, uvs)";
            return false;
        }
    }
    // These checks must come before the lookups below: `data` is const, and operator[] on a const
    // Json requires the key to exist.
    if (!data.contains("vertices")) {
        error = "missing \"vertices\"";
        return false;
    }
    if (!data.contains("indices")) {
        error = "missing \"indices\"";
        return false;
    }
    if (!ReadVectors<3>(data["vertices"], "vertices", "vertex", "[x, y, z]", m.vertices, error))
        return false;
    if (m.vertices.empty()) {
        error = "\"vertices\": the list is empty";
        return false;
    }

    const Json& indices = data["indices"];
    if (!indices.is_array()) {
        error = "\"indices\": expected a list of whole numbers, got " + Describe(indices);
        return false;
    }
    if (indices.empty() || indices.size() % 3 != 0) {
        error = "\"indices\": " + std::to_string(indices.size()) +
                " given, expected a non-zero multiple of 3 (three per triangle)";
        return false;
    }
    m.indices.reserve(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        const Json& v = indices[i];
        // Tests how the number is stored, not its value, so 2.0 is refused although it is whole.
        if (!v.is_number_integer()) {
            error = "index " + std::to_string(i) + ": expected a whole number, got " + Describe(v);
            return false;
        }
        // The sign is looked at only for values stored as signed, since a huge unsigned one could
        // turn negative when read as int64_t. For -1 the short circuit below also skips the
        // unsigned read.
        const bool negative = !v.is_number_unsigned() && v.get<int64_t>() < 0;
        if (negative || v.get<uint64_t>() >= m.vertices.size()) {
            error = "index " + std::to_string(i) + ": " + v.dump() +
                    " is out of range (the mesh has " + std::to_string(m.vertices.size()) +
                    " vertices)";
            return false;
        }
        // Narrowing comes after the range check: in a mesh of 8 vertices, 4294967296 is refused
        // above instead of wrapping to index 0.
        m.indices.push_back(static_cast<uint32_t>(v.get<uint64_t>()));
    }

    // Absent normals or uvs leave their list empty, but a key that is given must match the vertex
    // count. An empty list under the key therefore fails, as there is at least one vertex.
    auto perVertex = [&](const char* key, size_t count) {
        if (count == m.vertices.size()) return true;
        error = std::string("\"") + key + "\": " + std::to_string(count) + " given for " +
                std::to_string(m.vertices.size()) + " vertices (expected one per vertex)";
        return false;
    };
    if (data.contains("normals")) {
        if (!ReadVectors<3>(data["normals"], "normals", "normal", "[x, y, z]", m.normals, error))
            return false;
        if (!perVertex("normals", m.normals.size())) return false;
    }
    if (data.contains("uvs")) {
        if (!ReadVectors<2>(data["uvs"], "uvs", "uv", "[u, v]", m.uvs, error)) return false;
        if (!perVertex("uvs", m.uvs.size())) return false;
    }
    return true;
}

void SetError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

}  // namespace

const std::vector<std::string>& MeshLibrary::BuiltInNames() {
    // Keep this list in step with the branches of MakeBuiltIn and with the names spelled out in
    // Load's message. A name listed here without a branch would make Load return null with no
    // reason.
    static const std::vector<std::string> names = {"cube", "sphere", "cylinder", "quad", "plane"};
    return names;
}

bool MeshLibrary::IsBuiltIn(std::string_view name) {
    for (const auto& n : BuiltInNames())
        if (n == name) return true;
    return false;
}

MeshRef MeshLibrary::MakeBuiltIn(std::string_view name) {
    Mesh m;
    if (name == "cube")
        m = MakeCube();
    else if (name == "sphere")
        m = MakeSphere();
    else if (name == "cylinder")
        m = MakeCylinder();
    else if (name == "quad")
        m = MakeQuad();
    else if (name == "plane")
        m = MakePlane();
    else
        return nullptr;
    m.name = std::string(name);
    return std::make_shared<const Mesh>(std::move(m));
}

// The mesh becomes const and shared only after ParseInto accepts all of it. `name` also heads the
// error message, and for a file it is the path.
MeshRef MeshLibrary::ParseMesh(const Json& data, const std::string& name, std::string* error) {
    Mesh m;
    m.name = name;
    std::string why;
    if (!ParseInto(data, m, why)) {
        SetError(error, PathExcerpt(name) + ": " + why);
        return nullptr;
    }
    return std::make_shared<const Mesh>(std::move(m));
}

MeshRef MeshLibrary::ReadMeshFile(const std::string& path, std::string* error) {
    Json data;
    if (std::string why; !ReadJsonFile(path, data, why)) {
        SetError(error, PathExcerpt(path) + ": " + why);
        return nullptr;
    }
    return ParseMesh(data, path, error);
}

// Works on the text of the path and follows no links. "../box.json" named in "/game/levels/a.json"
// becomes "/game/box.json"; an absolute path ignores `namingFile`.
std::string MeshLibrary::NamedPath(std::string_view path, const std::string& namingFile) {
    fs::path p{std::string(path)};
    if (p.is_relative()) {
        std::error_code ec;
        const fs::path base =
            namingFile.empty() ? fs::current_path(ec) : fs::absolute(namingFile, ec).parent_path();
        p = base / p;
    }
    return p.lexically_normal().string();
}

std::string MeshLibrary::ResolvePath(std::string_view path, const std::string& namingFile) {
    const fs::path named{NamedPath(path, namingFile)};
    std::error_code ec;
    // Follows links in the part of the path that exists and keeps the rest, so a missing file
    // still gets a usable path for the message. If that fails, the named path serves instead.
    fs::path canonical = fs::weakly_canonical(named, ec);
    if (ec) canonical = named;
    return canonical.string();
}

MeshRef MeshLibrary::Load(Engine& engine, std::string_view nameOrPath,
                          const std::string& namingFile, std::string* error) {
    // A bare built-in name wins over a file of the same name; "./cube" would reach the file.
    // `namingFile` plays no part here.
    if (IsBuiltIn(nameOrPath)) {
        const std::string key = "mesh:" + std::string(nameOrPath);
        if (auto cached = engine.FindAsset<const Mesh>(key)) return cached;
        MeshRef mesh = MakeBuiltIn(nameOrPath);
        // The cast only removes const from the type. The mesh was created const, so nothing may
        // write through the resulting pointer.
        engine.AddAsset(key, std::const_pointer_cast<Mesh>(mesh));
        return mesh;
    }
    if (nameOrPath.empty()) {
        SetError(error, "empty mesh name");
        return nullptr;
    }
    // The game's folder holds the file as named: a link inside it belongs to it, and a folder
    // reached through a link holds what lies below the link.
    if (std::string outside = engine.CheckAssetPath(NamedPath(nameOrPath, namingFile));
        !outside.empty()) {
        SetError(error, outside);
        return nullptr;
    }
    const std::string path = ResolvePath(nameOrPath, namingFile);
    const std::string key = "mesh file:" + path;
    // Looked up before the disk is touched, so a mesh already held is returned even if its file
    // has since gone.
    if (auto cached = engine.FindAsset<const Mesh>(key)) return cached;
    std::error_code ec;
    // Tested apart from reading so that a misspelled built-in name gets a message listing the
    // valid ones.
    if (!fs::exists(path, ec)) {
        SetError(error, QuotedPath(nameOrPath) + " is not a built-in mesh (" +
                            "cube, sphere, cylinder, quad, plane) and there is no mesh file at " +
                            PathExcerpt(path));
        return nullptr;
    }
    MeshRef mesh = ReadMeshFile(path, error);
    // Failures are not stored, so a later call tries the file again.
    if (mesh) engine.AddAsset(key, std::const_pointer_cast<Mesh>(mesh));
    return mesh;
}

bool Codec<MeshRef>::Read(const Json& in, void* f, ReadContext& ctx) const {
    auto& mesh = *static_cast<MeshRef*>(f);
    if (in.is_null()) {
        mesh = nullptr;
        return true;
    }
    if (!in.is_string()) return false;
    std::string error;
    MeshRef loaded =
        MeshLibrary::Load(ctx.GetEngine(), in.get<std::string>(), ctx.CurrentFile(), &error);
    if (!loaded) {
        ctx.Fail(error);
        return false;
    }
    // Assigned last: a failed load leaves the field with the mesh it had.
    mesh = std::move(loaded);
    return true;
}

Json Codec<MeshRef>::Write(const void* f, WriteContext&) const {
    const auto& mesh = *static_cast<const MeshRef*>(f);
    if (!mesh) return nullptr;
    // Relies on `name` as set by MakeBuiltIn or ReadMeshFile. A built-in name must be written
    // bare, as Load compares it exactly.
    return MeshLibrary::IsBuiltIn(mesh->name) ? mesh->name : DisplayPath(mesh->name);
}

}  // namespace boxpack
