/*
 * Gives the engine HostServices::Make as the maker of its services.
 */
#include "platform/host/HeadlessEngine.h"

#include "platform/host/HostServices.h"

namespace boxpack {

HeadlessEngine::HeadlessEngine() : Engine(&HostServices::Make) {}

}  // namespace boxpack
