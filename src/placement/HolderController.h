#pragma once

#include <functional>
#include <vector>

#include "placement/AreaData.h"
#include "placement/PlaceableObject.h"
#include "placement/SnapData.h"
#include "placement/StepData.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"
#include "platform/physics/LayerMask.h"

namespace boxpack {

class AudioSource;
class Camera;
class CoinPig;
class GridArea;
class Meter;
class ObjectController;
class SliderController;
struct RaycastHit;

// How the pointer is turned into a world point while a piece is dragged.
enum class CameraProjection { Orthographic = 0, Perspective = 1 };

template <>
struct EnumNames<CameraProjection> {
    static constexpr std::pair<CameraProjection, const char*> entries[] = {
        {CameraProjection::Orthographic, "Orthographic"},
        {CameraProjection::Perspective, "Perspective"},
    };
};

// The drop controller of a level scene (its node is tagged "HolderController"): it lets the
// player take a piece from the conveyor, drag it over the container and drop it, and it judges
// where a held piece would land (HasFitGrid). It counts the moves, keeps the undo steps behind
// the back button, and ends the level when the moves run out or the conveyor is empty (the
// height is judged once per level). It owns its lists; pieces, cells, nodes and the other
// controllers are references only.
class HolderController final : public Component {
public:
    // Receives the highest placed height; set by the height meter when it starts.
    Ref<Meter> meter;
    // Undo records, oldest first.
    std::vector<StepData> steps;
    // The piggy bank whose coins are shared out at the end.
    Ref<CoinPig> pig;
    // The pieces placed so far, in the order of placement.
    std::vector<Ref<PlaceableObject>> myObjects;
    // The container and the conveyor.
    Ref<ObjectController> objectController;
    Ref<SliderController> sliderController;
    // Moves left.
    int moveCount = 0;
    // The held piece; absent when none is held.
    Ref<PlaceableObject> _selected;
    // What the snap evaluation's rays may hit: the container's cells and placed pieces' cells.
    LayerMask snapTarget;
    // What the probe under the held piece may hit: the pieces.
    LayerMask placeableTarget;
    // Played when a piece is taken, placed, or dropped without being placed.
    AudioClipRef holdSound;
    AudioClipRef dropSuccessSound;
    AudioClipRef dropFailSound;
    CameraProjection cameraProjectionType = CameraProjection::Orthographic;
    // The highest top of any placed piece so far (world y; starts as set in the level data).
    float placedMaximumHeight = 0.0f;
    // World height at which a held piece floats, and the current layer's height limit.
    float holdPosY = 0.0f;
    float maximumHeight = 0.0f;
    // The per-grid ray counts of the last evaluation, in the order the grids were first hit.
    std::vector<AreaData> areaDatas;
    // The top grid of the last evaluation in which every ray hit something.
    AreaData tempDatas;

    void Reflect(Reflector& r) override;
    // Takes the audio source on its own node and the main camera.
    void Awake() override;
    // The move budget (the stacks' counts plus a random 2 to 5), the pickable boxes, and the
    // carrying height and height limit of the container's current layer.
    void Start() override;
    // While a piece is held: the piece eases toward the pointer (frame time × 7 of the way).
    void Update() override;
    // While a piece is held: the snap evaluation moves its preview, tinted when the drop would
    // stand above the height limit.
    void FixedUpdate() override;

    // The one entry point of pointer events on pieces (their `onClicked`): a piece on pointer
    // down takes it (or, with one held, makes it the held piece), null on pointer up drops the
    // held piece: placed, struck back by the lid when it would stand above the limit, or sent
    // back to its stack when it fits nowhere. A box let go at once where it was pressed (a tap)
    // is not dropped: it stays lifted and selected until the next press, which places it over the
    // pressed point of the container as a drop there would, or, anywhere else (the box itself
    // included), sends it back at no cost.
    void BlockClicked(PlaceableObject* tile);
    // A box was tapped and waits for the tap that places it.
    bool AwaitsPlacingTap() const { return tapSelected_ && _selected; }
    // Makes a piece pickable: listed once, its `onClicked` set to BlockClicked. A piece already
    // listed is left as it is.
    void AddBlockTiles(PlaceableObject* placeableObject);
    // A listed piece stops being pickable: unlisted, its `onClicked` cleared.
    void RemoveBlockTiles(PlaceableObject* placeableObject);
    // Whether `height` (world y) is at most the height limit.
    bool CheckHeight(float height) const;
    // World height of `piece`'s top once it rests where `landing` puts it.
    static float TopAfterDrop(const SnapData& landing, const PlaceableObject& piece);
    // Probe for the piece under `origin` (a ray straight down against `placeableTarget`); null
    // when none.
    PlaceableObject* PlaceableObjectInteraction(const Node& origin);

    // --- moves, undo and level end ---
    // The conveyor is empty: the container judges the highest placed height.
    void Finish();
    // Undoes the last placement: its cells are free again, the piece jumps back into its stack
    // (0.5 s) and the stack counts it again. Moves spent and the highest height stay. Does
    // nothing without a recorded placement or once the level is over.
    void BackButton();
    // Records the undo step of a placement and tells the HUD how many steps there are.
    void GenerateNewStepData(const std::vector<Ref<GridTile>>& tiles, Node* lastParent,
                             PlaceableObject* movedObject);

