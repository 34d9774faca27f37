#pragma once

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "platform/gl/DrawList.h"
#include "platform/gl/GlApi.h"
#include "platform/gl/GlMeshCache.h"
#include "platform/gl/GlProgram.h"
#include "platform/gl/TextureLibrary.h"
#include "platform/gl/UiAtlas.h"
#include "platform/render/Renderer.h"

namespace boxpack {

class ErrorLog;

// The OpenGL ES 3.0 renderer: draws a scene as Renderer.h describes, seen by its main camera,
// into an offscreen target at the engine's screen size (multisampled where the context offers
// it), then copies it to the window's framebuffer. Meshes are lit by one directional light
// with a shadow map (so stacked heights read at a glance) and drawn instanced, one draw call
// per mesh, texture and winding; lines, labels and every widget are batched likewise.
//
// Needs an OpenGL ES 3.0 context current on this thread from Create to destruction; the
// window that owns the context must outlive the renderer.
class GlRenderer final : public Renderer {
public:
    // What the last frame cost.
    struct Stats {
        int drawCalls = 0;  // glDraw* calls (the copies to the screen not counted)
        int instances = 0;  // meshes drawn
        int triangles = 0;
        double gatherMilliseconds = 0.0;  // walking the scene into the draw list
        // CPU time this thread spent in Draw: gathering, issuing calls, and the driver's own
        // work on this thread. A driver that rasterises on the CPU in other threads (llvmpipe)
        // adds its waits to the wall time only.
        double submitCpuMilliseconds = 0.0;
        double drawWallMilliseconds = 0.0;  // wall time of Draw
    };

    // Towards the one directional light, unit length (world space).
    static Vec3 LightDirection();
    // Side of the square shadow map, texels.
    static constexpr int kShadowMapSize = 1024;
    // The most samples asked for; fewer when the context offers fewer.
    static constexpr int kMaxSamples = 4;

    // When OpenGL is asked for its errors (glGetError): after every frame, or only at the end
    // of the first frame drawn (since creation, or since a restored context), which reports
    // what went wrong in making the renderer too. A browser's WebGL waits for the GPU process
    // to finish all the work before each question (and reports WebGL's errors itself), so
    // the page asks only then and its frames do not wait for the GPU.
    enum class ErrorChecks { EveryFrame, FirstFrame };

    // Null with the reason when the shaders do not build (the context is not ES 3.0, say).
    // Unknown textures and sprites, and OpenGL errors, are written to `log`, which must
    // outlive the renderer.
    static std::unique_ptr<GlRenderer> Create(ErrorLog& log, std::string* error,
                                              ErrorChecks checks = ErrorChecks::EveryFrame);
    // Create in two steps, for a caller that lets its thread breathe in between: Prepare makes
    // what needs no GL (the sprites' distance fields, the larger part of the time), Start then
    // every GL object. After a false Start (with the reason) the renderer is to be destroyed
    // unused.
    static std::unique_ptr<GlRenderer> Prepare(ErrorLog& log,
                                               ErrorChecks checks = ErrorChecks::EveryFrame);
    bool Start(std::string* error) { return Init(error); }
    ~GlRenderer() override;

    // Draws nothing while the context is lost.
    void Draw(Scene& scene) override;

    // The context has lost its objects (a browser's GPU reset): every GL object the renderer
    // holds is let go, and Draw draws nothing until ContextRestored. The GL calls this makes
    // need the context current, lost or not (on a lost context they do nothing). The renderer
    // calls it itself when OpenGL reports the context lost.
    void ContextLost();
    // The context is back, holding nothing: makes every program, buffer and texture again from
    // what the renderer keeps (the shaders' sources, the atlas's pixels, the texture library;
    // the meshes upload again as the next Draw meets them). False with the reason, as Create;
    // the renderer then stays lost.
    bool ContextRestored(std::string* error);
    bool IsContextLost() const { return lost_; }

