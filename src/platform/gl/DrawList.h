#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/gl/TextLayout.h"
#include "platform/gl/UiAtlas.h"
#include "platform/render/Mesh.h"

namespace boxpack {

class Camera;
class ErrorLog;
class Scene;
class Text;

// An axis-aligned box in world space; empty until something is added.
struct Bounds {
    Vec3 min{0.0f};
    Vec3 max{0.0f};
    bool empty = true;
    void Add(Vec3 p);
    void Add(const Bounds& b);
    Vec3 Center() const { return (min + max) * 0.5f; }
};

// One drawing of a mesh: where, in what colour, how its uvs move, and which half-space it keeps.
struct MeshInstance {
    Mat4 model{1.0f};
    // The inverse transpose of the model's upper 3 × 3, by columns: turns normals, shear and
    // mirroring included, without a matrix inverse per vertex.
    Vec3 normal0{1.0f, 0.0f, 0.0f};
    Vec3 normal1{0.0f, 1.0f, 0.0f};
    Vec3 normal2{0.0f, 0.0f, 1.0f};
    Vec4 color{1.0f};
    Vec4 uvTransform{1.0f, 1.0f, 0.0f, 0.0f};  // scale (x, y), then offset (z, w)
    Vec4 plane{0.0f};  // points with n·p + d ≥ 0 are drawn; a zero normal keeps everything
    Vec4 shade{0.0f};  // the material's side shade, edge shade and edge width (world units), 0
};

// Instances of one mesh that one draw call covers.
struct MeshBatch {
    MeshRef mesh;
    std::string texture;  // a TextureLibrary name; empty for none
    bool transparent = false;
    bool mirrored = false;     // the transforms flip handedness, so the faces wind the other way
    float showThrough = 0.0f;  // transparent batches: alpha share drawn again where hidden
    Bounds bounds;             // the mesh's own (local) bounds, which edge shading follows
    uint32_t first = 0;        // into DrawList::instances
    uint32_t count = 0;
};

// Line strips, world labels and widgets are triangles of these.
struct ColorVertex {
    Vec3 position{0.0f};
    Vec2 uv{0.0f};
    Vec4 color{1.0f};
};
struct UiVertex {
    Vec3 position{0.0f};  // world space for labels, screen pixels for widgets
    Vec2 uv{0.0f};        // in the UI atlas
    Vec4 color{1.0f};
    Vec2 local{0.0f};  // the point's place across its widget, (0, 0) lower-left to (1, 1)
    Vec4 fill{0.0f};   // radial fill: (1, origin, +1 clockwise / −1, amount); x = 0: none
};

struct LineBatch {
    std::string texture;
    bool transparent = false;
    uint32_t firstIndex = 0;  // into DrawList::lineIndices
    uint32_t indexCount = 0;
};

// What one frame draws, gathered from the scene without touching OpenGL; the renderer uploads
// it and issues one draw call per batch. Reuse one DrawList across frames: it remembers which
// unknown texture and sprite names it has reported, and the bounds of the meshes it has seen.
//
// Order of drawing: shadow casters into the shadow map, opaque meshes, opaque then transparent
// lines, transparent meshes far to near, the hidden parts of those that show through (a second
// call per such batch), world labels, the widgets under a ScenePlane (in the scene's depth, at
// their plane), then the other widgets of the canvases by sorting order.
class DrawList {
public:
    // World units per font point of a label outside any canvas (at the node's scale).
    static constexpr float kWorldUnitsPerPoint = 0.01f;
    // How a widget under a Button that is not interactable is tinted.
    static constexpr Color kDisabledTint{0.78f, 0.78f, 0.78f, 0.5f};

    // Gathers the scene as seen by its main camera at the engine's screen size. Lays out the
    // canvases first (Canvas::RefreshLayout). Unknown textures and sprites go to `log` once
    // each and draw as none.
    void Build(Scene& scene, const UiAtlas& atlas, ErrorLog& log);

    // The main camera; null when the scene has none (then only the canvases are drawn).
    const Camera* camera = nullptr;
    Mat4 view{1.0f};
    Mat4 projection{1.0f};
    Vec3 cameraPosition{0.0f};
    Color background{0.0f, 0.0f, 0.0f, 1.0f};
    int screenWidth = 1;
    int screenHeight = 1;

    std::vector<MeshInstance> instances;
    std::vector<MeshBatch> opaque;
    std::vector<MeshBatch> transparent;  // in drawing order
    std::vector<MeshBatch> shadowCasters;
    // What the shadow map must cover: every opaque mesh.
    Bounds shadowBounds;

    std::vector<ColorVertex> lineVertices;
    std::vector<uint32_t> lineIndices;
    std::vector<LineBatch> lines;  // opaque first

    std::vector<UiVertex> quadVertices;
    std::vector<uint32_t> quadIndices;
    // The first indices are the world labels, then the widgets on a ScenePlane, then the rest.
    uint32_t labelIndexCount = 0;
    uint32_t planeIndexCount = 0;

    // Draw calls the renderer will issue for this list (the final copy to the screen aside).
    int DrawCallCount() const;

private:
    void Clear();
    void AddMeshes(Scene& scene, ErrorLog& log);
    void AddLines(Scene& scene, ErrorLog& log);
    void AddLabels(Scene& scene, const UiAtlas& atlas);
    void AddCanvases(Scene& scene, const UiAtlas& atlas, ErrorLog& log);
    // Texture names that are not in the library become none, reported once.
    std::string CheckTexture(const std::string& name, ErrorLog& log);
    const Bounds& LocalBounds(const MeshRef& mesh);
    void AddQuad(const Vec3 corners[4], const UiAtlas::Region& region, Color color, Vec2 localMin,
                 Vec2 localMax, Vec4 fill);
    // A text's glyph quads (its outline's first, when it has one), each corner put in place by
    // `place`, their colours multiplied by `tint`.
    void AddGlyphs(const Text& text, const std::vector<GlyphQuad>& quads, Color tint,
                   const std::function<Vec3(Vec2)>& place);
    // A text's glyph quads as TextLayout lays them out, kept from the frames before while its
    // runs, the options and the atlas stay the same (a label's layout costs more than drawing
    // it, and most labels stand still).
    const std::vector<GlyphQuad>& LayoutOf(Text& text, const UiAtlas& atlas,
                                           const TextLayout::Options& options);

    // While a canvas is gathered: the widget being added sits on a ScenePlane, whose depth (in
    // the screen matrix's z, which the renderer's orthographic screen matrix turns into the
    // depth of the plane) its quads take, and where their indices go.
    bool onPlane_ = false;
    float planeZ_ = 0.0f;
    std::vector<uint32_t> planeIndices_;

    struct CachedBounds {
        std::weak_ptr<const Mesh> mesh;
        Bounds bounds;
    };
    std::unordered_map<const Mesh*, CachedBounds> boundsCache_;
    // The layouts of the texts drawn by the last two Builds, by text; what a text is laid out
    // from is kept with it and compared, so a text made anew where one was destroyed, or one
    // whose string, colours, size, alignment, rectangle or font changed, is laid out afresh.
    struct CachedLayout {
        std::vector<TextRun> runs;
        float size = 0.0f;
        TextAlignment alignment = TextAlignment::MiddleCenter;
        Rect rect;
        bool wrap = true;
        const UiAtlas* atlas = nullptr;
        const BakedFont* font = nullptr;
        std::vector<GlyphQuad> quads;
        bool used = false;  // by the current Build
    };
    std::unordered_map<const Text*, CachedLayout> layouts_;
    std::set<std::string, std::less<>> reported_;
};

}  // namespace boxpack
