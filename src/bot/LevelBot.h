#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bot/Board.h"
#include "bot/PackingPlanner.h"
#include "bot/PlayInvariants.h"
#include "platform/core/Math.h"

namespace boxpack {
class Component;
class Engine;
class HolderController;
class Node;
class PlaceableObject;
}  // namespace boxpack

namespace boxpack::bot {

// Plays a level scene the way a player does: pointer presses, drags and releases at screen
// points (through the engine's input queue and the main camera), never calling the game. It
// reads the scene to plan (a Board and the PackingPlanner) and to aim: it moves the pointer,
// watches where the held box goes and corrects, as a player's eye would. After every frame it
// checks the PlayInvariants. Each action returns false once something went wrong; Failure()
// then says what, and the bot stops acting.
class LevelBot {
public:
    // Runs one frame of the game; by default one engine frame of 1/60 s.
    using FrameFunction = std::function<void()>;
    static constexpr float kFrameTime = 1.0f / 60.0f;

    explicit LevelBot(Engine& engine, FrameFunction frame = {});

    // What a drop did.
    enum class Outcome { Placed, TooHigh, NoPlace };

    // Runs `frames` frames, checking after each.
    bool Run(int frames);
    // Runs frames until `done` holds, at most `seconds` of game time; `what` names the wait in
    // the failure.
    bool RunUntil(const std::function<bool()>& done, float seconds, const std::string& what);

    // The first press of a level: clears the tap-to-play overlay.
    bool TapToPlay();
    // Plans a sequence that puts every box within the limit and plays it, planning again from
    // what the scene shows after every drop. True once the conveyor is empty, or, when `enough`
    // is given, as soon as it holds after a drop (the rest of the layer left unplayed).
    bool PassLayer(const std::function<bool()>& enough = {});
    // Takes the shown box of the placement's stack, drags it over the placement's cells, lets
    // go, and checks that the drop did `expected` (for a placement: the planned cells taken,
    // one move spent; a too-high drop: a move spent, the box struck back to its stack).
    bool Drop(const Placement& placement, Outcome expected);
    // Takes the shown box of stack `stack`, drags it until its cells are centred over world
    // point `target` (x, z) and lets go there, as a player aiming at a mark does, then waits for
    // the landing. The placement the game made of it; nothing when the box was struck back or
    // found no place, or when something went wrong (then Failed()).
    std::optional<Placement> DropOver(int stack, Vec3 target);
    // Presses the HUD's back button once it can be used, and checks that the container, the
    // conveyor and the undone box are exactly as they were before that box was taken.
    bool Undo();
    // Waits for the pig, taps it until it bursts, and waits for the success screen.
    bool TapPigToSuccess();
    // Waits until the coin flight has flown every placed box.
    bool WaitForCoinFlight();
    // Presses and releases the screen widget at `path` (a button) at its centre.
    bool PressWidget(const std::string& path);
    // Spends every move without passing: a placement, then (where the level allows one) a drop
    // that stands too high, then the undo of the placement, over and over; the last move is a
    // placement with boxes left on the conveyor, which fails the level at once.
    bool FailLayer();

    const std::string& Failure() const { return failure_; }
    bool Failed() const { return !failure_.empty(); }
    // Game time the bot has run, in seconds.
    double SimulatedSeconds() const { return simulated_; }

    // What the bot did, for the reports of the tests.
    struct Tally {
        int placements = 0;
        int tooHigh = 0;
        int undos = 0;
        int taps = 0;
        // Drops (placed or struck back) made by tapping the box and then its cells.
        int tapDrops = 0;
    };
    const Tally& Counts() const { return tally_; }

    // The steps of a drop, for tests that steer a box themselves. Grab presses `piece` (a box a
    // stack shows) until the controller holds it, leaving `pointer` where it pressed; Aim moves
    // the pointer until the held piece's cells are centred over world point `target` (x, z),
    // failing when the pointer would have to leave the screen; Release lets go there.
    bool Grab(PlaceableObject& piece, Vec2& pointer);
    bool Aim(PlaceableObject& piece, Vec3 target, Vec2& pointer);
    bool Release(Vec2 pointer);
    // Whether a drag of `piece`, taken where Grab takes it, brings it over world point `target`
    // with the finger on the screen (a held box follows the point of the camera's plane under
    // the finger, in world x and z).
    bool DragReaches(PlaceableObject& piece, Vec3 target);
    // Tap to place: taps `piece` (pressed until the controller holds it, let go at once), then
    // taps the screen point whose ray meets the container's cells at world point `target` (x, z).
    bool PlaceByTaps(PlaceableObject& piece, Vec3 target);

    // Called each time the bot is about to let go of the box it holds (every dragged drop's
    // Release; a drop by taps holds no box over the cells),
    // before the frame that takes the release: the scene is as the last frame left it, the box
    // held where the bot aimed it. For a picture of the moment before a drop; empty: nobody
    // listens.
    using ReleaseListener = std::function<void()>;
    void SetReleaseListener(ReleaseListener listener) { releaseListener_ = std::move(listener); }

    // The screen point of a world point through the main camera.
    Vec2 ScreenOf(Vec3 world);

private:
    // The state an undo must bring back: the cells of every grid, the conveyor and the box.
    struct Snapshot;
    Snapshot Take(const PlaceableObject& piece);
    std::string Compare(const Snapshot& before, const Snapshot& after);

    HolderController* Holder();
    bool Fail(const std::string& why);
    bool Tap(Vec2 at);
    // Runs frames until the component's node has not moved for ten frames (the container shakes
    // after a strike: heights read off it are right once it stands still again).
    bool WaitUntilStill(const Component* component);
    std::optional<Board> ReadBoard();
    std::string Describe(const Placement& p, const Board& board);

    Engine& engine_;
    FrameFunction frame_;
    ReleaseListener releaseListener_;
    PlayInvariants invariants_;
    PackingPlanner planner_;
    std::string failure_;
    double simulated_ = 0.0;
    Tally tally_;
    // The undo of the last placement must bring back this.
    std::vector<std::shared_ptr<Snapshot>> beforePlacements_;
};

}  // namespace boxpack::bot
