/*
 * Turns a scene into flat arrays of instances, vertices, indices and batches for a renderer to
 * draw. Build drives it: it clears the last frame's output, takes the camera's matrices, gathers
 * the canvases, then, given a camera, the meshes, lines and labels. Materials pass through LookOf
 * on their way into batches, while text goes through LayoutOf and AddGlyphs to AddQuad, where
 * images end too. Quads share one vertex array, but their indices are split by onPlane_, which
 * AddCanvases sets per node, and Build joins them in drawing order at the end. The mesh bounds,
 * text layouts and reported names outlive a frame.
 */
#include "platform/gl/DrawList.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <glm/gtc/matrix_inverse.hpp>

#include "platform/core/Engine.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Scene.h"
#include "platform/gl/TextLayout.h"
#include "platform/gl/TextureLibrary.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScenePlane.h"
#include "platform/ui/Text.h"

namespace boxpack {

namespace {

constexpr const char* kPlaneProperty = "_Plane";

Vec4 ToVec4(Color c) {
    return {c.r, c.g, c.b, c.a};
}

Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// A renderer's look: the material drawn, or the default (white, opaque, untextured).
struct Look {
    Vec4 color{1.0f};
    Vec4 uvTransform{1.0f, 1.0f, 0.0f, 0.0f};
    Vec4 plane{0.0f};
    std::string texture;
    bool transparent = false;
    float showThrough = 0.0f;
    Vec4 shade{0.0f};
};

// The material's numbers are brought into range here, so the batching below can compare and copy
// them as they are. A null material gives the default look.
Look LookOf(const Material* m) {
    Look look;
    if (m == nullptr) return look;
    look.color = ToVec4(m->color);
    look.uvTransform = {m->textureScale.x, m->textureScale.y, m->textureOffset.x,
                        m->textureOffset.y};
    // Without this vector the plane stays zero, and a zero normal cuts nothing away.
    if (m->HasVector(kPlaneProperty)) look.plane = m->GetVector(kPlaneProperty);
    look.texture = m->texture;
    look.transparent = m->transparent;
    // Forced to 0 for an opaque material whatever its field holds: DrawCallCount counts an extra
    // call for a batch above 0, and opaque batches take the value of their first item.
    look.showThrough = m->transparent ? std::clamp(m->showThrough, 0.0f, 1.0f) : 0.0f;
    // The two shades are shares and end at 1; the width is a length, so it is only kept from going
    // below 0.
    look.shade = {std::clamp(m->sideShade, 0.0f, 1.0f), std::clamp(m->edgeShade, 0.0f, 1.0f),
                  std::max(m->edgeWidth, 0.0f), 0.0f};
    return look;
}

MeshInstance Instance(const Mat4& model, const Look& look) {
    MeshInstance i;
    i.model = model;
    // A transform that flattens an axis has no inverse: its normals keep the model's turn.
    const glm::mat3 turn(model);
    // Scaling x by 2 must halve the x of a normal, which the inverse transpose does. The test also
    // catches very small scales: a uniform 0.00005 has determinant 1.25e-13 and keeps the model's
    // matrix, whose normals point the same way under a uniform scale.
    const glm::mat3 normals =
        std::abs(glm::determinant(turn)) > 1e-12f ? glm::inverseTranspose(turn) : turn;
    i.normal0 = normals[0];
    i.normal1 = normals[1];
    i.normal2 = normals[2];
    i.color = look.color;
    i.uvTransform = look.uvTransform;
    i.plane = look.plane;
    i.shade = look.shade;
    return i;
}

// Takes all eight corners, since after a rotation any of them may be the outermost. The bits of i
// choose them: i = 5 is max x, min y, max z. The result encloses the turned box, so it can be
// looser than the mesh itself. An empty box stays empty instead of becoming a point at the
// matrix's translation.
Bounds Transformed(const Bounds& local, const Mat4& m) {
    Bounds out;
    if (local.empty) return out;
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner((i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                          (i & 4) ? local.max.z : local.min.z);
        out.Add(Vec3(m * Vec4(corner, 1.0f)));
    }
    return out;
}

// The tint of a widget: faded under a Button that does not take clicks, up to its canvas.
Color TintOf(const Node& node) {
    for (const Node* n = &node; n != nullptr; n = n->Parent()) {
        for (Button* b : n->GetComponents<Button>())
            if (b->Enabled() && !b->interactable) return DrawList::kDisabledTint;
        // Tested after the buttons, so a Button on the canvas's own node still counts. A nested
        // canvas ends the walk as well: a Button outside it does not fade what is inside.
        if (n->GetComponent<Canvas>() != nullptr) break;
    }
    return {};
}

}  // namespace

// The first point replaces the zeros in min and max. Were it merged with them, a box holding only
// (5, 5, 5) would reach back to the origin.
void Bounds::Add(Vec3 p) {
    if (empty) {
        min = max = p;
        empty = false;
        return;
    }
    min = glm::min(min, p);
    max = glm::max(max, p);
}

// Two opposite corners are enough for an axis-aligned box. An empty one is skipped because its
// zero corners would pull the origin in.
void Bounds::Add(const Bounds& b) {
    if (b.empty) return;
    Add(b.min);
    Add(b.max);
}

// The quads cost at most three calls, one for each range of quadIndices that is not empty. For
// example 3 opaque batches, 2 transparent of which one shows through, 1 shadow caster, some labels
// and some screen widgets make 3 + 2 + 1 + 1 + 1 + 1 = 9.
int DrawList::DrawCallCount() const {
    const auto seenThrough = std::count_if(transparent.begin(), transparent.end(),
                                           [](const MeshBatch& b) { return b.showThrough > 0.0f; });
    return static_cast<int>(opaque.size() + transparent.size() + shadowCasters.size() +
                            lines.size() + static_cast<size_t>(seenThrough)) +
           (labelIndexCount > 0 ? 1 : 0) + (planeIndexCount > 0 ? 1 : 0) +
           (quadIndices.size() > labelIndexCount + planeIndexCount ? 1 : 0);
}

// Resets what the Add methods append to; clearing a vector keeps its capacity for the next frame.
// boundsCache_, layouts_ and reported_ are left alone on purpose of reuse, and cameraPosition and
// background keep their values until a Build finds a camera.
void DrawList::Clear() {
    camera = nullptr;
    view = projection = Mat4(1.0f);
    instances.clear();
    opaque.clear();
    transparent.clear();
    shadowCasters.clear();
    shadowBounds = {};
    lineVertices.clear();
    lineIndices.clear();
    lines.clear();
    quadVertices.clear();
    quadIndices.clear();
    labelIndexCount = 0;
    planeIndexCount = 0;
    planeIndices_.clear();
    onPlane_ = false;
}

// The result is what batches are grouped by, so an unknown name falls in with the untextured ones.
// The "texture:" prefix keeps these names apart from the sprite names in the same set.
std::string DrawList::CheckTexture(const std::string& name, ErrorLog& log) {
    if (name.empty()) return {};
    const auto& names = TextureLibrary::Names();
    if (std::find(names.begin(), names.end(), name) != names.end()) return name;
    if (reported_.insert("texture:" + name).second)
        log.Write("Renderer: no texture named " + Quoted(name) + "; drawing without one");
    return {};
}

// Computed once per mesh object, so vertices changed in place afterwards would not show. The weak
// pointer is compared as well as the address, and keeps no mesh alive. The mesh must not be null.
// The returned reference survives later insertions, because an unordered_map does not move its
// elements.
const Bounds& DrawList::LocalBounds(const MeshRef& mesh) {
    auto it = boundsCache_.find(mesh.get());
    if (it != boundsCache_.end() && it->second.mesh.lock() == mesh) return it->second.bounds;
    // A freed mesh's address may come back for another mesh: drop what is stale.
    std::erase_if(boundsCache_, [](const auto& entry) { return entry.second.mesh.expired(); });
    CachedBounds& entry = boundsCache_[mesh.get()];
    entry = {mesh, {}};
    for (const Vec3& v : mesh->vertices) entry.bounds.Add(v);
    return entry.bounds;
}

void DrawList::Build(Scene& scene, const UiAtlas& atlas, ErrorLog& log) {
    Clear();
    // The layouts of texts the last Build did not draw go; the rest wait to be used again.
    std::erase_if(layouts_, [](const auto& entry) { return !entry.second.used; });
    // LayoutOf sets the mark again for a text it serves. A text drawn in one Build and not in the
    // next therefore keeps its layout through that next Build and loses it at the start of the
    // third.
    for (auto& [text, cached] : layouts_) cached.used = false;
    const Engine& engine = scene.GetEngine();
    screenWidth = engine.ScreenWidth();
    screenHeight = engine.ScreenHeight();
    camera = Camera::Main(scene);
    if (camera != nullptr) {
        view = camera->ViewMatrix();
        projection = camera->ProjectionMatrix();
        cameraPosition = camera->GetNode().Position();
        background = camera->backgroundColor;
    }
    // Widgets first: laying out moves their nodes, and nothing else depends on them.
    AddCanvases(scene, atlas, log);
    // The list is complete here without a camera: no widget was put on a plane, both counts are 0,
    // and quadIndices holds the widgets alone.
    if (camera == nullptr) return;
    // Labels go first among the quads; AddCanvases made the widgets' already.
    std::vector<UiVertex> widgetVertices;
    std::vector<uint32_t> widgetIndices;
    // Swapping leaves the shared arrays empty, so the labels' vertices start at 0. planeIndices_
    // stays where it is; it too counts from the first widget vertex.
    widgetVertices.swap(quadVertices);
    widgetIndices.swap(quadIndices);
    AddMeshes(scene, log);
    AddLines(scene, log);
    AddLabels(scene, atlas);
    labelIndexCount = static_cast<uint32_t>(quadIndices.size());
    // Both sets of widget indices move up by the number of label vertices. With three label
    // glyphs, 12 vertices, a widget quad's 0 to 3 become 12 to 15. The plane widgets' indices must
    // go in before the others, as the two counts describe quadIndices by position.
    const auto base = static_cast<uint32_t>(quadVertices.size());
    quadVertices.insert(quadVertices.end(), widgetVertices.begin(), widgetVertices.end());
    for (uint32_t i : planeIndices_) quadIndices.push_back(base + i);
    planeIndexCount = static_cast<uint32_t>(planeIndices_.size());
    for (uint32_t i : widgetIndices) quadIndices.push_back(base + i);
}

// Collects the drawable renderers once, then passes over them three times, for opaque batches,
// shadow casters and transparent batches. A batch covers one unbroken run of instances, so an
// opaque mesh that casts a shadow has its instance stored twice. Needs a camera.
void DrawList::AddMeshes(Scene& scene, ErrorLog& log) {
    struct Item {
        MeshRef mesh;
        std::string texture;
        bool transparent;
        bool mirrored;
        bool castShadows;
        float showThrough;
        MeshInstance instance;
        // Distance along the camera's forward direction to the centre of the world bounds, not the
        // straight distance to the eye; negative behind the camera.
        float depth;
    };
    std::vector<Item> items;
    const Vec3 forward = camera->GetNode().Forward();
    for (MeshRenderer* r : scene.FindComponents<MeshRenderer>()) {
        if (!r->Enabled() || r->mesh == nullptr || r->mesh->indices.empty()) continue;
        const Look look = LookOf(r->DrawnMaterial());
        Mat4 model = r->GetNode().LocalToWorld();
        // Added to the translation column, so the offset is in world space, untouched by the
        // node's turn or scale. It comes before the bounds, so depth and shadow bounds follow it.
        model[3] += Vec4(r->drawOffset, 0.0f);
        const Bounds world = Transformed(LocalBounds(r->mesh), model);
        // A negative determinant means the faces wind the other way: a scale of (-1, 1, 1) gives
        // -1, while (-1, -1, 1) gives 1 and counts as unmirrored.
        Item item{r->mesh,
                  CheckTexture(look.texture, log),
                  look.transparent,
                  glm::determinant(glm::mat3(model)) < 0.0f,
                  r->castShadows,
                  look.showThrough,
                  Instance(model, look),
                  glm::dot(world.Center() - cameraPosition, forward)};
        // castShadows is not asked: an opaque mesh that casts none still widens the bounds.
        if (!item.transparent) shadowBounds.Add(world);
        items.push_back(std::move(item));
    }

    // Opens a batch at the present end of instances with a count of 0. The caller must append that
    // batch's instances straight after, before any other push, and set the count.
    const auto push = [&](std::vector<MeshBatch>& out, const Item& item) {
        out.push_back({item.mesh, item.texture, item.transparent, item.mirrored, item.showThrough,
                       LocalBounds(item.mesh), static_cast<uint32_t>(instances.size()), 0});
    };
    // Opaque: one batch per mesh, texture and winding, in the order first seen.
    using Key = std::tuple<const Mesh*, std::string, bool>;
    // The map sorts by mesh address, which can differ from run to run, so the drawing order is
    // kept separately in `order`. The groups point into items, which must not grow from here on.
    std::map<Key, std::vector<const Item*>> groups;
    std::vector<Key> order;
    for (const Item& item : items) {
        if (item.transparent) continue;
        Key key{item.mesh.get(), item.texture, item.mirrored};
        auto [it, fresh] = groups.try_emplace(key);
        if (fresh) order.push_back(key);
        it->second.push_back(&item);
    }
    // Meshes A, B, A with one texture and winding give two batches: A with first 0 and count 2,
    // then B with first 2 and count 1.
    for (const Key& key : order) {
        const auto& group = groups[key];
        push(opaque, *group.front());
        for (const Item* item : group) instances.push_back(item->instance);
        opaque.back().count = static_cast<uint32_t>(group.size());
    }
    // Shadow casters: one batch per mesh (both windings cast alike).
    std::map<const Mesh*, std::vector<const Item*>> casters;
    std::vector<const Mesh*> casterOrder;
    for (const Item& item : items) {
        if (item.transparent || !item.castShadows) continue;
        auto [it, fresh] = casters.try_emplace(item.mesh.get());
        if (fresh) casterOrder.push_back(item.mesh.get());
        it->second.push_back(&item);
    }
    for (const Mesh* mesh : casterOrder) {
        const auto& group = casters[mesh];
        push(shadowCasters, *group.front());
        // The group may mix textures, and push copied the first item's. The mirrored flag likewise
        // is only the first item's.
        shadowCasters.back().texture.clear();
        for (const Item* item : group) instances.push_back(item->instance);
        shadowCasters.back().count = static_cast<uint32_t>(group.size());
    }
    // Transparent: far to near, neighbours of the same kind merged.
    std::vector<const Item*> blended;
    for (const Item& item : items)
        if (item.transparent) blended.push_back(&item);
    // Stable, so items at equal depth keep the scene's order instead of swapping places.
    std::stable_sort(blended.begin(), blended.end(),
                     [](const Item* a, const Item* b) { return a->depth > b->depth; });
    // Only neighbours merge, because blending depends on order: A at depth 9, B at 5 and A at 2
    // stay three batches. showThrough is compared too, as a batch holds one value for all its
    // instances. The push must precede the instance, whose index it records as `first`.
    for (const Item* item : blended) {
        const MeshBatch* last = transparent.empty() ? nullptr : &transparent.back();
        if (last == nullptr || last->mesh != item->mesh || last->texture != item->texture ||
            last->mirrored != item->mirrored || last->showThrough != item->showThrough)
            push(transparent, *item);
        instances.push_back(item->instance);
        ++transparent.back().count;
    }
}

// Turns a line into a ribbon that faces the camera, two vertices per point, then joins the ribbons
// into indexed triangles by texture. Needs a camera.
void DrawList::AddLines(Scene& scene, ErrorLog& log) {
    struct Strip {
        std::string texture;
        bool transparent;
        std::vector<ColorVertex> vertices;
    };
    std::vector<Strip> strips;
    const Node& eye = camera->GetNode();
    const Vec3 forward = eye.Forward();
    for (LineRenderer* line : scene.FindComponents<LineRenderer>()) {
        const int n = line->PositionCount();
        // At least two points are needed for a direction, and the division by n - 1 below relies
        // on it.
        if (!line->Enabled() || n < 2) continue;
        const Look look = LookOf(line->DrawnMaterial());
        std::vector<Vec3> points(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) points[static_cast<size_t>(i)] = line->WorldPosition(i);
        std::vector<float> along(points.size(), 0.0f);
        for (size_t i = 1; i < points.size(); ++i)
            along[i] = along[i - 1] + glm::length(points[i] - points[i - 1]);
        const float total = along.back();

        Strip strip{CheckTexture(look.texture, log), look.transparent, {}};
        // Used when the very first point already has no usable side.
        Vec3 lastSide = eye.Right();
        for (size_t i = 0; i < points.size(); ++i) {
            // Share of the line's length, not of its points: points at 0, 1 and 4 along it get 0,
            // 0.25 and 1. When all points coincide the length is 0 and the index serves instead,
            // so three points get 0, 0.5 and 1.
            const float t =
                total > 0.0f ? along[i] / total : static_cast<float>(i) / static_cast<float>(n - 1);
            // From the previous point to the next, so the ribbon turns evenly at a bend; the
            // clamped indices make it one-sided at both ends.
            const Vec3 tangent =
                points[std::min(i + 1, points.size() - 1)] - points[i > 0 ? i - 1 : 0];
            // An orthographic camera looks along the same direction everywhere; a perspective one
            // sees each point from its own angle.
            const Vec3 toEye = camera->orthographic ? -forward : cameraPosition - points[i];
            Vec3 side = glm::cross(tangent, toEye);
            // A segment seen end on, or points on top of each other, keep the last good side.
            const float length = glm::length(side);
            side = length > 1e-6f ? side / length : lastSide;
            lastSide = side;
            const float halfWidth = line->WidthAt(t) * 0.5f;
            const float u = t * look.uvTransform.x + look.uvTransform.z;
            // The vertex at minus half the width comes first, then the one at plus half; the
            // indices below count on this pairing.
            for (int s = 0; s < 2; ++s) {
                const float v = static_cast<float>(s) * look.uvTransform.y + look.uvTransform.w;
                strip.vertices.push_back(
                    {points[i] + side * (s == 0 ? -halfWidth : halfWidth), {u, v}, look.color});
            }
        }
        strips.push_back(std::move(strip));
    }
    // Opaque lines first, then the transparent ones; one batch per texture within each.
    for (int pass = 0; pass < 2; ++pass) {
        const bool blended = pass == 1;
        // Batches come out by texture name and strips within one in scene order; depth plays no
        // part.
        std::map<std::string, std::vector<const Strip*>> byTexture;
        for (const Strip& s : strips)
            if (s.transparent == blended) byTexture[s.texture].push_back(&s);
        for (const auto& [texture, group] : byTexture) {
            LineBatch batch{texture, blended, static_cast<uint32_t>(lineIndices.size()), 0};
            for (const Strip* s : group) {
                const auto base = static_cast<uint32_t>(lineVertices.size());
                lineVertices.insert(lineVertices.end(), s->vertices.begin(), s->vertices.end());
                // One quad per segment. The 1 is added on the left because subtracting it from an
                // unsigned size could wrap. Three points are six vertices, so k runs over 0 and 1
                // and gives 12 indices.
                for (uint32_t k = 0; k + 1 < s->vertices.size() / 2; ++k) {
                    const uint32_t a = base + 2 * k;
                    // a and a + 1 are the two sides at point k, a + 2 and a + 3 those at the next.
                    // With base 10 and k = 1 the triangles are 12, 13, 15 and 12, 15, 14.
                    for (uint32_t i : {a, a + 1, a + 3, a, a + 3, a + 2}) lineIndices.push_back(i);
                }
            }
            batch.indexCount = static_cast<uint32_t>(lineIndices.size()) - batch.firstIndex;
            lines.push_back(std::move(batch));
        }
    }
}

// The corners must come in the order min, max x, max, max y, since uv and local are built in that
// order. Vertices go to quadVertices in either case; onPlane_ decides only their z and which list
// takes the indices.
void DrawList::AddQuad(const Vec3 corners[4], const UiAtlas::Region& region, Color color,
                       Vec2 localMin, Vec2 localMax, Vec4 fill) {
    const auto base = static_cast<uint32_t>(quadVertices.size());
    const Vec4 c = ToVec4(color);
    const Vec2 uv[4] = {region.uvMin,
                        {region.uvMax.x, region.uvMin.y},
                        region.uvMax,
                        {region.uvMin.x, region.uvMax.y}};
    const Vec2 local[4] = {localMin, {localMax.x, localMin.y}, localMax, {localMin.x, localMax.y}};
    for (int i = 0; i < 4; ++i) {
        quadVertices.push_back({corners[i], uv[i], c, local[i], fill});
        if (onPlane_) quadVertices.back().position.z = planeZ_;
    }
    std::vector<uint32_t>& indices = onPlane_ ? planeIndices_ : quadIndices;
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
}

void DrawList::AddGlyphs(const Text& text, const std::vector<GlyphQuad>& quads, Color tint,
                         const std::function<Vec3(Vec2)>& place) {
    // The outline first, so the glyphs lie over it: the same quads, their edge taken further
    // out in the distance field (the fill's y carries how far; its x stays 0, no sweep).
    const int passes = text.HasOutline() ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const bool outline = pass + 1 < passes;
        for (const GlyphQuad& q : quads) {
            const Vec3 corners[4] = {place(q.min), place({q.max.x, q.min.y}), place(q.max),
                                     place({q.min.x, q.max.y})};
            // The outline colour replaces the glyph's own, so coloured runs share one outline
            // colour. The tint applies to both, so text under a disabled Button fades together
            // with its outline.
            AddQuad(corners, q.region, Multiply(outline ? text.outlineColor : q.color, tint),
                    Vec2(0.0f), Vec2(1.0f),
                    outline ? Vec4(0.0f, text.outlineWidth, 0.0f, 0.0f) : Vec4(0.0f));
        }
    }
}

