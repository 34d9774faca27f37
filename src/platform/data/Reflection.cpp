/*
 * Turns typed C++ fields into JSON and back through one codec per field type. A value's own
 * Reflect function lists its fields to a Reflector: the reader here looks each one up in a JSON
 * object, the writer adds each one to a new object. List and struct codecs call back into the same
 * machinery, so nested data recurses through it. Reading reports trouble in two ways: a codec
 * returns false, and may first record a specific reason in the shared ReadContext, where the first
 * message is kept. Writing has no failure path; values that cannot be expressed become null.
 */
#include "platform/data/Reflection.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>

#include "platform/core/Component.h"
#include "platform/core/ComponentRegistry.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Node.h"
#include "platform/data/FieldValue.h"
#include "platform/data/SceneReader.h"

namespace boxpack {

namespace {

// The length must match exactly, so a longer array is refused like a shorter one. Elements are
// stored as they pass, so after a false return `out` may hold some of the new values; a caller
// that must keep its old value reads into a local first.
bool ReadFloats(const Json& in, float* out, size_t count) {
    if (!in.is_array() || in.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!in[i].is_number()) return false;
        const double v = in[i].get<double>();
        if (!std::isfinite(v)) return false;
        out[i] = static_cast<float>(v);
    }
    return true;
}

}  // namespace

// Floats are written with the shortest text that reads back to the same float.
Json FloatJson(float f) {
    if (!std::isfinite(f)) return nullptr;
    char buffer[32];
    // Nine significant digits are enough to tell any two floats apart, so the loop ends with an
    // exact match for every finite value. 0.1f already matches at precision 6, as "0.1".
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(f));
        if (std::strtof(buffer, nullptr) == f) break;
    }
    // Parsed as a double, not widened from the float: widening 0.1f would put 0.10000000149011612
    // in the JSON, while the double nearest to "0.1" prints as 0.1.
    return std::strtod(buffer, nullptr);
}

namespace {

Json FloatsJson(const float* values, size_t count) {
    Json out = Json::array();
    for (size_t i = 0; i < count; ++i) out.push_back(FloatJson(values[i]));
    return out;
}

// Reads the fields a Reflect function lists from a JSON object.
class FieldReader final : public Reflector {
public:
    FieldReader(const Json& in, ReadContext& ctx) : in_(in), ctx_(ctx) {}
    bool ok = true;
    std::set<std::string> seen;

protected:
    void OnField(const FieldInfo& field) override {
        // Reflect cannot be stopped midway, so after the first failure the remaining fields are
        // passed over here.
        if (!ok) return;
        const std::string name(field.name);
        // Noted even when the key is absent: `seen` holds the names the type knows, which
        // ReadReflected compares with the keys in the data.
        seen.insert(name);
        auto it = in_.find(name);
        std::string message = it != in_.end() ? ReadFieldValue(field, *it, ctx_) : std::string();
        // Asked both when the key is absent and after a successful read, so a value that was read
        // can still be refused.
        if (message.empty()) message = MissingFieldMessage(field);
        if (!message.empty()) {
            ctx_.Fail(std::move(message));
            ok = false;
        }
    }

private:
    const Json& in_;
    ReadContext& ctx_;
};

class FieldWriter final : public Reflector {
public:
    explicit FieldWriter(WriteContext& ctx) : ctx_(ctx) {}
    // Starts as an object so that a type without fields is written as {} and not as null.
    Json out = Json::object();

protected:
    void OnField(const FieldInfo& field) override {
        out[std::string(field.name)] = field.codec->Write(field.address, ctx_);
    }

private:
    WriteContext& ctx_;
};

}  // namespace

bool Codec<bool>::Read(const Json& in, void* f, ReadContext&) const {
    if (!in.is_boolean()) return false;
    *static_cast<bool*>(f) = in.get<bool>();
    return true;
}

Json Codec<bool>::Write(const void* f, WriteContext&) const {
    return *static_cast<const bool*>(f);
}

Json Codec<int>::Write(const void* f, WriteContext&) const {
    return *static_cast<const int*>(f);
}

bool Codec<std::string>::Read(const Json& in, void* f, ReadContext&) const {
    if (!in.is_string()) return false;
    *static_cast<std::string*>(f) = in.get<std::string>();
    return true;
}

Json Codec<std::string>::Write(const void* f, WriteContext&) const {
    return *static_cast<const std::string*>(f);
}

