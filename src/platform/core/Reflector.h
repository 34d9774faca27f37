#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace boxpack {

class Component;
class FieldCodec;

// Reads and writes a field type; specialised per type by the data room (data/Reflection.h),
// which a file that reflects fields includes.
template <class T>
const FieldCodec& CodecOf();

// Limits a reflected field: a range for numbers, or a reference the data must set.
struct FieldOptions {
    std::optional<double> min;
    std::optional<double> max;
    bool required = false;
};

struct FieldInfo {
    std::string_view name;
    void* address;
    const FieldCodec* codec;
    FieldOptions options;
};

// Visits a component's (or a data struct's) public fields and callable methods. One Reflect
// function per type serves the loader, the validator, the dump and calls by name.
class Reflector {
public:
    virtual ~Reflector() = default;

    template <class T>
    void Field(std::string_view name, T& value, FieldOptions options = {}) {
        OnField(FieldInfo{name, &value, &CodecOf<T>(), options});
    }
    // A method that can be called by name (delayed calls, buttons bound in scene data).
    void Method(std::string_view name, const std::function<void()>& call) { OnMethod(name, call); }

protected:
    virtual void OnField(const FieldInfo& field) = 0;
    virtual void OnMethod(std::string_view /*name*/, const std::function<void()>& /*call*/) {}
};

template <class T>
concept Reflectable = requires(T& t, Reflector& r) {
    t.Reflect(r);
};

// Calls the callable method `name` of `component`; false when it has none of that name.
bool CallMethod(Component& component, std::string_view name);
bool HasMethod(Component& component, std::string_view name);

}  // namespace boxpack
