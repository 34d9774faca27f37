/*
 * Ray casts report no hit, as an empty optional or list, and stepping leaves the scene as it was.
 */
#include "platform/Physics.h"

namespace boxpack {

Physics::Physics() = default;
Physics::~Physics() = default;
void Physics::SyncTransforms(Scene&) {}
void Physics::Step(Scene&, float) {}
std::optional<RaycastHit> Physics::RayCast(Vec3, Vec3, uint32_t) { return std::nullopt; }
std::vector<RaycastHit> Physics::RayCastAll(Vec3, Vec3, uint32_t) { return {}; }

}  // namespace boxpack
