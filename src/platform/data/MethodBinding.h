#pragma once

#include <string>
#include <string_view>

#include "platform/core/Node.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Component;

// A call by name set in scene data: a node, the registered type of a component on it, and one
// of that component's callable methods, e.g.
//   {"target": "Managers", "component": "LevelManager", "method": "RestartScene"}
// Reading it checks that all three exist; null reads as an unset binding.
struct MethodBinding {
    Ref<Node> target;
    std::string component;  // a registered component type name
    std::string method;

    // A binding to a method of a component (its type must be registered).
    static MethodBinding To(Component& component, std::string method);

    bool IsSet() const { return !method.empty(); }
    // The first live component of the named type on the target; null when the target or the
    // component is gone.
    Component* Resolve() const;
    // Calls the method; false when the target, the component or the method is missing.
    bool Call() const;
    // "LevelManager.RestartScene on 'Managers'", for messages.
    std::string Describe() const;
};

template <>
struct Codec<MethodBinding> : FieldCodec {
    std::string Expected() const override {
        return "{\"target\": a node path, \"component\": a component type, \"method\": a method "
               "name} or null";
    }
    bool Read(const Json& in, void* field, ReadContext& ctx) const override;
    Json Write(const void* field, WriteContext& ctx) const override;
    bool IsNull(const void* field) const override {
        return !static_cast<const MethodBinding*>(field)->IsSet();
    }
};

}  // namespace boxpack
