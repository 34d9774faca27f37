/*
 * Turns a downward sweep of a body into a marker that glides rather than jumps. Each Update passes
 * the sweep's contacts through GetMaximumHeightObject, which logs them and picks the goal, then
 * moves the marker by one limited step.
 */
#include "box/SweepTest.h"

#include "platform/core/Engine.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Excerpt.h"
#include "platform/physics/Rigidbody.h"

namespace boxpack {

void SweepTest::Reflect(Reflector& r) {
    r.Field("rb", rb, {.required = true});
    r.Field("fade", fade, {.required = true});
}

void SweepTest::Start() {
    // Once detached, the marker is no longer carried along by a moving parent.
    if (Node* marker = fade.Get()) marker->SetParent(nullptr, true);
}

void SweepTest::Update() {
    Rigidbody* body = rb.Get();
    Node* marker = fade.Get();
    if (body == nullptr || marker == nullptr) return;
    const Vec3 target = GetMaximumHeightObject(body->SweepTestAll(Vec3(0.0f, -1.0f, 0.0f)));
    const float step = kSpeed * GetEngine().GetClock().DeltaTime();
    const Vec3 from = marker->Position();
    const Vec3 offset = target - from;
    const float distance = glm::length(offset);
    // Landing on the target when it is within one step prevents overshoot and also avoids dividing
    // by a zero distance. At 0.02 s a frame the step is 0.2, so a target 1.0 away is approached by
    // a fifth.
    marker->SetPosition(distance <= step ? target : from + offset * (step / distance));
}

Vec3 SweepTest::GetMaximumHeightObject(const std::vector<RaycastHit>& hitThings) {
    ErrorLog& log = GetEngine().GetErrorLog();
    // Required output (see ErrorLog.h): "NoCollision", or one "CollisionWith_" and the node's
    // name for every contact, in order, every frame.
    if (hitThings.empty()) {
        log.Write("NoCollision");
        return rb.Get() != nullptr ? rb->GetNode().Position() : GetNode().Position();
    }
    Vec3 best = hitThings.front().point;
    for (const RaycastHit& hit : hitThings) {
        log.Write("CollisionWith_" +
                  (hit.node != nullptr ? Excerpt(hit.node->Name()) : std::string()));
        if (hit.point.y > best.y) best = hit.point;
    }
    return best;
}

}  // namespace boxpack
