#pragma once

namespace boxpack {

class Scene;

// Draws a scene: its mesh renderers, line renderers, world-space and screen-space widgets.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void Draw(Scene& scene) = 0;
};

// Draws nothing (headless runs and tests).
class HeadlessRenderer : public Renderer {
public:
    void Draw(Scene&) override {}
};

}  // namespace boxpack
