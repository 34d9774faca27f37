#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Material.h"

namespace boxpack {

// Draws a polyline through a list of points as a camera-facing strip whose width goes from
// startWidth at the first point to endWidth at the last. The renderer back end draws every
// enabled LineRenderer with at least two points on a node active in the hierarchy.
// Materials work as on MeshRenderer: a shared material, and an instance made on first use.
class LineRenderer : public Component {
public:
    float startWidth = 0.1f;  // world units
    float endWidth = 0.1f;
    // True: the points are world positions. False: they are in the node's local space and move
    // with it.
    bool useWorldSpace = true;

    void Reflect(Reflector& r) override;

    int PositionCount() const { return static_cast<int>(positions_.size()); }
    // Keeps the first `count` points; new points are at the origin. A negative count is written
    // to the error log and taken as 0.
    void SetPositionCount(int count);
    // An index outside [0, PositionCount()) is written to the error log and ignored (reads
    // give the origin).
    void SetPosition(int index, Vec3 position);
    Vec3 GetPosition(int index) const;
    // Replaces every point; the count becomes the list's size.
    void SetPositions(std::vector<Vec3> positions) { positions_ = std::move(positions); }
    const std::vector<Vec3>& Positions() const { return positions_; }
    // Point `index` in world space, whatever useWorldSpace says.
    Vec3 WorldPosition(int index) const;
    // The strip's width at `t` along the line, 0 at the first point and 1 at the last.
    float WidthAt(float t) const;

    const MaterialRef& GetSharedMaterial() const { return sharedMaterial_; }
    // Replaces the shared material and drops this renderer's instance, if it had one.
    void SetSharedMaterial(MaterialRef material);
    // This renderer's own instance, copied from the shared material on first use.
    const MaterialRef& GetMaterial();
    bool HasMaterialInstance() const { return instance_ != nullptr; }
    // What is drawn: the instance once made, else the shared material; null for the default look.
    const Material* DrawnMaterial() const;
    Vec2 GetTextureOffset() const;
    // Changes this renderer's instance only.
    void SetTextureOffset(Vec2 offset);

private:
    bool CheckIndex(int index, const char* call) const;

    std::vector<Vec3> positions_;
    MaterialRef sharedMaterial_;
    MaterialRef instance_;
};

}  // namespace boxpack
