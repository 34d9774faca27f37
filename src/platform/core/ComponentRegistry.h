#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace boxpack {

class Component;

// Component types by name, for scene data. Registration is explicit
// (HostServices::RegisterEngineComponents, and the game's own list), so a static library never
// drops a type silently.
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    static ComponentRegistry& Instance();

    template <class T>
    void Register(std::string name) {
        Add(std::move(name), typeid(T), [] { return std::make_unique<T>(); });
    }
    void Add(std::string name, const std::type_info& type, Factory factory);

    // A new component of the named type, or null when no such type is registered.
    std::unique_ptr<Component> Create(std::string_view name) const;
    bool Has(std::string_view name) const;
    // The registered name of a type; empty when unregistered.
    std::string_view NameOf(const std::type_info& type) const;
    std::vector<std::string> Names() const;

private:
    struct Entry {
        std::string name;
        Factory factory;
    };
    std::unordered_map<std::string, Entry> byName_;
    std::unordered_map<std::type_index, std::string> byType_;
};

}  // namespace boxpack