// The returned reference points into layouts_ and holds until Build drops that entry. The mark is
// set before the comparison, so a reused layout is kept as well as a new one.
const std::vector<GlyphQuad>& DrawList::LayoutOf(Text& text, const UiAtlas& atlas,
                                                 const TextLayout::Options& options) {
    const std::vector<TextRun>& runs = text.Runs();
    CachedLayout& cached = layouts_[&text];
    cached.used = true;
    const Rect& r = options.rect;
    // A new entry has a null atlas and cannot match. The font is compared besides the atlas, as
    // the same atlas object may come to hold another one. The runs come last, so their longer
    // comparison is reached only when the rest agrees.
    if (cached.atlas == &atlas && cached.font == &atlas.Font() && cached.size == options.size &&
        cached.alignment == options.alignment && cached.wrap == options.wrap && cached.rect == r &&
        cached.runs == runs)
        return cached.quads;
    cached.quads = TextLayout::Layout(atlas, runs, options).quads;
    cached.runs = runs;
    cached.size = options.size;
    cached.alignment = options.alignment;
    cached.rect = r;
    cached.wrap = options.wrap;
    cached.atlas = &atlas;
    cached.font = &atlas.Font();
    return cached.quads;
}

// Draws the texts outside any canvas, laid out without wrapping. They get a plain white tint:
// TintOf is not asked, so a Button above them does not fade them.
void DrawList::AddLabels(Scene& scene, const UiAtlas& atlas) {
    for (Text* text : scene.FindComponents<Text>()) {
        if (!text->Enabled() || text->GetNode().GetComponentInParent<Canvas>() != nullptr) continue;
        TextLayout::Options options;
        options.size = text->fontSize;
        options.alignment = text->alignment;
        options.wrap = false;
        const std::vector<GlyphQuad>& quads = LayoutOf(*text, atlas, options);
        // The scale stands on the right and so applies first: a glyph corner 50 points out lies
        // 0.5 units from the node's origin before the node's own transform.
        const Mat4 toWorld =
            text->GetNode().LocalToWorld() * glm::scale(Mat4(1.0f), Vec3(kWorldUnitsPerPoint));
        AddGlyphs(*text, quads, Color{1.0f, 1.0f, 1.0f, 1.0f},
                  [&toWorld](Vec2 p) { return Vec3(toWorld * Vec4(p, 0.0f, 1.0f)); });
    }
}

