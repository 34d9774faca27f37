#include "platform/Physics.h"

namespace boxpack {

Physics::Physics() = default;
Physics::~Physics() = default;
void Physics::SyncTransforms(Scene&) {}
void Physics::Step(Scene&, float) {}

}  // namespace boxpack
