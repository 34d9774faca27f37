/*
 * Reads fall back from the instance to the shared material and then to a default-built Material,
 * while colour and offset writes go through GetMaterial(), which makes the instance first if there
 * is none.
 */
#include "platform/render/MeshRenderer.h"

namespace boxpack {

void MeshRenderer::Reflect(Reflector& r) {
    r.Field("mesh", mesh);
    r.Field("material", sharedMaterial_);
    r.Field("castShadows", castShadows);
}

void MeshRenderer::SetSharedMaterial(MaterialRef material) {
    sharedMaterial_ = std::move(material);
    // Left in place, the old instance would still come first in DrawnMaterial() and hide the new
    // material.
    instance_ = nullptr;
}

const MaterialRef& MeshRenderer::GetMaterial() {
    if (!instance_) instance_ = Material::Instantiate(sharedMaterial_);
    return instance_;
}

const Material* MeshRenderer::DrawnMaterial() const {
    return instance_ ? instance_.get() : sharedMaterial_.get();
}

Color MeshRenderer::GetColor() const {
    const Material* drawn = DrawnMaterial();
    return drawn ? drawn->color : Material().color;
}

void MeshRenderer::SetColor(Color color) {
    GetMaterial()->color = color;
}

Vec2 MeshRenderer::GetTextureOffset() const {
    const Material* drawn = DrawnMaterial();
    return drawn ? drawn->textureOffset : Material().textureOffset;
}

void MeshRenderer::SetTextureOffset(Vec2 offset) {
    GetMaterial()->textureOffset = offset;
}

}  // namespace boxpack