void DrawList::AddCanvases(Scene& scene, const UiAtlas& atlas, ErrorLog& log) {
    std::vector<Canvas*> canvases;
    for (Canvas* c : scene.FindComponents<Canvas>()) {
        const Node* parent = c->GetNode().Parent();
        // A canvas inside another is drawn with it.
        if (c->Enabled() &&
            (parent == nullptr || parent->GetComponentInParent<Canvas>() == nullptr))
            canvases.push_back(c);
    }
    // Lower orders come first and end up underneath; equal ones keep the scene's order.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    for (Canvas* canvas : canvases) {
        // Must come before the visit, which reads the rectangles and transforms that the layout
        // sets.
        canvas->RefreshLayout();
        canvas->GetNode().Visit(false, [&](const Node& node) {
            // Decided afresh for each node, so a widget after one on a plane does not inherit its
            // depth.
            onPlane_ = false;
            const ScenePlane* plane =
                camera != nullptr ? node.GetComponentInParent<ScenePlane>() : nullptr;
            const float planeDepth =
                plane != nullptr && plane->Enabled() ? plane->DepthFrom(*camera) : 0.0f;
            // A disabled plane counts as depth 0, and one behind the camera is not above 0; their
            // widgets are drawn with the ordinary screen widgets.
            if (planeDepth > 0.0f) {
                // The plane's depth as the camera sees it; the screen matrix maps z to −z.
                const Node& eye = camera->GetNode();
                const Vec4 clip =
                    projection * view * Vec4(eye.Position() + eye.Forward() * planeDepth, 1.0f);
                const float depth = clip.w != 0.0f ? clip.z / clip.w : 0.0f;
                onPlane_ = true;
                // Negated in advance so that the screen matrix turns it back: a depth of 0.98 is
                // stored as -0.98. The clamp holds a plane outside the camera's near and far range
                // at the limit, where its widgets would otherwise be clipped.
                planeZ_ = -std::clamp(depth, -1.0f, 1.0f);
            }
            const RectTransform* rect = node.GetComponent<RectTransform>();
            const Rect local = rect != nullptr ? rect->LocalRect() : Rect{};
            const Mat4& toScreen = node.LocalToWorld();
            const Color tint = TintOf(node);
            const auto place = [&](Vec2 p) {
                // Widgets are flat on the screen, so a node's own z has no effect; AddQuad puts in
                // the plane's depth where there is one.
                Vec3 s(toScreen * Vec4(p, 0.0f, 1.0f));
                s.z = 0.0f;
                return s;
            };
            // Components are drawn in their order on the node, so a Text after an Image lies over
            // it.
            for (size_t i = 0; i < node.ComponentCount(); ++i) {
                Component* c = node.ComponentAt(i);
                if (c->IsDestroyed() || !c->Enabled()) continue;
                if (auto* image = dynamic_cast<Image*>(c)) {
                    const float fill = image->FillAmount();
                    if (rect == nullptr || fill <= 0.0f || local.size.x <= 0.0f ||
                        local.size.y <= 0.0f)
                        continue;
                    // The plain region stays for an image without a sprite name and for one whose
                    // name the atlas does not know.
                    UiAtlas::Region region = atlas.Solid();
                    if (!image->sprite.empty()) {
                        if (auto sprite = atlas.Sprite(image->sprite))
                            region = *sprite;
                        else if (reported_.insert("sprite:" + image->sprite).second)
                            log.Write("Renderer: no sprite named '" + image->sprite +
                                      "'; drawing a plain rectangle");
                    }
                    Vec2 lo = local.min, hi = local.Max();
                    Vec2 localLo(0.0f), localHi(1.0f);
                    Vec4 fillParams(0.0f);
                    // With a fill of 0.25, a 200 pixel bar becomes 50 wide. Origin 1 keeps the
                    // right end, so lo.x is hi.x - 50 and localLo.x is 0.75; otherwise the left
                    // end stays and localHi.x is 0.25. The local range shrinks too, so it still
                    // tells the place across the whole widget.
                    if (image->fillMethod == FillMethod::Horizontal && fill < 1.0f) {
                        // The bar is cut, uvs with it, so the sprite does not squash.
                        const float width = (hi.x - lo.x) * fill;
                        const float du = (region.uvMax.x - region.uvMin.x) * fill;
                        if (image->fillOrigin == 1) {
                            lo.x = hi.x - width;
                            region.uvMin.x = region.uvMax.x - du;
                            localLo.x = 1.0f - fill;
                        } else {
                            hi.x = lo.x + width;
                            region.uvMax.x = region.uvMin.x + du;
                            localHi.x = fill;
                        }
                    } else if (image->fillMethod == FillMethod::Radial360 && fill < 1.0f) {
                        // The quad keeps its full size here; the sweep is passed along in the
                        // vertices. A full circle leaves these at zero, which means no sweep.
                        fillParams = {1.0f, static_cast<float>(image->fillOrigin),
                                      image->fillClockwise ? 1.0f : -1.0f, fill};
                    }
                    const Vec3 corners[4] = {place(lo), place({hi.x, lo.y}), place(hi),
                                             place({lo.x, hi.y})};
                    AddQuad(corners, region, Multiply(image->color, tint), localLo, localHi,
                            fillParams);
                } else if (auto* text = dynamic_cast<Text*>(c)) {
                    TextLayout::Options options;
                    options.size = text->fontSize;
                    options.alignment = text->alignment;
                    options.rect = local;
                    AddGlyphs(*text, LayoutOf(*text, atlas, options), tint, place);
                }
            }
            return true;
        });
    }
    // The labels go through AddQuad after this. A flag left on by the last node would overwrite
    // their z and put their indices among the plane widgets'.
    onPlane_ = false;
}

}  // namespace boxpack
