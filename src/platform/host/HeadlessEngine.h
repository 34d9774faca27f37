#pragma once

#include "platform/core/Engine.h"

namespace boxpack {

// An engine with every room's services (HostServices) and the headless devices: it draws
// nothing, records what would play, and keeps the store and the analytics events in memory.
// Tests, tools and benchmarks use it as it is; a back end gives it its own devices through the
// engine's setters (Host does that for the runners).
class HeadlessEngine : public Engine {
public:
    HeadlessEngine();
};

}  // namespace boxpack
