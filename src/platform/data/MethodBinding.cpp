/*
 * Turns a method call named in scene data into a call on a live component. Reading checks the
 * node, the component type and the method, then stores a node reference and two names. Call looks
 * the component up afresh through Resolve, so a binding holds no component pointer that could go
 * stale, and it gives false once the target is gone.
 */
#include "platform/data/MethodBinding.h"

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/ComponentRegistry.h"
#include "platform/core/Excerpt.h"

namespace boxpack {

namespace {

// The type name must match exactly, and the first match in the node's order wins. Destroyed
// components still in the list are passed over.
Component* ComponentOfType(Node& node, std::string_view type) {
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        Component* c = node.ComponentAt(i);
        if (!c->IsDestroyed() && c->TypeName() == type) return c;
    }
    return nullptr;
}

}  // namespace

// The method name is not checked here; a wrong one shows only when Call returns false.
MethodBinding MethodBinding::To(Component& component, std::string method) {
    return {Ref<Node>(&component.GetNode()), std::string(component.TypeName()), std::move(method)};
}

Component* MethodBinding::Resolve() const {
    Node* node = target.Get();
    return node != nullptr ? ComponentOfType(*node, component) : nullptr;
}

bool MethodBinding::Call() const {
    Component* c = Resolve();
    return c != nullptr && CallMethod(*c, method);
}

std::string MethodBinding::Describe() const {
    const Node* node = target.Get();
    return Excerpt(component) + "." + Excerpt(method) + " on " +
           (node ? QuotedPath(node->Path()) : "a missing node");
}

bool Codec<MethodBinding>::Read(const Json& in, void* field, ReadContext& ctx) const {
    auto& binding = *static_cast<MethodBinding*>(field);
    if (in.is_null()) {
        binding = {};
        return true;
    }
    // Sets no error of its own, so ReadFieldValue words it as "expected ..., got ...".
    if (!in.is_object()) return false;
    for (auto it = in.begin(); it != in.end(); ++it)
        if (it.key() != "target" && it.key() != "component" && it.key() != "method") {
            ctx.Fail("unknown key " + Quoted(it.key()) + ", expected " + Expected());
            return false;
        }
    // The contains test must come first: operator[] on a const object is undefined for a missing
    // key.
    for (const char* key : {"target", "component", "method"})
        if (!in.contains(key) || !in[key].is_string()) {
            ctx.Fail(std::string("'") + key + "' must be a string, expected " + Expected());
            return false;
        }
    const std::string path = in["target"].get<std::string>();
    const std::string type = in["component"].get<std::string>();
    const std::string method = in["method"].get<std::string>();

    // The node and its component must already exist when a binding is read, since both are looked
    // up at once.
    Node* node = ctx.ResolveNode(path);
    if (node == nullptr) {
        ctx.Fail("no node at path " + QuotedPath(path));
        return false;
    }
    // Asked before the node is searched, so a misspelt type gets a different message from a node
    // that lacks the component.
    if (!ComponentRegistry::Instance().Has(type)) {
        ctx.Fail("no component type " + Quoted(type));
        return false;
    }
    Component* target = ComponentOfType(*node, type);
    if (target == nullptr) {
        ctx.Fail("node " + QuotedPath(path) + " has no " + type);
        return false;
    }
    if (!HasMethod(*target, method)) {
        ctx.Fail(type + " on " + QuotedPath(path) + " has no callable method " + Quoted(method));
        return false;
    }
    // Assigned only after all checks, so a failed read leaves the earlier binding in place.
    binding = {Ref<Node>(node), type, method};
    return true;
}

Json Codec<MethodBinding>::Write(const void* field, WriteContext& ctx) const {
    const auto& binding = *static_cast<const MethodBinding*>(field);
    // An unset binding is written as null, which Read turns back into an unset one.
    if (!binding.IsSet()) return nullptr;
    return Json{{"target", WriteNodePath(binding.target.Get(), ctx)},
                {"component", binding.component},
                {"method", binding.method}};
}

}  // namespace boxpack
