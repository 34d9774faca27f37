#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Engine;
class Material;

// A material shared by reference: a shared asset (one per material file and engine, or one per
// inline definition) or a renderer's own instance. Null means the default look (white, no
// texture, opaque).
using MaterialRef = std::shared_ptr<Material>;

// Named vector properties of a material, e.g. "_Plane" → a clipping plane [nx, ny, nz, d].
using MaterialVectors = std::map<std::string, Vec4, std::less<>>;

// How a surface looks: colour, optional texture with offset and scale, transparency, and named
// vector properties that shaders read. The format of material files is in docs/materials.md.
class Material {
public:
    Color color;
    std::string texture;       // the texture's name; empty for none
    Vec2 textureOffset{0.0f};  // added to the mesh's uvs after scaling
    Vec2 textureScale{1.0f};
    bool transparent = false;  // drawn blended, after the opaque surfaces
    // For a transparent surface: where opaque surfaces hide it, it still shows at this share of
    // its alpha (0: hidden as usual, 1: seen through them as if nothing were in front).
    float showThrough = 0.0f;
    // Shading that makes a box's shape read: the share (0 to 1) by which faces darken as they
    // turn from facing up to facing sideways, and the share by which the surface darkens within
    // `edgeWidth` world units of an edge of its mesh's bounding box (a line round every face of
    // a box). 0 leaves the surface as the light alone shows it.
    float sideShade = 0.0f;
    float edgeShade = 0.0f;
    float edgeWidth = 0.04f;

    // The canonical path of the file this material was read from; empty when it was defined
    // inline, made in code, or is an instance.
    const std::string& File() const { return file_; }
    // True for a renderer's own copy (see Instantiate).
    bool IsInstance() const { return instance_; }

    void SetVector(std::string_view name, Vec4 value);
    // The vector property `name`; zero when it was never set.
    Vec4 GetVector(std::string_view name) const;
    bool HasVector(std::string_view name) const;
    const MaterialVectors& Vectors() const { return vectors_; }

    // The fields a material file or an inline definition may set.
    void Reflect(Reflector& r);

    // A renderer's own copy of `shared` (of the default material when null): later changes to
    // either do not show in the other.
    static MaterialRef Instantiate(const MaterialRef& shared);
    // The shared material of the file at `path` (relative to the directory of `namingFile`, or
    // of the current directory when that is empty), read once per engine. Null with the reason
    // in `error` when the file is missing or malformed.
    static MaterialRef Load(Engine& engine, std::string_view path, const std::string& namingFile,
                            std::string* error);

private:
    MaterialVectors vectors_;
    std::string file_;
    bool instance_ = false;
};

template <>
struct Codec<MaterialVectors> : FieldCodec {
    std::string Expected() const override { return "an object of named [x, y, z, w] vectors"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
};

// Material fields read a path to a material file (relative to the file being read), an inline
// material object (its own shared material), or null. A material read from a file is written
// back as its canonical path, any other as an inline object.
template <>
struct Codec<MaterialRef> : FieldCodec {
    std::string Expected() const override {
        return "a path to a material file or a material object";
    }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
    bool IsNull(const void* f) const override {
        return *static_cast<const MaterialRef*>(f) == nullptr;
    }
};

}  // namespace boxpack
