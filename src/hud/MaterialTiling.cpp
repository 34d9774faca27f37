/*
 * Subtracts elapsed time × speed from a running offset that starts at 0; the renderer is looked up
 * once in Start, and Update keeps counting but sets nothing while that reference is empty.
 */
#include "hud/MaterialTiling.h"

#include "platform/core/Engine.h"
#include "platform/render/LineRenderer.h"

namespace boxpack {

void MaterialTiling::Reflect(Reflector& r) {
    r.Field("speed", speed);
}

std::string MaterialTiling::Validate() const {
    if (GetNode().GetComponent<LineRenderer>() == nullptr)
        return "needs a LineRenderer on its node to scroll";
    return {};
}

void MaterialTiling::Start() {
    rend_ = GetNode().GetComponent<LineRenderer>();
}

void MaterialTiling::Update() {
    scaleX_ -= GetEngine().GetClock().DeltaTime() * speed;
    if (LineRenderer* rend = rend_.Get()) rend->SetTextureOffset(Vec2(scaleX_, 1.0f));
}

}  // namespace boxpack
