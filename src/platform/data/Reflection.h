#pragma once

#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Ref.h"
#include "platform/core/Reflector.h"
#include "platform/core/Template.h"

namespace boxpack {

// Codecs name JSON only by declaration, so that a file that reflects fields does not compile the
// whole JSON library; a file that reads or builds JSON values includes <nlohmann/json.hpp>.
using Json = nlohmann::json;

class Node;
class Component;
class Engine;

// What a codec needs while reading scene data: references resolved in the current scope (the
// scene, or the template being read), assets by path, and a place for the first error.
class ReadContext {
public:
    virtual ~ReadContext() = default;
    // The node at `path` within the current scope ("" or "." is the scope's root); null if none.
    virtual Node* ResolveNode(std::string_view path) = 0;
    // Loads (once) and checks the template file at `path`, relative to the file being read.
    // Null on failure, with the reason in Error().
    virtual Template LoadTemplate(std::string_view path) = 0;
    // The file being read, for asset paths relative to it.
    virtual const std::string& CurrentFile() const = 0;
    // The engine the data is read for (asset caches, the error log).
    virtual Engine& GetEngine() = 0;

    // Records what went wrong (the first message wins); codecs then return false.
    void Fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }
    const std::string& Error() const { return error_; }
    void ClearError() { error_.clear(); }

private:
    std::string error_;
};

// What a codec needs while writing (dumps): how to name a node.
class WriteContext {
public:
    virtual ~WriteContext() = default;
    virtual std::string NodePath(const Node& node) = 0;
};

// Reads and writes one field type as JSON.
class FieldCodec {
public:
    virtual ~FieldCodec() = default;
    // What a designer must write, for error messages: "a number", "[x, y, z]"...
    virtual std::string Expected() const = 0;
    // False on a bad value, with ctx.Fail(...) called or Expected() meant.
    virtual bool Read(const Json& in, void* field, ReadContext& ctx) const = 0;
    virtual Json Write(const void* field, WriteContext& ctx) const = 0;
    // The value as a number, for range checks; empty for non-numbers.
    virtual std::optional<double> Number(const void* /*field*/) const { return std::nullopt; }
    // Whether a reference or asset field is unset (for required fields).
    virtual bool IsNull(const void* /*field*/) const { return false; }
};

template <class T, class Enable = void>
struct Codec;  // specialised per field type below and by subsystems for their asset types

template <class T>
const FieldCodec& CodecOf() {
    static const Codec<T> codec;
    return codec;
}

// Enumerations read and write as their member names: specialise EnumNames<E>::entries.
template <class E>
struct EnumNames;

