#pragma once

#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshLibrary.h"

namespace boxpack {

// Draws a mesh at its node's world transform with a material. The renderer back end draws every
// enabled MeshRenderer on a node active in the hierarchy that has a mesh.
//
// A renderer starts out drawing its shared material, which other renderers may use too.
// GetMaterial() (and the colour and texture offset setters) give it its own instance, a copy
// made on first use: from then on it draws the instance, and changes to one renderer's instance
// touch no other renderer.
class MeshRenderer : public Component {
public:
    MeshRef mesh;  // null: draws nothing
    bool castShadows = true;
    // World units added to where the mesh is drawn (and casts its shadow), for a look that
    // stands apart from the node's place (a held box drawn clear of the finger). Only drawing
    // sees it: the node, its colliders and the reflected fields keep their own place.
    Vec3 drawOffset{0.0f};

    void Reflect(Reflector& r) override;

    // The shared material (null: the default look). Changing it shows on every renderer that
    // draws it.
    const MaterialRef& GetSharedMaterial() const { return sharedMaterial_; }
    // Replaces the shared material and drops this renderer's instance, if it had one.
    void SetSharedMaterial(MaterialRef material);
    // This renderer's own instance, copied from the shared material on first use.
    const MaterialRef& GetMaterial();
    bool HasMaterialInstance() const { return instance_ != nullptr; }
    // What is drawn: the instance once made, else the shared material; null for the default look.
    const Material* DrawnMaterial() const;

    // Colour and texture offset as drawn; setting them changes this renderer's instance only.
    Color GetColor() const;
    void SetColor(Color color);
    Vec2 GetTextureOffset() const;
    void SetTextureOffset(Vec2 offset);

private:
    MaterialRef sharedMaterial_;
    MaterialRef instance_;
};

}  // namespace boxpack
