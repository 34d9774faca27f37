/*
 * Keeps one program-wide list of named checks and runs a scene through them until one refuses it.
 */
#include "platform/data/SceneChecks.h"

#include <utility>
#include <vector>

namespace boxpack {

namespace {

struct NamedCheck {
    std::string name;
    SceneChecks::Check check;
};

std::vector<NamedCheck>& Checks() {
    static std::vector<NamedCheck> checks;
    return checks;
}

}  // namespace

void SceneChecks::Add(const std::string& name, Check check) {
    for (NamedCheck& entry : Checks())
        if (entry.name == name) {
            // Assigned in place, so the replacement keeps the old check's turn in the order.
            entry.check = std::move(check);
            return;
        }
    Checks().push_back({name, std::move(check)});
}

std::string SceneChecks::Run(const Scene& scene) {
    // An empty function is skipped, since calling it would throw std::bad_function_call.
    for (const NamedCheck& entry : Checks())
        if (entry.check)
            if (std::string why = entry.check(scene); !why.empty()) return why;
    return {};
}

}  // namespace boxpack
