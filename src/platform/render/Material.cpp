/*
 * Loads, copies and serialises materials. A material field read from JSON goes through
 * Codec<MaterialRef>, which sends a path to Material::Load and reads an object in place; both end
 * in Material::Reflect, so files and inline definitions accept the same fields. Load shares one
 * material per canonical path through the engine's assets. The private `file_` decides how a
 * material is written back: as a path when set, as an object when empty.
 */
#include "platform/render/Material.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/data/FieldValue.h"
#include "platform/data/JsonFile.h"
#include "platform/render/MeshLibrary.h"

namespace boxpack {

namespace {

// A material file refers to no nodes or templates; it only needs a name for its messages.
class MaterialFileContext final : public ReadContext {
public:
    MaterialFileContext(Engine& engine, std::string file)
        : engine_(engine), file_(std::move(file)) {}
    Node* ResolveNode(std::string_view) override { return nullptr; }
    Template LoadTemplate(std::string_view) override {
        Fail("a material cannot name a template");
        return nullptr;
    }
    const std::string& CurrentFile() const override { return file_; }
    Engine& GetEngine() override { return engine_; }

private:
    Engine& engine_;
    std::string file_;
};

}  // namespace

// The map's transparent comparison lets find take the string_view as it is, so a std::string is
// built only when a new name is inserted, not on each update.
void Material::SetVector(std::string_view name, Vec4 value) {
    if (auto it = vectors_.find(name); it != vectors_.end())
        it->second = value;
    else
        vectors_.emplace(std::string(name), value);
}

Vec4 Material::GetVector(std::string_view name) const {
    auto it = vectors_.find(name);
    return it == vectors_.end() ? Vec4(0.0f) : it->second;
}

bool Material::HasVector(std::string_view name) const {
    return vectors_.contains(name);
}

void Material::Reflect(Reflector& r) {
    r.Field("color", color);
    r.Field("texture", texture);
    r.Field("textureOffset", textureOffset);
    r.Field("textureScale", textureScale);
    r.Field("transparent", transparent);
    r.Field("showThrough", showThrough, {.min = 0.0, .max = 1.0});
    r.Field("sideShade", sideShade, {.min = 0.0, .max = 1.0});
    r.Field("edgeShade", edgeShade, {.min = 0.0, .max = 1.0});
    r.Field("edgeWidth", edgeWidth, {.min = 0.0});
    r.Field("vectors", vectors_);
}

MaterialRef Material::Instantiate(const MaterialRef& shared) {
    auto copy = shared ? std::make_shared<Material>(*shared) : std::make_shared<Material>();
    // A copy that kept the path would be written back as that path, losing whatever was changed on
    // it. Cleared, it is written as an inline object with its own values.
    copy->file_.clear();
    copy->instance_ = true;
    return copy;
}

MaterialRef Material::Load(Engine& engine, std::string_view path, const std::string& namingFile,
                           std::string* error) {
    // Returns a null pointer, so each failing step can report and leave in one statement; callers
    // that pass no `error` just get the null.
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return nullptr;
    };
    if (path.empty()) return fail("empty material path");
    // Checked as named, so that a game's folder reached through a link holds its materials.
    if (std::string outside = engine.CheckAssetPath(MeshLibrary::NamedPath(path, namingFile));
        !outside.empty())
        return fail(outside);
    const std::string file = MeshLibrary::ResolvePath(path, namingFile);
    // The key uses the resolved path, so different spellings of one file, such as "a/../red.json"
    // and "red.json", share one material. The prefix keeps it apart from the meshes' keys.
    const std::string key = "material:" + file;
    if (auto cached = engine.FindAsset<Material>(key)) return cached;

    Json data;
    std::string why;
    if (!ReadJsonFile(file, data, why)) return fail(PathExcerpt(file) + ": " + why);
    auto material = std::make_shared<Material>();
    MaterialFileContext ctx(engine, file);
    if (!ReadReflected(
            data, [&](Reflector& r) { material->Reflect(r); }, ctx))
        return fail(PathExcerpt(file) + ": " + ctx.Error());
    // Reached only when the whole file was read, so a half-filled material is never shared, and a
    // failed load is not remembered: the next call reads the file again.
    material->file_ = file;
    engine.AddAsset(key, material);
    return material;
}

bool Codec<MaterialVectors>::Read(const Json& in, void* f, ReadContext& ctx) const {
    if (!in.is_object()) return false;
    // Filled aside and moved in at the end: one bad vector leaves the field as it was, and a good
    // read replaces the whole map, not merging with names set before.
    MaterialVectors read;
    for (auto it = in.begin(); it != in.end(); ++it) {
        Vec4 value;
        if (!CodecOf<Vec4>().Read(it.value(), &value, ctx)) {
            ctx.Fail("vector " + Quoted(it.key()) + ": expected [x, y, z, w], got " +
                     Describe(it.value()));
            return false;
        }
        read.emplace(it.key(), value);
    }
    *static_cast<MaterialVectors*>(f) = std::move(read);
    return true;
}

Json Codec<MaterialVectors>::Write(const void* f, WriteContext& ctx) const {
    Json out = Json::object();
    for (const auto& [name, value] : *static_cast<const MaterialVectors*>(f))
        out[name] = CodecOf<Vec4>().Write(&value, ctx);
    return out;
}

bool Codec<MaterialRef>::Read(const Json& in, void* f, ReadContext& ctx) const {
    auto& material = *static_cast<MaterialRef*>(f);
    if (in.is_null()) {
        material = nullptr;
        return true;
    }
    if (in.is_string()) {
        std::string error;
        // The path is taken relative to the file being read, and the field is assigned only once
        // the load has succeeded.
        MaterialRef loaded =
            Material::Load(ctx.GetEngine(), in.get<std::string>(), ctx.CurrentFile(), &error);
        if (!loaded) {
            ctx.Fail(error);
            return false;
        }
        material = std::move(loaded);
        return true;
    }
    if (in.is_object()) {
        // Not entered in the engine's assets, so two equal inline definitions give two separate
        // materials. Its `file_` stays empty, which makes Write put it back inline.
        auto inlineMaterial = std::make_shared<Material>();
        if (!ReadReflected(
                in, [&](Reflector& r) { inlineMaterial->Reflect(r); }, ctx))
            return false;
        material = std::move(inlineMaterial);
        return true;
    }
    return false;
}

Json Codec<MaterialRef>::Write(const void* f, WriteContext& ctx) const {
    const auto& material = *static_cast<const MaterialRef*>(f);
    if (!material) return nullptr;
    // Only the path is written, so values changed in code on a material loaded from a file are not
    // part of the output.
    if (!material->File().empty()) return DisplayPath(material->File());
    return WriteReflected([&](Reflector& r) { material->Reflect(r); }, ctx);
}

}  // namespace boxpack
