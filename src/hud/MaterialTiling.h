#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class LineRenderer;

// Scrolls the main texture of the line renderer on its own node: each frame the horizontal
// offset falls by frame time × `speed` (never wrapped) and the vertical offset stays 1. Only
// this renderer's own material instance changes; renderers sharing the material keep theirs.
class MaterialTiling final : public Component {
public:
    // Texture widths per second; negative scrolls the other way.
    float speed = 0.0f;

    void Reflect(Reflector& r) override;
    // The node must carry the line renderer.
    std::string Validate() const override;
    void Start() override;
    void Update() override;

    // The current horizontal offset.
    float ScaleX() const { return scaleX_; }

private:
    Ref<LineRenderer> rend_;
    float scaleX_ = 0.0f;
};

}  // namespace boxpack
