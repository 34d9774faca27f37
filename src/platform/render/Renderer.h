#pragma once

namespace boxpack {

class Scene;

// Draws a scene: its mesh renderers, line renderers, world-space and screen-space widgets.
// A back end finds what to draw by walking the scene each frame: Scene::FindComponents<T>()
// gives the components on active nodes in scene order; it skips the disabled ones and draws
// MeshRenderer::mesh at its node's LocalToWorld() (moved by its drawOffset) with DrawnMaterial()
// (null: the default look), opaque materials before transparent ones, and each LineRenderer through
// its WorldPosition(i) with WidthAt(t). The models keep no draw state, so nothing needs telling.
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
