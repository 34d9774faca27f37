#pragma once

#include <cstdint>
#include <optional>

#include "bot/Board.h"
#include "hint/HintSearch.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class HolderController;
class PlaceableObject;

// The play screen's planner: after every move it asks whether the layer as it stands can still
// be passed, a slice of the search each frame, and shows `noPassWarning` as soon as it cannot
// ("no way to pass from here"; the undo and retry buttons are its children in the level data).
// It never ends the level. ShowHint (the hint button's press) shows the next move of a pass: the
// box to take lifted on its stack and its preview on the target cells. Nothing here changes a
// cell, a count or a move.
class HintAdvisor final : public Component {
public:
    Ref<HolderController> holderController;
    // The hint button; switched off for the scene when it holds a tutorial.
    Ref<Node> hintButton;
    // Shown while no sequence of the boxes and moves left passes; inactive otherwise.
    Ref<Node> noPassWarning;
    // Boards the search visits in one frame, so that no frame stalls.
    int boardsPerFrame = 300;
    // How far the hinted box rises on its stack (world units).
    float lift = 0.6f;
    // Hints free in each level scene, and the gold every further hint costs (taken from the
    // stored gold when it shows; without the gold, no hint shows). Below 0 (the default): the
    // build list's ("hints"), set at Start; a scene file that gives one keeps it.
    int freeHints = -1;
    int hintPrice = -1;
    // Hints shown in this scene so far.
    int hintsShown = 0;

    void Reflect(Reflector& r) override;
    // A scene with a tutorial (Tutorial or SlideTutorial) gives no hints.
    void Start() override;
    void Update() override;
    // The hint button (nothing in a scene with a tutorial): the next move is shown once the search
    // (already under way after the last move, or started now) has it.
    void ShowHint();

    // The search's state for the position as it stands (Idle until a position is read).
    HintSearch::State SearchState() const { return search_.GetState(); }
    // The move being shown; nothing when no hint shows.
    const std::optional<bot::Placement>& ShownHint() const { return shown_; }

private:
    // What changes with every move, drop or undo: moves left, placed boxes, undo steps, boxes
    // left on the conveyor.
    uint64_t Stamp() const;
    void Restart();
    // Takes the hint's price from the stored gold once the free hints are used; false, taking
    // nothing, without the gold.
    bool Pay();
    void Display(const bot::Placement& p);
    void ClearDisplay();

    HintSearch search_;
    std::optional<bot::Board> board_;
    uint64_t stamp_ = 0;
    bool read_ = false;
    bool wanted_ = false;
    bool tutorial_ = false;
    std::optional<bot::Placement> shown_;
    Ref<PlaceableObject> lifted_;
    Vec3 liftedFrom_{0.0f};
};

}  // namespace boxpack