    // The pieces that accept a drag (the current piece of each stack), in order.
    const std::vector<Ref<PlaceableObject>>& BlockTiles() const { return blockTiles_; }
    // Whether the level's end has been judged (or failed at once): from then on no piece can be
    // taken and undo does nothing.
    bool LevelOver() const { return levelOver_; }
    // The move budget drawn at Start (0 before it); the moves used are this less `moveCount`.
    int MoveBudget() const { return moveBudget_; }

    // The snap evaluation: where `placeableObject` (the held piece) would land if dropped now.
    // Casts one ray straight down from each of its footprint cells against `snapTarget` (a ray
    // on a cell an earlier ray found counts as a miss), counts the rays per grid, places it exactly
    // when the rays settle it and otherwise asks the hit grids for the nearest free placement of
    // the whole footprint, fewest rays first. Rebuilds `areaDatas`, may set `tempDatas`, and moves
    // the held piece's preview; moves no piece and takes no cell. With no piece held, the landing
    // point is taken from `placeableObject`.
    SnapData HasFitGrid(PlaceableObject* placeableObject);
    // The same judgement of `piece` as if it stood `shift` (world) from where it is, with no
    // side effect: the controller's lists stay as they are and no preview moves. For guides
    // that show where a drop elsewhere would land, and how.
    SnapData JudgeAt(PlaceableObject& piece, Vec3 shift);
    // Whether a drop that `landing` judges would be struck back by the lid (placed above the
    // height limit).
    bool StruckBack(const SnapData& landing, const PlaceableObject& piece) const {
        return landing.hasFitted && !CheckHeight(TopAfterDrop(landing, piece));
    }
    // Counts one more ray for `_gridArea` in `_areaData` (every entry naming it, or a new entry
    // of 1 appended) and returns that same list.
    std::vector<AreaData>& UpdateAreaData(std::vector<AreaData>& _areaData, GridArea* _gridArea);

    // Readies the placed pieces for the coin flight: no piece held, `myObjects` ordered by world
    // height (lowest first, ties in placement order), every live piece detached (world pose kept).
    void AllNullParent();
    // The node of the last (after AllNullParent, the highest) placed piece, which first gathers
    // the pig's coins lying in its capture box (taken out of the pig's list); the piece leaves
    // `myObjects`. Null when no placed piece is left.
    Node* GetAllChildCoin();

private:
    // One snap evaluation of `p` (with an area), `shift` from where it stands, its landing point
    // following `landingFrom`; what it counts goes to `perGrid` and `top`.
    SnapData Evaluate(PlaceableObject& p, Vec3 landingFrom, Vec3 shift,
                      std::vector<AreaData>& perGrid, AreaData& top);
    // The three ways of BlockClicked: drop the held piece, take a piece, press a piece while
    // one is held.
    void Drop(PlaceableObject& s);
    void Take(PlaceableObject& tile);
    void PressAgain(PlaceableObject& s, PlaceableObject& tile);
    // The pointer's world point for piece `b` (at b's world height; 0 without a piece).
    Vec3 GetMousePosition(const PlaceableObject* b) const;
    // Raises the highest placed height to `h` (and the meter with it); never lowers it.
    void UpdateMaximumHeight(float h);
    // Drops destroyed pieces from blockTiles_.
    void UpdateBlockTiles();
    // Spends one move; with none left, the level ends.
    void LoseMoveCount();
    // The container judges the highest placed height, once per level.
    void JudgeHeight();
    void Play(const AudioClipRef& sound);
    // The `onClicked` of a pickable piece: BlockClicked, while this controller lives.
    std::function<void(PlaceableObject*)> ClickCallback();
    // Tap to place: whether the primary pointer is now farther from where it took the held box
    // than a tap may move; the press of a box waiting for its tap (placed over the tapped point
    // of the container, or sent back by a tap elsewhere); the placement over a tapped point
    // (the drop of a drag let go there); a box sent back to its stack at no cost.
    bool MovedBeyondSlop() const;
    // The held box drawn clear of the finger: the world shift that draws `piece` lifted up the
    // screen, and each frame's lift of the held box (and the fall of one let go).
    Vec3 LiftOf(const PlaceableObject& piece) const;
    void DrawLifts();
    void WaitForPlacingTap(PlaceableObject& held);
    void PlaceByTap(PlaceableObject& s, const RaycastHit& hit);
    void SendBack(PlaceableObject& s);

    // The pieces that accept a drag: the current piece of each conveyor slot.
    std::vector<Ref<PlaceableObject>> blockTiles_;
    // The main camera and the audio source on the controller's node.
    Ref<Camera> mainCamera_;
    Ref<AudioSource> audioSource_;
    // The drag target of the current frame, and the held piece's position minus the pointer's
    // world point when it was taken.
    Vec3 mousePosition_{0.0f};
    Vec3 offset_{0.0f};
    // The level's end has been judged or failed.
    bool levelOver_ = false;
    int moveBudget_ = 0;
    // Tap to place: where and when (game time, frame) the primary pointer took the held box,
    // whether it has moved beyond a tap's slop since, and whether the box, let go there, waits for
    // a tap on the container (selected since frame tapSelectedFrame_).
    // The box drawn lifted (the held one, or the last let go while it comes down) and how far:
    // 0 on its place to 1 fully lifted.
    Ref<PlaceableObject> lifted_;
    float liftShare_ = 0.0f;
    Vec2 pressedAt_{0.0f};
    double pressedTime_ = 0.0;
    uint64_t pressedFrame_ = 0;
    bool dragged_ = false;
    bool tapSelected_ = false;
    uint64_t tapSelectedFrame_ = 0;
};

}  // namespace boxpack
