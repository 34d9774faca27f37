#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/input/PointerHandler.h"
#include "platform/physics/LayerMask.h"

namespace boxpack {

class GridArea;
class MeshRenderer;
class SliderObject;

// A box the player packs: a node with its footprint grid (a GridArea on the same node), a
// collider for pointer presses, and three display nodes wired in the level data: a placement
// preview, a wrong-place marker and a snap effect. It decides nothing about placement itself: it
// relays pointer presses to `onClicked`, shows and hides its displays when told, and at the end
// of a level gathers the coins lying on it.
class PlaceableObject final : public Component, public PointerHandler {
public:
    // Called with this piece on pointer down and with null on pointer up; may be empty. Set while
    // the piece waits on the conveyor, cleared once it is placed.
    std::function<void(PlaceableObject*)> onClicked;
    // The footprint grid on the piece's own node, taken when the piece is created.
    Ref<GridArea> area;
    // The parent at scene start (its conveyor slot); a piece that cannot stay goes back under it.
    Ref<Node> tempParent;
    // The world rotation at scene start; restored when the piece goes back.
    Quat lastRotation = kIdentityRotation;
    // Activated when the piece snaps into the container.
    Ref<Node> snapEffect;
    // The placement preview, shown where a drop would put the piece.
    Ref<Node> fadeObject;
    // The wrong-place marker.
    Ref<Node> fadeWrong;
    // Size (world units, along the world axes) and centre (relative to the piece's world
    // position) of the coin capture box; the box does not turn with the piece.
    Vec3 scale{0.0f};
    Vec3 offset{0.0f};
    // Read by nothing; kept for the level data.
    LayerMask layer;
    // The coins the piece carries, filled by AllCointMakeChild.
    std::vector<Ref<Node>> myCoins;
    // The conveyor slot that made the piece and takes it back on undo.
    Ref<SliderObject> sliderObject;
    // The layers the wrong-place probe looks for.
    LayerMask redFadeMask;
    // The preview's tint while a drop there would stand above the layer's height limit.
    Color previewTooHighColor{1.0f, 0.32f, 0.2f, 0.72f};

    void Reflect(Reflector& r) override;
    // The node must carry the footprint grid.
    std::string Validate() const override;
    // Takes the footprint grid on its node.
    void Awake() override;
    // Remembers the parent and world rotation it starts with.
    void Start() override;
    // While selected: the wrong-place marker shows exactly when a ray straight down from the
    // piece hits `redFadeMask` and the preview is not active in the hierarchy.
    void FixedUpdate() override;

    // Pointer down: selected, preview detached (world pose kept, unrotated) and shown, then
    // `onClicked` with this piece.
    void OnPointerDown(const PointerEvent& event) override;
    // Pointer up: unselected, preview attached again (unrotated) and hidden with the marker, then
    // `onClicked` with null.
    void OnPointerUp(const PointerEvent& event) override;

    // Shows the preview when `fitted` (hiding the marker), hides it otherwise; either way moves
    // it to world position `pos`.
    void SnapFadeObject(Vec3 pos, bool fitted);
    // Tints every mesh of the preview with `previewTooHighColor` and hatches it when `tooHigh`
    // (a drop there would be struck back), or gives it back its own colour. Shown, the preview
    // also wears an outline along its edges; let go, it gets back its own materials.
    void MarkPreviewTooHigh(bool tooHigh);
    // Whether the preview wears the too-high tint.
    bool PreviewMarkedTooHigh() const { return previewTooHigh_; }
    // Shows the box as selected (its own meshes lightened, its preview untouched) while it
    // waits for the tap that places it, or gives them back their own look.
    void MarkSelected(bool selected);
    bool MarkedSelected() const { return selected_; }
    // The meshes that draw the box itself and its wrong-place marker: all but the preview's.
    std::vector<MeshRenderer*> OwnMeshes();
    // Sets the wrong-place marker active or inactive.
    void WrongFadeObject(bool fitted);
    // Hides the preview and the marker.
    void FadeDisactive();
    // Hides the preview and shows the snap effect; called once when the piece is placed.
    void Snapped();
    // Takes every live coin of `coins` strictly inside the capture box (made a child of the piece,
    // its rigid body removed, appended to `myCoins`), then orders `myCoins` by world height,
    // lowest first (stable). Returns `myCoins` itself.
    std::vector<Ref<Node>>& AllCointMakeChild(const std::vector<Ref<Node>>& coins);

    // Between pointer down and pointer up on this piece.
    bool IsSelected() const { return isSelected_; }

private:
    bool isSelected_ = false;
    // The preview's meshes drawn with an outline and, when too high, red and hatched.
    void DressPreview();
    void UndressPreview();

    bool previewTooHigh_ = false;
    bool previewDressed_ = false;
    bool selected_ = false;
};

}  // namespace boxpack