// --- scalar codecs ---
template <>
struct Codec<bool> : FieldCodec {
    std::string Expected() const override { return "true or false"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
};

template <>
struct Codec<int> : FieldCodec {
    std::string Expected() const override { return "a whole number"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
    std::optional<double> Number(const void* f) const override {
        return *static_cast<const int*>(f);
    }
};

template <>
struct Codec<float> : FieldCodec {
    std::string Expected() const override { return "a number"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext&) const override;
    std::optional<double> Number(const void* f) const override {
        return *static_cast<const float*>(f);
    }
};

template <>
struct Codec<std::string> : FieldCodec {
    std::string Expected() const override { return "a string"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
};

template <>
struct Codec<Vec2> : FieldCodec {
    std::string Expected() const override { return "[x, y]"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext&) const override;
};

template <>
struct Codec<Vec3> : FieldCodec {
    std::string Expected() const override { return "[x, y, z]"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext&) const override;
};

template <>
struct Codec<Vec4> : FieldCodec {
    std::string Expected() const override { return "[x, y, z, w]"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext&) const override;
};

// Rotations read as Euler angles in degrees [x, y, z] or as {"quaternion": [x, y, z, w]};
// they are written as Euler angles.
template <>
struct Codec<Quat> : FieldCodec {
    std::string Expected() const override { return "Euler angles [x, y, z] in degrees"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext&) const override;
};

// Colours read as [r, g, b], [r, g, b, a] (0 to 1) or "#rrggbb" / "#rrggbbaa".
template <>
struct Codec<Color> : FieldCodec {
    std::string Expected() const override { return "[r, g, b, a] or \"#rrggbb\""; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext&) const override;
};

// --- enumerations ---
// An enumeration as its member names, the members as whole numbers. Defined in Reflection.cpp.
class EnumCodec : public FieldCodec {
public:
    struct Entry {
        int value;
        const char* name;
    };
    EnumCodec(std::vector<Entry> entries, int (*get)(const void*), void (*set)(void*, int))
        : entries_(std::move(entries)), get_(get), set_(set) {}
    std::string Expected() const override;
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;

private:
    std::vector<Entry> entries_;
    int (*get_)(const void* field);
    void (*set_)(void* field, int value);
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> : EnumCodec {
    Codec()
        : EnumCodec(
              Entries(), [](const void* f) { return static_cast<int>(*static_cast<const E*>(f)); },
              [](void* f, int value) { *static_cast<E*>(f) = static_cast<E>(value); }) {}
    static std::vector<Entry> Entries() {
        std::vector<Entry> out;
        for (auto& [value, name] : EnumNames<E>::entries)
            out.push_back({static_cast<int>(value), name});
        return out;
    }
};

// --- lists ---
// A std::vector of one element type, reached through the functions below. Defined in
// Reflection.cpp.
class ListCodec : public FieldCodec {
public:
    struct Access {
        size_t (*size)(const void* list);
        void (*resize)(void* list, size_t size);
        void* (*at)(void* list, size_t index);
    };
    ListCodec(const FieldCodec& element, Access access) : element_(element), access_(access) {}
    std::string Expected() const override;
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;

private:
    const FieldCodec& element_;
    Access access_;
};

template <class T>
struct Codec<std::vector<T>> : ListCodec {
    Codec()
        : ListCodec(
              CodecOf<T>(),
              {[](const void* l) { return static_cast<const std::vector<T>*>(l)->size(); },
               [](void* l, size_t n) {
                   auto& list = *static_cast<std::vector<T>*>(l);
                   list.clear();
                   list.resize(n);
               },
               [](void* l, size_t i) -> void* { return &(*static_cast<std::vector<T>*>(l))[i]; }}) {
    }
};

// --- plain data structs with their own Reflect ---
// Reads a JSON object field by field; unknown keys are refused. Defined in Reflection.cpp.
bool ReadReflected(const Json& in, const std::function<void(Reflector&)>& reflect,
                   ReadContext& ctx);
Json WriteReflected(const std::function<void(Reflector&)>& reflect, WriteContext& ctx);

// A plain data struct, read and written through its Reflect. Defined in Reflection.cpp.
class StructCodec : public FieldCodec {
public:
    explicit StructCodec(void (*reflect)(void* value, Reflector& r)) : reflect_(reflect) {}
    std::string Expected() const override { return "an object of fields"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;

private:
    void (*reflect_)(void* value, Reflector& r);
};

template <Reflectable T>
requires(!std::is_base_of_v<Component, T>) struct Codec<T> : StructCodec {
    Codec() : StructCodec([](void* value, Reflector& r) { static_cast<T*>(value)->Reflect(r); }) {}
};

// --- references: a path to a node within the scene (or template) ---
bool ReadNodePath(const Json& in, Node*& out, ReadContext& ctx);
Json WriteNodePath(const Node* node, WriteContext& ctx);
// The first component of `node` for which `matches` holds, for typed references.
Component* FindComponent(Node& node, bool (*matches)(Component*));
std::string ComponentTypeNameOf(const std::type_info& type);

// A reference to a node, or to the first component of a type on a node. Defined in
// Reflection.cpp.
class RefCodec : public FieldCodec {
public:
    struct Access {
        // Null for a reference to a node; else whether a component is of the referenced type.
        bool (*matches)(Component* c);
        const Object* (*get)(const void* ref);
        // Points the reference at a node or (for a component reference) a matching component.
        void (*set)(void* ref, Object* target);
    };
    RefCodec(const std::type_info& type, Access access) : type_(type), access_(access) {}
    std::string Expected() const override;
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
    bool IsNull(const void* f) const override { return access_.get(f) == nullptr; }

private:
    const std::type_info& type_;
    Access access_;
};

template <class T>
struct Codec<Ref<T>> : RefCodec {
    Codec() : RefCodec(typeid(T), MakeAccess()) {}
    static Access MakeAccess() {
        Access access{};
        if constexpr (!std::is_same_v<T, Node>)
            access.matches = [](Component* c) { return dynamic_cast<T*>(c) != nullptr; };
        access.get = [](const void* ref) -> const Object* {
            return static_cast<const Ref<T>*>(ref)->Get();
        };
        access.set = [](void* ref, Object* target) {
            *static_cast<Ref<T>*>(ref) = target == nullptr ? nullptr : dynamic_cast<T*>(target);
        };
        return access;
    }
};

// --- templates: a path to a template file ---
template <>
struct Codec<Template> : FieldCodec {
    std::string Expected() const override { return "a path to a template file"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext& ctx) const override;
    bool IsNull(const void* f) const override {
        return *static_cast<const Template*>(f) == nullptr;
    }
};

// A file path as shown in dumps: relative to the working directory when it lies under it.
std::string DisplayPath(const std::string& path);

// A float as JSON with the shortest text that reads back to the same float (null if not finite).
Json FloatJson(float value);

// Every reflected field of `component` as one JSON object (for dumps).
Json WriteFields(Component& component, WriteContext& ctx);

}  // namespace boxpack
