#include "platform/AudioSource.h"
#include "platform/ComponentRegistry.h"
#include "platform/LineRenderer.h"
#include "platform/MeshRenderer.h"

namespace boxpack {

void RegisterEngineComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = ComponentRegistry::Instance();
    r.Register<MeshRenderer>("MeshRenderer");
    r.Register<LineRenderer>("LineRenderer");
    r.Register<AudioSource>("AudioSource");
}

}  // namespace boxpack