std::string EnumCodec::Expected() const {
    std::string s = "one of";
    for (const Entry& entry : entries_) s += std::string(" \"") + entry.name + "\"";
    return s;
}

bool EnumCodec::Read(const Json& in, void* f, ReadContext&) const {
    if (!in.is_string()) return false;
    const auto text = in.get<std::string>();
    // The match is exact, including case. If two entries share a value, both names are read, but
    // Write gives the first.
    for (const Entry& entry : entries_)
        if (text == entry.name) {
            set_(f, entry.value);
            return true;
        }
    return false;
}

Json EnumCodec::Write(const void* f, WriteContext&) const {
    const int value = get_(f);
    for (const Entry& entry : entries_)
        if (entry.value == value) return entry.name;
    // A value with no entry is written as its number, so a dump still shows it.
    return value;
}

std::string ListCodec::Expected() const {
    return "a list of " + element_.Expected();
}

bool ListCodec::Read(const Json& in, void* f, ReadContext& ctx) const {
    if (!in.is_array()) return false;
    // Sized before any element is read, because growing the vector later would move elements whose
    // addresses were handed out. The resize function also clears first, so old contents never show
    // through fields an item leaves out.
    access_.resize(f, in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (!element_.Read(in[i], access_.at(f, i), ctx)) {
            // Kept only if the element's codec recorded nothing itself. For a list of numbers, [1,
            // "a"] gives "item 1: expected a number".
            ctx.Fail("item " + std::to_string(i) + ": expected " + element_.Expected());
            return false;
        }
    }
    return true;
}

Json ListCodec::Write(const void* f, WriteContext& ctx) const {
    Json out = Json::array();
    // The accessor takes a mutable list because Read shares it; here elements are only read.
    void* list = const_cast<void*>(f);
    for (size_t i = 0, n = access_.size(f); i < n; ++i)
        out.push_back(element_.Write(access_.at(list, i), ctx));
    return out;
}

bool StructCodec::Read(const Json& in, void* f, ReadContext& ctx) const {
    return ReadReflected(
        in, [this, f](Reflector& r) { reflect_(f, r); }, ctx);
}

Json StructCodec::Write(const void* f, WriteContext& ctx) const {
    // One Reflect serves both directions and so takes a mutable value; the writer only reads
    // through the addresses it is given.
    void* value = const_cast<void*>(f);
    return WriteReflected([this, value](Reflector& r) { reflect_(value, r); }, ctx);
}

std::string RefCodec::Expected() const {
    if (access_.matches == nullptr) return "a node path";
    return "a path to a node with " + ComponentTypeNameOf(type_);
}

bool RefCodec::Read(const Json& in, void* f, ReadContext& ctx) const {
    Node* node = nullptr;
    if (!ReadNodePath(in, node, ctx)) return false;
    // A null path clears either kind of reference. A null `matches` marks a reference to the node
    // itself, which needs no component search.
    if (node == nullptr || access_.matches == nullptr) {
        access_.set(f, node);
        return true;
    }
    Component* c = FindComponent(*node, access_.matches);
    if (c == nullptr) {
        // get_ref throws on anything but a string; a non-null node proves that ReadNodePath was
        // given one.
        ctx.Fail("node " + QuotedPath(in.get_ref<const std::string&>()) + " has no " +
                 ComponentTypeNameOf(type_));
        return false;
    }
    access_.set(f, c);
    return true;
}

Json RefCodec::Write(const void* f, WriteContext& ctx) const {
    const Object* target = access_.get(f);
    if (target == nullptr) return nullptr;
    // `matches` also decides which downcast is valid: it is null exactly when the reference type
    // is Node, otherwise the target is a Component and its node is named.
    if (access_.matches == nullptr) return WriteNodePath(static_cast<const Node*>(target), ctx);
    return WriteNodePath(&static_cast<const Component*>(target)->GetNode(), ctx);
}

bool Codec<int>::Read(const Json& in, void* f, ReadContext&) const {
    if (!in.is_number_integer()) {
        // 3.0 is a whole number; 3.5 is not.
        if (!in.is_number_float()) return false;
        const double d = in.get<double>();
        // Also turns away NaN, which is unequal to itself.
        if (d != std::floor(d)) return false;
        // Must come before the cast, since converting an out-of-range double to int is undefined.
        if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            return false;
        *static_cast<int*>(f) = static_cast<int>(d);
        return true;
    }
    if (in.is_number_unsigned()) {
        // Compared as unsigned, because a huge value would wrap when read as int64_t:
        // 18446744073709551615 would become -1 and pass a signed range test.
        if (in.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max()))
            return false;
    } else {
        const int64_t v = in.get<int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return false;
    }
    *static_cast<int*>(f) = static_cast<int>(in.get<int64_t>());
    return true;
}

