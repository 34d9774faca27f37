/*
 * Holds a line's points, widths and material, and works out what is to be drawn from them. Both
 * single-point accessors go through CheckIndex, and WorldPosition builds on GetPosition.
 * DrawnMaterial and GetTextureOffset leave the renderer's instance unmade, while GetMaterial, and
 * SetTextureOffset through it, make it when there is none.
 */
#include "platform/render/LineRenderer.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"

namespace boxpack {

void LineRenderer::Reflect(Reflector& r) {
    r.Field("positions", positions_);
    r.Field("startWidth", startWidth, {0.0, std::nullopt, false});
    r.Field("endWidth", endWidth, {0.0, std::nullopt, false});
    r.Field("useWorldSpace", useWorldSpace);
    r.Field("material", sharedMaterial_);
}

void LineRenderer::SetPositionCount(int count) {
    if (count < 0) {
        GetEngine().GetErrorLog().Write("LineRenderer at " + QuotedPath(GetNode().Path()) +
                                        ": SetPositionCount(" + std::to_string(count) +
                                        ") is negative; using 0");
        count = 0;
    }
    positions_.resize(static_cast<size_t>(count), Vec3(0.0f));
}

bool LineRenderer::CheckIndex(int index, const char* call) const {
    if (index >= 0 && index < PositionCount()) return true;
    GetEngine().GetErrorLog().Write("LineRenderer at " + QuotedPath(GetNode().Path()) + ": " +
                                    call + "(" + std::to_string(index) + ") is out of range (" +
                                    std::to_string(PositionCount()) + " positions); ignored");
    return false;
}

void LineRenderer::SetPosition(int index, Vec3 position) {
    if (CheckIndex(index, "SetPosition")) positions_[static_cast<size_t>(index)] = position;
}

Vec3 LineRenderer::GetPosition(int index) const {
    return CheckIndex(index, "GetPosition") ? positions_[static_cast<size_t>(index)] : Vec3(0.0f);
}

Vec3 LineRenderer::WorldPosition(int index) const {
    const Vec3 p = GetPosition(index);
    return useWorldSpace ? p : GetNode().TransformPoint(p);
}

float LineRenderer::WidthAt(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    return startWidth + (endWidth - startWidth) * t;
}

void LineRenderer::SetSharedMaterial(MaterialRef material) {
    sharedMaterial_ = std::move(material);
    // Makes the next GetMaterial copy the new material. A reference GetMaterial returned earlier
    // refers to this member, so it reads null from here on.
    instance_ = nullptr;
}

const MaterialRef& LineRenderer::GetMaterial() {
    if (!instance_) instance_ = Material::Instantiate(sharedMaterial_);
    return instance_;
}

const Material* LineRenderer::DrawnMaterial() const {
    return instance_ ? instance_.get() : sharedMaterial_.get();
}

Vec2 LineRenderer::GetTextureOffset() const {
    // Reading through DrawnMaterial avoids making an instance just to look at it.
    const Material* drawn = DrawnMaterial();
    return drawn ? drawn->textureOffset : Material().textureOffset;
}

void LineRenderer::SetTextureOffset(Vec2 offset) {
    GetMaterial()->textureOffset = offset;
}

}  // namespace boxpack
