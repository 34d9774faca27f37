#pragma once

#include <vector>

#include "placement/AreaData.h"
#include "placement/PlaceableObject.h"
#include "placement/SnapData.h"
#include "placement/StepData.h"
#include "platform/AudioClip.h"
#include "platform/Component.h"
#include "platform/LayerMask.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Reflection.h"

namespace boxpack {

class AudioSource;
class Camera;
class CoinPig;
class GridArea;
class Meter;
class ObjectController;
class SliderController;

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
// where a held piece would land (HasFitGrid). It owns its lists; pieces, cells, nodes and the
// other controllers are references only.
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

    // The snap evaluation: where `placeableObject` (the held piece) would land if dropped now.
    // Casts one ray straight down from each of its footprint cells against `snapTarget`, counts
    // the rays per grid, places it exactly when the rays settle it and otherwise asks the hit
    // grids for the nearest free placement of the whole footprint, fewest rays first. Rebuilds
    // `areaDatas`, may set `tempDatas`, and moves the held piece's preview; moves no piece and
    // takes no cell. With no piece held, the landing point is taken from `placeableObject`.
    SnapData HasFitGrid(PlaceableObject* placeableObject);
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
    // The pieces that accept a drag: the current piece of each conveyor slot.
    std::vector<Ref<PlaceableObject>> blockTiles_;
    // The main camera and the audio source on the controller's node.
    Ref<Camera> mainCamera_;
    Ref<AudioSource> audioSource_;
    // The drag target of the current frame, and the held piece's position minus the pointer's
    // world point when it was taken.
    Vec3 mousePosition_{0.0f};
    Vec3 offset_{0.0f};
    // Hit point of the last probe under the held piece.
    Vec3 lastTargetPoint_{0.0f};
};

}  // namespace boxpack