bool Codec<float>::Read(const Json& in, void* f, ReadContext&) const {
    if (!in.is_number()) return false;
    const double v = in.get<double>();
    if (!std::isfinite(v)) return false;
    *static_cast<float*>(f) = static_cast<float>(v);
    return true;
}

Json Codec<float>::Write(const void* f, WriteContext&) const {
    return FloatJson(*static_cast<const float*>(f));
}

bool Codec<Vec2>::Read(const Json& in, void* f, ReadContext&) const {
    // Treats the vector's components as consecutive floats starting at the first; the other vector
    // codecs rely on the same layout.
    return ReadFloats(in, &(*static_cast<Vec2*>(f))[0], 2);
}
Json Codec<Vec2>::Write(const void* f, WriteContext&) const {
    return FloatsJson(&(*static_cast<const Vec2*>(f))[0], 2);
}
bool Codec<Vec3>::Read(const Json& in, void* f, ReadContext&) const {
    return ReadFloats(in, &(*static_cast<Vec3*>(f))[0], 3);
}
Json Codec<Vec3>::Write(const void* f, WriteContext&) const {
    return FloatsJson(&(*static_cast<const Vec3*>(f))[0], 3);
}
bool Codec<Vec4>::Read(const Json& in, void* f, ReadContext&) const {
    return ReadFloats(in, &(*static_cast<Vec4*>(f))[0], 4);
}
Json Codec<Vec4>::Write(const void* f, WriteContext&) const {
    return FloatsJson(&(*static_cast<const Vec4*>(f))[0], 4);
}

bool Codec<Quat>::Read(const Json& in, void* f, ReadContext&) const {
    auto& q = *static_cast<Quat*>(f);
    if (in.is_object()) {
        float v[4];
        // The size test refuses extra keys beside "quaternion", and contains() must come before
        // the lookup, as indexing a const object needs an existing key.
        if (in.size() != 1 || !in.contains("quaternion") || !ReadFloats(in["quaternion"], v, 4))
            return false;
        // The file order is x, y, z, w, but the constructor takes w first.
        const Quat read(v[3], v[0], v[1], v[2]);
        // A length near zero has no direction to normalise. Other lengths are accepted and scaled
        // to one: [0, 0, 0, 2] becomes [0, 0, 0, 1].
        if (glm::length(read) < 1e-6f) return false;
        q = glm::normalize(read);
        return true;
    }
    Vec3 euler;
    if (!ReadFloats(in, &euler[0], 3)) return false;
    q = QuatFromEuler(euler);
    return true;
}

Json Codec<Quat>::Write(const void* f, WriteContext&) const {
    const Vec3 e = EulerFromQuat(*static_cast<const Quat*>(f));
    return FloatsJson(&e[0], 3);
}

bool Codec<Color>::Read(const Json& in, void* f, ReadContext&) const {
    auto& c = *static_cast<Color*>(f);
    if (in.is_string()) {
        const std::string s = in.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
        // Alpha starts at 255, so "#rrggbb" is opaque.
        unsigned channels[4] = {0, 0, 0, 255};
        // Each step takes the two digits after index i: i is 0, 2, 4 for seven characters, and
        // also 6 for nine. In "#ff8000", i = 2 reads "80" as 8 * 16 + 0 = 128, stored in
        // channels[1] and scaled to about 0.502.
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            unsigned v = 0;
            for (size_t k = 1; k <= 2; ++k) {
                const char h = s[i + k];
                v *= 16;
                if (h >= '0' && h <= '9')
                    v += static_cast<unsigned>(h - '0');
                else if (h >= 'a' && h <= 'f')
                    v += static_cast<unsigned>(h - 'a' + 10);
                else if (h >= 'A' && h <= 'F')
                    v += static_cast<unsigned>(h - 'A' + 10);
                else
                    return false;
            }
            channels[i / 2] = v;
        }
        c = {channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f,
             channels[3] / 255.0f};
        return true;
    }
    float v[4] = {1, 1, 1, 1};
    // Three numbers leave the alpha of 1 set above; any other input must be an array of exactly
    // four.
    if (in.is_array() && in.size() == 3) {
        if (!ReadFloats(in, v, 3)) return false;
    } else if (!ReadFloats(in, v, 4)) {
        return false;
    }
    c = {v[0], v[1], v[2], v[3]};
    return true;
}

