#include "platform/ComponentRegistry.h"

namespace boxpack {

void RegisterEngineComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    // auto& r = ComponentRegistry::Instance();
}

}  // namespace boxpack
