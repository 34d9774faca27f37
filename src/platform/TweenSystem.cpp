/*
 * Advancing and clearing have empty bodies here, so neither changes anything.
 */
#include "platform/TweenSystem.h"

namespace boxpack {

void TweenSystem::Advance(float) {}
void TweenSystem::Clear() {}

}  // namespace boxpack