Json Codec<Color>::Write(const void* f, WriteContext&) const {
    const auto& c = *static_cast<const Color*>(f);
    const float v[4] = {c.r, c.g, c.b, c.a};
    return FloatsJson(v, 4);
}

bool ReadReflected(const Json& in, const std::function<void(Reflector&)>& reflect,
                   ReadContext& ctx) {
    if (!in.is_object()) {
        ctx.Fail("expected an object of fields, got " + Describe(in));
        return false;
    }
    FieldReader reader(in, ctx);
    reflect(reader);
    // Must precede the key check: `seen` stops filling at the first failure, so known fields would
    // look unknown.
    if (!reader.ok) return false;
    // Possible only after Reflect has listed every field, so by the time an unknown key is refused
    // the known fields have already been set.
    for (auto it = in.begin(); it != in.end(); ++it)
        if (!reader.seen.count(it.key())) {
            ctx.Fail("unknown field " + Quoted(it.key()));
            return false;
        }
    return true;
}

Json WriteReflected(const std::function<void(Reflector&)>& reflect, WriteContext& ctx) {
    FieldWriter writer(ctx);
    reflect(writer);
    return writer.out;
}

bool ReadNodePath(const Json& in, Node*& out, ReadContext& ctx) {
    if (in.is_null()) {
        out = nullptr;
        return true;
    }
    // No message is recorded here, so the caller falls back on the codec's Expected() text; a path
    // that resolves to nothing gets its own message below.
    if (!in.is_string()) return false;
    const std::string path = in.get<std::string>();
    out = ctx.ResolveNode(path);
    if (out == nullptr) {
        ctx.Fail("no node at path " + QuotedPath(path));
        return false;
    }
    return true;
}

Json WriteNodePath(const Node* node, WriteContext& ctx) {
    // A destroyed node is written like an unset reference, so NodePath is asked only about live
    // nodes.
    if (node == nullptr || node->IsDestroyed()) return nullptr;
    return ctx.NodePath(*node);
}

Component* FindComponent(Node& node, bool (*matches)(Component*)) {
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        Component* c = node.ComponentAt(i);
        // Destroyed components still listed on the node are skipped, so a later live match can be
        // found.
        if (!c->IsDestroyed() && matches(c)) return c;
    }
    return nullptr;
}

std::string ComponentTypeNameOf(const std::type_info& type) {
    const std::string_view name = ComponentRegistry::Instance().NameOf(type);
    // The fallback is worded to fit after "a node with" and "has no" in RefCodec's messages.
    return name.empty() ? std::string("a component of the wanted type") : std::string(name);
}

bool Codec<Template>::Read(const Json& in, void* f, ReadContext& ctx) const {
    auto& t = *static_cast<Template*>(f);
    if (in.is_null()) {
        t = nullptr;
        return true;
    }
    if (!in.is_string()) return false;
    // Assigned before the test, so a failed load leaves the field null rather than holding its
    // former template.
    t = ctx.LoadTemplate(in.get<std::string>());
    return t != nullptr;
}

Json Codec<Template>::Write(const void* f, WriteContext&) const {
    const auto& t = *static_cast<const Template*>(f);
    if (!t) return nullptr;
    return DisplayPath(t->File());
}

std::string DisplayPath(const std::string& path) {
    // Relative to the working directory when under it, so that dumps and messages read the
    // same on every machine that runs from the project's root.
    std::error_code ec;
    const std::filesystem::path relative = std::filesystem::proximate(path, ec);
    // A leading ".." means the file lies outside the working directory, and the path is returned
    // as given. From /game, "/game/data/a.json" becomes "data/a.json" while "/other/a.json" is
    // unchanged. The empty test guards the dereference of begin().
    if (ec || relative.empty() || *relative.begin() == "..") return path;
    return relative.string();
}

Json WriteFields(Component& component, WriteContext& ctx) {
    FieldWriter writer(ctx);
    component.Reflect(writer);
    return writer.out;
}

}  // namespace boxpack
