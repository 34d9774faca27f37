/*
 * Finds a component's method by name by running its Reflect with a visitor that ignores fields and
 * keeps the first match.
 */
#include "platform/core/Reflector.h"

#include <string>

#include "platform/core/Component.h"

namespace boxpack {

namespace {

class MethodFinder final : public Reflector {
public:
    explicit MethodFinder(std::string_view name) : name_(name) {}
    std::function<void()> found;

protected:
    void OnField(const FieldInfo&) override {}
    void OnMethod(std::string_view name, const std::function<void()>& call) override {
        if (!found && name == name_) found = call;
    }

private:
    std::string_view name_;
};

}  // namespace

bool CallMethod(Component& component, std::string_view name) {
    MethodFinder finder(name);
    component.Reflect(finder);
    if (!finder.found) return false;
    // Called only after Reflect has returned, through the finder's own copy of the function, so
    // the method does not run inside the walk.
    finder.found();
    return true;
}

bool HasMethod(Component& component, std::string_view name) {
    MethodFinder finder(name);
    component.Reflect(finder);
    return static_cast<bool>(finder.found);
}

}  // namespace boxpack
