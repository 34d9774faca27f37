/*
 * Drives a box's preview, wrong-place marker and snap effect through a press, and collects the
 * coins inside its capture box at the end. A press detaches the preview, later calls move, tint or
 * hide it while the fixed update refreshes the marker, and the release puts everything back. Two
 * separate flags are kept: isSelected_ follows the held pointer and gates the ray probe, while
 * selected_ only records that the box is drawn lighter. Tints go to per-renderer material
 * instances, so the shared materials remain the source for restoring the look.
 */
#include "placement/PlaceableObject.h"

#include <algorithm>
#include <limits>

#include "grid/GridArea.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/Reflection.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"

namespace boxpack {

namespace {

// The preview's outline (an edge shade along its mesh's edges) and the pattern of a drop that
// would be struck back (a texture of the renderer's, repeated so per face).
constexpr float kPreviewOutlineShade = 0.75f;
constexpr float kPreviewOutlineWidth = 0.07f;
constexpr const char* kStruckPattern = "hatch";
constexpr float kStruckPatternRepeats = 2.0f;

// A box selected by a tap is drawn this share of the way to white.
constexpr float kSelectedLighten = 0.35f;

// Strictly inside the open interval of the capture box along one axis.
bool Inside(float coin, float centre, float size) {
    // A coin centred exactly on a face counts as outside, and a size of zero or less contains
    // nothing.
    return coin > centre + size * -0.5f && coin < centre + size * 0.5f;
}

}  // namespace

void PlaceableObject::Reflect(Reflector& r) {
    r.Field("area", area);
    r.Field("tempParent", tempParent);
    r.Field("lastRotation", lastRotation);
    r.Field("snapEffect", snapEffect, {.required = true});
    r.Field("fadeObject", fadeObject, {.required = true});
    r.Field("fadeWrong", fadeWrong, {.required = true});
    r.Field("scale", scale);
    r.Field("offset", offset);
    r.Field("layer", layer);
    r.Field("myCoins", myCoins);
    r.Field("redFadeMask", redFadeMask);
    r.Field("previewTooHighColor", previewTooHighColor);
    // Both callbacks capture this, so they must not be invoked once the piece is gone.
    r.Method("FadeDisactive", [this] { FadeDisactive(); });
    r.Method("Snapped", [this] { Snapped(); });
}

std::string PlaceableObject::Validate() const {
    // Asks the node directly instead of reading `area`, so the check does not depend on Awake
    // having run.
    if (GetNode().GetComponent<GridArea>() == nullptr)
        return "a piece needs its footprint grid (a GridArea) on its own node";
    return {};
}

void PlaceableObject::Awake() {
    area = GetNode().GetComponent<GridArea>();
}

void PlaceableObject::Start() {
    lastRotation = GetNode().Rotation();
    tempParent = GetNode().Parent();
}

void PlaceableObject::FixedUpdate() {
    // Without a press the marker is left as it was; OnPointerUp is what hides it after one.
    if (!isSelected_) return;
    const auto hit = GetEngine().GetPhysics().RayCast(GetNode().Position(), Vec3(0.0f, -1.0f, 0.0f),
                                                      redFadeMask);
    // With no preview wired this is false, and the marker then follows the ray alone.
    const bool previewShown = fadeObject && fadeObject->ActiveInHierarchy();
    if (Node* marker = fadeWrong.Get()) marker->SetActive(hit.has_value() && !previewShown);
}

void PlaceableObject::OnPointerDown(const PointerEvent&) {
    isSelected_ = true;
    if (Node* preview = fadeObject.Get()) {
        // Detaching comes first so that moving the held piece does not drag the preview along;
        // SnapFadeObject then places it in world space. The callback runs last and finds the
        // displays already set up.
        preview->SetParent(nullptr);
        preview->SetRotation(kIdentityRotation);
        preview->SetActive(true);
    }
    if (onClicked) onClicked(this);
}

void PlaceableObject::OnPointerUp(const PointerEvent&) {
    isSelected_ = false;
    if (Node* preview = fadeObject.Get()) {
        preview->SetParent(&GetNode());
        // Only the rotation is reset here; the position is next written by SnapFadeObject.
        preview->SetLocalRotation(kIdentityRotation);
        preview->SetActive(false);
    }
    if (Node* marker = fadeWrong.Get()) marker->SetActive(false);
    UndressPreview();
    if (onClicked) onClicked(nullptr);
}

void PlaceableObject::MarkPreviewTooHigh(bool tooHigh) {
    // Repeated calls with the same state cost nothing. A first call with false therefore dresses
    // nothing and leaves the outline to SnapFadeObject.
    if (tooHigh == previewTooHigh_) return;
    previewTooHigh_ = tooHigh;
    DressPreview();
}

void PlaceableObject::DressPreview() {
    Node* preview = fadeObject.Get();
    if (preview == nullptr) return;
    for (MeshRenderer* r : preview->GetComponentsInChildren<MeshRenderer>(true)) {
        // Read from the shared material, which the writes below do not touch, so a preview that
        // was red can get its original values back.
        const Material* own = r->GetSharedMaterial().get();
        Material& drawn = *r->GetMaterial();
        // An outline round the ghost, along the edges of the cells it takes; a drop that would
        // be struck back is red and hatched, so it never tells by its colour alone.
        drawn.edgeShade = kPreviewOutlineShade;
        drawn.edgeWidth = kPreviewOutlineWidth;
        if (previewTooHigh_) {
            drawn.color = previewTooHighColor;
            drawn.texture = kStruckPattern;
            drawn.textureScale = Vec2(kStruckPatternRepeats);
        } else {
            // All three values are rewritten because an earlier pass may have left the red tint
            // and the pattern on this instance. A renderer without a shared material falls back to
            // the default colour, no texture and a scale of 1.
            drawn.color = own != nullptr ? own->color : Color{};
            drawn.texture = own != nullptr ? own->texture : std::string();
            drawn.textureScale = own != nullptr ? own->textureScale : Vec2(1.0f);
        }
    }
    previewDressed_ = true;
}

void PlaceableObject::UndressPreview() {
    // The flags are cleared before the null check, so the state resets even when the preview is
    // gone, and the next press starts undressed.
    previewTooHigh_ = false;
    previewDressed_ = false;
    Node* preview = fadeObject.Get();
    if (preview == nullptr) return;
    for (MeshRenderer* r : preview->GetComponentsInChildren<MeshRenderer>(true)) {
        const MaterialRef own = r->GetSharedMaterial();
        r->SetSharedMaterial(own);  // drops the dressed instance
    }
}

std::vector<MeshRenderer*> PlaceableObject::OwnMeshes() {
    std::vector<MeshRenderer*> meshes = GetNode().GetComponentsInChildren<MeshRenderer>(true);
    // Needed while the preview hangs under the piece; once a press has detached it, the filter
    // finds nothing to remove. Other meshes below the piece stay in, including those of coins
    // gathered by AllCointMakeChild.
    if (const Node* preview = fadeObject.Get())
        std::erase_if(meshes, [preview](const MeshRenderer* r) {
            return &r->GetNode() == preview || r->GetNode().IsDescendantOf(preview);
        });
    return meshes;
}

void PlaceableObject::MarkSelected(bool selected) {
    // Also prevents lightening twice, since the new colour is computed from the current one: a
    // channel at 0.2 becomes 0.2 + 0.8 * 0.35 = 0.48, and a second pass would raise it to about
    // 0.66.
    if (selected == selected_) return;
    selected_ = selected;
    for (MeshRenderer* r : OwnMeshes()) {
        const MaterialRef own = r->GetSharedMaterial();
        if (!selected) {
            r->SetSharedMaterial(own);  // drops the lightened instance
            continue;
        }
        const Color c = r->GetColor();
        r->SetColor(Color{c.r + (1.0f - c.r) * kSelectedLighten,
                          c.g + (1.0f - c.g) * kSelectedLighten,
                          c.b + (1.0f - c.b) * kSelectedLighten, c.a});
    }
}

void PlaceableObject::SnapFadeObject(Vec3 pos, bool fitted) {
    // Dressing waits for the first fitting spot of a press and is skipped if MarkPreviewTooHigh
    // has already done it.
    if (fitted && !previewDressed_) DressPreview();
    if (Node* preview = fadeObject.Get()) {
        preview->SetActive(fitted);
        preview->SetPosition(pos);
    }
    // When nothing fits, the marker is left to FixedUpdate, which sees the hidden preview and
    // probes below the piece.
    if (fitted) WrongFadeObject(false);
}

void PlaceableObject::WrongFadeObject(bool fitted) {
    // True shows the marker here, the reverse of its effect in SnapFadeObject. During a press the
    // next FixedUpdate overrides the value.
    if (Node* marker = fadeWrong.Get()) marker->SetActive(fitted);
}

void PlaceableObject::FadeDisactive() {
    // The press itself goes on: isSelected_ and the preview's dressing stay, so FixedUpdate can
    // show the marker again while the pointer is held.
    if (Node* preview = fadeObject.Get()) preview->SetActive(false);
    if (Node* marker = fadeWrong.Get()) marker->SetActive(false);
}

void PlaceableObject::Snapped() {
    if (Node* preview = fadeObject.Get()) preview->SetActive(false);
    if (Node* effect = snapEffect.Get()) effect->SetActive(true);
}

// `coins` must not be `myCoins` itself, because appending inside the loop would invalidate the
// iteration. The returned reference is valid only as long as the piece.
std::vector<Ref<Node>>& PlaceableObject::AllCointMakeChild(const std::vector<Ref<Node>>& coins) {
    Node& self = GetNode();
    for (const Ref<Node>& ref : coins) {
        Node* coin = ref.Get();
        if (coin == nullptr) continue;  // destroyed while it stayed in the caller's list
        const Vec3 p = self.Position();
        const Vec3 c = coin->Position();
        // The box is centred on position plus offset on each axis. With a position y of 3, an
        // offset y of 0.5 and a scale y of 2, the centre is 3.5 and coins between 2.5 and 4.5
        // pass.
        if (!Inside(c.x, offset.x + p.x, scale.x) || !Inside(c.y, offset.y + p.y, scale.y) ||
            !Inside(c.z, offset.z + p.z, scale.z))
            continue;
        coin->SetParent(&self);
        // Without its body the coin is no longer simulated on its own and can follow the piece as
        // a child.
        if (Rigidbody* body = coin->GetComponent<Rigidbody>()) GetScene().Destroy(body);
        // Earlier entries are kept and duplicates are not checked, so a coin should be passed in
        // only once.
        myCoins.push_back(coin);
    }
    // Coins destroyed since they were gathered have no height; they go last, in their order.
    const auto heightOf = [](const Ref<Node>& coin) {
        const Node* node = coin.Get();
        // Two destroyed coins compare as equal because infinity is not less than infinity, which
        // keeps the ordering valid for the sort. Heights 2, gone, 1 come out as 1, 2, gone.
        return node != nullptr ? node->Position().y : std::numeric_limits<float>::infinity();
    };
    std::stable_sort(myCoins.begin(), myCoins.end(), [&](const Ref<Node>& a, const Ref<Node>& b) {
        return heightOf(a) < heightOf(b);
    });
    return myCoins;
}

}  // namespace boxpack
