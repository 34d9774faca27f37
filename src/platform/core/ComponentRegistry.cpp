/*
 * Keeps two maps, from name to factory and from C++ type to name, so that scene data can create
 * components by name and a live component can find its own registered name. One registry serves
 * the whole process, so engines share it.
 */
#include "platform/core/ComponentRegistry.h"

#include <algorithm>

#include "platform/core/Component.h"

namespace boxpack {

ComponentRegistry& ComponentRegistry::Instance() {
    static ComponentRegistry registry;
    return registry;
}

// Adding a name again replaces its factory.
void ComponentRegistry::Add(std::string name, const std::type_info& type, Factory factory) {
    byType_[std::type_index(type)] = name;
    byName_[name] = Entry{name, std::move(factory)};
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second.factory();
}

bool ComponentRegistry::Has(std::string_view name) const {
    return byName_.count(std::string(name)) != 0;
}

std::string_view ComponentRegistry::NameOf(const std::type_info& type) const {
    auto it = byType_.find(std::type_index(type));
    // The view points into the map's own string; no copy is made.
    return it == byType_.end() ? std::string_view() : std::string_view(it->second);
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    for (auto& [name, entry] : byName_) names.push_back(name);
    // Hash map order is unspecified, so sorting gives a stable list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace boxpack
