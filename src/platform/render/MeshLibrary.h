#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/Reflection.h"
#include "platform/render/Mesh.h"

namespace boxpack {

class Engine;

// Where meshes come from: the built-in shapes by name, and mesh files by path. Every mesh is
// immutable once made and shared (renderers and colliders hold the same MeshRef).
//
// Built-in shapes, each with normals and uvs in [0, 1], triangles wound so that
// cross(b - a, c - a) points out of the surface:
//   "cube"     1 × 1 × 1, centred on the origin; 4 vertices per face, a whole texture per face
//   "sphere"   diameter 1, centred
//   "cylinder" diameter 1, height 2 along y, centred; side, top and bottom caps
//   "quad"     1 × 1 in the xy plane, centred, facing -z (towards a camera looking along +z)
//   "plane"    10 × 10 in the xz plane, centred, facing +y, 10 × 10 cells
//
// A mesh file is JSON: {"vertices": [[x, y, z], ...], "indices": [i, ...]} with optional
// "normals": [[x, y, z], ...] and "uvs": [[u, v], ...], one per vertex.
class MeshLibrary {
public:
    // The names of the built-in shapes, in the order above.
    static const std::vector<std::string>& BuiltInNames();
    static bool IsBuiltIn(std::string_view name);
    // A new copy of the built-in shape `name` (its Mesh::name is `name`); null if there is none.
    static MeshRef MakeBuiltIn(std::string_view name);

    // Checks and builds a mesh from mesh-file JSON; `name` becomes Mesh::name and prefixes
    // messages. Null with the reason in `error` when the data is malformed.
    static MeshRef ParseMesh(const Json& data, const std::string& name, std::string* error);
    // Reads and checks the mesh file at `path`. Null with the reason in `error`.
    static MeshRef ReadMeshFile(const std::string& path, std::string* error);

    // The mesh a scene names: a built-in shape by name, else a mesh file at `nameOrPath`
    // relative to the directory of `namingFile` (the current directory when `namingFile` is
    // empty). Loaded once per engine and shared; a file mesh's Mesh::name is its canonical path.
    // Null with the reason in `error`.
    static MeshRef Load(Engine& engine, std::string_view nameOrPath, const std::string& namingFile,
                        std::string* error);

    // The path `path` names when written in `namingFile`, made absolute and lexically normal;
    // links are not followed (what the game's folder is checked against, as CheckAssetPath).
    static std::string NamedPath(std::string_view path, const std::string& namingFile);
    // NamedPath with its links resolved: one name per file, however it is reached.
    static std::string ResolvePath(std::string_view path, const std::string& namingFile);
};

// Mesh fields read a built-in name or a path to a mesh file (relative to the file being read),
// or null for none; they are written back as the name or the canonical path.
template <>
struct Codec<MeshRef> : FieldCodec {
    std::string Expected() const override {
        return "a built-in mesh name (cube, sphere, cylinder, quad, plane) or a mesh file path";
    }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
    bool IsNull(const void* f) const override { return *static_cast<const MeshRef*>(f) == nullptr; }
};

}  // namespace boxpack
