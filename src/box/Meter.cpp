/*
 * UpdateHeight sets a target and wakes Update, which from then on draws the line and moves its top
 * toward that target each frame. Start empties the line and hands the meter to the drop
 * controller, if the scene has one.
 */
#include "box/Meter.h"

#include <cmath>

#include "placement/HolderController.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/render/LineRenderer.h"

namespace boxpack {

namespace {

constexpr float kUnitsPerSecond = 8.0f;

}  // namespace

void Meter::Reflect(Reflector& r) {
    r.Field("lineRenderer", lineRenderer, {.required = true});
    r.Field("maximumHeight", maximumHeight);
    r.Field("currentHeight", currentHeight);
    r.Field("targetHeight", targetHeight);
}

void Meter::Start() {
    if (LineRenderer* line = lineRenderer.Get()) line->SetPositionCount(0);
    Node* tagged = GetScene().FindWithTag("HolderController");
    HolderController* holder =
        tagged != nullptr ? tagged->GetComponent<HolderController>() : nullptr;
    if (holder == nullptr) return;
    maximumHeight = holder->maximumHeight;
    holder->meter = this;
}

void Meter::Update() {
    if (!isTrigger_) return;
    if (LineRenderer* line = lineRenderer.Get()) {
        const Vec3 foot = line->GetNode().Position();
        // Needs the two points made by UpdateHeight. The line is drawn before the step, so it
        // shows the height reached in the previous frame.
        line->SetPosition(0, foot);
        line->SetPosition(1, Vec3(foot.x, currentHeight, foot.z));
    }
    const float step = kUnitsPerSecond * GetEngine().GetClock().DeltaTime();
    const float remaining = targetHeight - currentHeight;
    // Lands exactly on the target instead of swinging round it: at 60 frames a second a step is
    // about 0.13, so a remaining 0.1 is closed at once.
    if (std::fabs(remaining) <= step)
        currentHeight = targetHeight;
    else
        currentHeight += remaining >= 0.0f ? step : -step;
}

void Meter::UpdateHeight(float newHeight) {
    if (LineRenderer* line = lineRenderer.Get()) line->SetPositionCount(2);
    isTrigger_ = true;
    targetHeight = newHeight;
}

}  // namespace boxpack
