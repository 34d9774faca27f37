#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"
#include "platform/physics/Physics.h"

namespace boxpack {

class Rigidbody;

// Keeps the marker `fade` on the highest surface beneath `rb`: every frame the body is swept
// straight down without limit, every contact is written to the error log ("CollisionWith_"
// and the node's name, or "NoCollision"), and the marker moves towards the highest contact point
// at 10 units a second. The marker is detached from its parent at scene start.
class SweepTest final : public Component {
public:
    // Marker speed in world units per second.
    static constexpr float kSpeed = 10.0f;

    Ref<Rigidbody> rb;
    Ref<Node> fade;

    void Reflect(Reflector& r) override;
    void Start() override;
    void Update() override;

private:
    // The highest contact point of `hitThings` (the first among equals), logging each hit; the
    // body's own position when there is none.
    Vec3 GetMaximumHeightObject(const std::vector<RaycastHit>& hitThings);
};

}  // namespace boxpack