    // The last frame drawn, rows top to bottom, alpha 255; empty before the first Draw.
    PixelImage ReadPixels();
    const Stats& LastStats() const { return stats_; }
    // Samples per pixel of the offscreen target (1: no multisampling).
    int Samples() const { return samples_; }
    // The 3D scene's resolution as a share of the screen's size along each side, from the next
    // Draw on: below 1 the scene is drawn into a smaller target and copied up to the window's
    // framebuffer (smoothly), and the widgets and screen text are drawn over it at the
    // window's full resolution. Clamped to [kLeastSceneScale, 1]; 1 (the default) draws as
    // ever. Labels in the world are part of the scene.
    void SetSceneScale(float scale);
    float SceneScale() const { return sceneScale_; }
    static constexpr float kLeastSceneScale = 0.25f;
    // The gathered frame, for tests and statistics.
    const DrawList& LastDrawList() const { return list_; }
    // Meshes with buffers on the GPU (those no longer held by anyone go after each Draw).
    size_t CachedMeshCount() const { return meshes_.Size(); }
    // Makes the next texture of the library that no material has asked for yet, so that the
    // first frame to show it does not make it (a page's frame in the middle of a drag, on a
    // slow phone, would run long); false when every one is made (or the context is lost).
    bool PrepareNextTexture();

private:
    explicit GlRenderer(ErrorLog& log);
    // Makes every GL object the renderer keeps across frames; again after ReleaseObjects.
    bool Init(std::string* error);
    // Deletes them all and forgets their names.
    void ReleaseObjects();
    void EnsureTargets(int width, int height);
    void FreeTargets();
    GLuint Texture(const std::string& name);
    void DrawShadows(const Mat4& lightViewProjection);
    void DrawMeshes(std::span<const MeshBatch> batches, bool transparent);
    // The parts of transparent batches that show through and that opaque surfaces hide, at
    // their share of alpha (the mesh program in use, blending on).
    void DrawHiddenParts();
    void DrawLines(const Mat4& viewProjection);
    void DrawQuads(const Mat4& matrix, uint32_t firstIndex, uint32_t count);
    // Points the bound vertex array's per-instance attributes at instance `first` of the
    // instance buffer, unless they point there already.
    void BindInstances(GlMeshCache::Buffers& buffers, uint32_t first);
    void CountDraw(GLsizei indices, GLsizei instances);
    void CheckErrors();
    // Whether this frame asks OpenGL for its errors (ErrorChecks).
    bool Checking() const { return errorChecks_ == ErrorChecks::EveryFrame || !checkedFrame_; }
    // Shows the drawn frame in the window's framebuffer.
    void Present();
    // Resolves the drawn frame's samples into the resolve target.
    void Resolve();
    // Copies a scaled scene up to the window's framebuffer, `width` × `height`, and leaves it
    // bound for drawing over.
    void PresentScene(int width, int height);

    ErrorLog& log_;
    UiAtlas atlas_;
    DrawList list_;
    GlMeshCache meshes_;
    GlProgram meshProgram_, shadowProgram_, lineProgram_, uiProgram_;

    GLuint instanceBuffer_ = 0;
    GLuint lineArray_ = 0, lineVertices_ = 0, lineIndices_ = 0;
    GLuint quadArray_ = 0, quadVertices_ = 0, quadIndices_ = 0;
    GLuint atlasTexture_ = 0, whiteTexture_ = 0;
    std::map<std::string, GLuint, std::less<>> textures_;

    GLuint shadowTexture_ = 0, shadowTarget_ = 0;
    int width_ = 0, height_ = 0, samples_ = 1;
    GLuint drawTarget_ = 0, drawColor_ = 0, drawDepth_ = 0;  // multisampled, if samples_ > 1
    GLuint resolveTarget_ = 0, resolveColor_ = 0;
    bool drawn_ = false;
    bool lost_ = false;
    bool resolved_ = false;      // the resolve target holds the last frame
    bool directPresent_ = true;  // until the window's framebuffer refuses a direct resolve
    float sceneScale_ = 1.0f;
    bool scaledFrame_ = false;  // the last frame was drawn at a scene scale below 1
    ErrorChecks errorChecks_ = ErrorChecks::EveryFrame;
    bool checkedFrame_ = false;  // a frame has asked for the errors since Init

    Stats stats_;
    std::set<GLenum> reportedErrors_;
};

}  // namespace boxpack
