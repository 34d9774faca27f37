#pragma once

#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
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
    bool Read(const Json& in, void* f, ReadContext&) const override {
        if (!in.is_boolean()) return false;
        *static_cast<bool*>(f) = in.get<bool>();
        return true;
    }
    Json Write(const void* f, WriteContext&) const override { return *static_cast<const bool*>(f); }
};

template <>
struct Codec<int> : FieldCodec {
    std::string Expected() const override { return "a whole number"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override;
    Json Write(const void* f, WriteContext&) const override { return *static_cast<const int*>(f); }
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
    bool Read(const Json& in, void* f, ReadContext&) const override {
        if (!in.is_string()) return false;
        *static_cast<std::string*>(f) = in.get<std::string>();
        return true;
    }
    Json Write(const void* f, WriteContext&) const override {
        return *static_cast<const std::string*>(f);
    }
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
template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> : FieldCodec {
    std::string Expected() const override {
        std::string s = "one of";
        for (auto& [value, name] : EnumNames<E>::entries) s += std::string(" \"") + name + "\"";
        return s;
    }
    bool Read(const Json& in, void* f, ReadContext&) const override {
        if (!in.is_string()) return false;
        const auto text = in.get<std::string>();
        for (auto& [value, name] : EnumNames<E>::entries)
            if (text == name) {
                *static_cast<E*>(f) = value;
                return true;
            }
        return false;
    }
    Json Write(const void* f, WriteContext&) const override {
        for (auto& [value, name] : EnumNames<E>::entries)
            if (*static_cast<const E*>(f) == value) return name;
        return static_cast<int>(*static_cast<const E*>(f));
    }
};

// --- lists ---
template <class T>
struct Codec<std::vector<T>> : FieldCodec {
    std::string Expected() const override { return "a list of " + CodecOf<T>().Expected(); }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override {
        if (!in.is_array()) return false;
        auto& list = *static_cast<std::vector<T>*>(f);
        list.clear();
        list.resize(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            if (!CodecOf<T>().Read(in[i], &list[i], ctx)) {
                ctx.Fail("item " + std::to_string(i) + ": expected " + CodecOf<T>().Expected());
                return false;
            }
        }
        return true;
    }
    Json Write(const void* f, WriteContext& ctx) const override {
        Json out = Json::array();
        for (const T& item : *static_cast<const std::vector<T>*>(f))
            out.push_back(CodecOf<T>().Write(&item, ctx));
        return out;
    }
};

// --- plain data structs with their own Reflect ---
// Reads a JSON object field by field; unknown keys are refused. Defined in Reflection.cpp.
bool ReadReflected(const Json& in, const std::function<void(Reflector&)>& reflect,
                   ReadContext& ctx);
Json WriteReflected(const std::function<void(Reflector&)>& reflect, WriteContext& ctx);

template <Reflectable T>
requires(!std::is_base_of_v<Component, T>) struct Codec<T> : FieldCodec {
    std::string Expected() const override { return "an object of fields"; }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override {
        auto* value = static_cast<T*>(f);
        return ReadReflected(
            in, [value](Reflector& r) { value->Reflect(r); }, ctx);
    }
    Json Write(const void* f, WriteContext& ctx) const override {
        auto* value = const_cast<T*>(static_cast<const T*>(f));
        return WriteReflected([value](Reflector& r) { value->Reflect(r); }, ctx);
    }
};

// --- references: a path to a node within the scene (or template) ---
bool ReadNodePath(const Json& in, Node*& out, ReadContext& ctx);
Json WriteNodePath(const Node* node, WriteContext& ctx);
// The first component of `node` for which `matches` holds, for typed references.
Component* FindComponent(Node& node, bool (*matches)(Component*));
std::string ComponentTypeNameOf(const std::type_info& type);

template <class T>
struct Codec<Ref<T>> : FieldCodec {
    std::string Expected() const override {
        if constexpr (std::is_same_v<T, Node>)
            return "a node path";
        else
            return "a path to a node with " + ComponentTypeNameOf(typeid(T));
    }
    bool Read(const Json& in, void* f, ReadContext& ctx) const override {
        auto& ref = *static_cast<Ref<T>*>(f);
        Node* node = nullptr;
        if (!ReadNodePath(in, node, ctx)) return false;
        if (node == nullptr) {
            ref = nullptr;
            return true;
        }
        if constexpr (std::is_same_v<T, Node>) {
            ref = node;
        } else {
            auto* c =
                FindComponent(*node, [](Component* x) { return dynamic_cast<T*>(x) != nullptr; });
            if (c == nullptr) {
                ctx.Fail("node '" + in.get<std::string>() + "' has no " +
                         ComponentTypeNameOf(typeid(T)));
                return false;
            }
            ref = dynamic_cast<T*>(c);
        }
        return true;
    }
    Json Write(const void* f, WriteContext& ctx) const override {
        const T* target = static_cast<const Ref<T>*>(f)->Get();
        if (target == nullptr) return nullptr;
        if constexpr (std::is_same_v<T, Node>)
            return WriteNodePath(target, ctx);
        else
            return WriteNodePath(&target->GetNode(), ctx);
    }
    bool IsNull(const void* f) const override { return !*static_cast<const Ref<T>*>(f); }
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
