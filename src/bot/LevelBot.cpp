/*
 * Plays a level as a player would, with presses, drags and taps at screen points, and checks that
 * the game responds as the Board model foretells. Frames advance through Run, which tests the
 * invariants after each one. The first failure is kept by Fail and stops further play. Drop and
 * DropOver store a Snapshot for each box that lands, and Undo pops the newest and compares the
 * scene with it, so placements are taken back last first. PassLayer and FailLayer drive whole
 * layers on top of these, and the last methods handle the pig and the coin flight.
 */
#include "bot/LevelBot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "box/LayerData.h"
#include "box/ObjectController.h"
#include "finale/CoinPig.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "hud/UIManager.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Engine.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"

namespace boxpack::bot {
namespace {

// The centre of a piece's footprint cells (world).
Vec3 FootprintCentre(const PlaceableObject& piece) {
    Vec3 sum(0.0f);
    int n = 0;
    if (const GridArea* area = piece.area.Get())
        for (const Ref<GridTile>& ref : area->GetTiles())
            if (const GridTile* cell = ref.Get()) {
                sum += cell->GetNode().Position();
                ++n;
            }
    // A piece without live cells falls back to its node's position, which also avoids a division
    // by zero.
    return n > 0 ? sum / static_cast<float>(n) : piece.GetNode().Position();
}

bool Contains(const std::vector<Ref<PlaceableObject>>& list, const PlaceableObject* piece) {
    return std::any_of(list.begin(), list.end(),
                       [piece](const Ref<PlaceableObject>& r) { return r.Get() == piece; });
}

// Accepts null, so that failure messages can name a missing node.
std::string Name(const Node* node) {
    return node != nullptr ? PathExcerpt(node->Path()) : "(none)";
}

}  // namespace

// Everything an undo gives back. Moves spent, the highest height and the snap effect stay
// as they are after an undo, so they are not part of it.
struct LevelBot::Snapshot {
    // The path is kept as text, so a cell that has since gone can still be named in a message.
    struct Cell {
        Ref<GridTile> tile;
        std::string path;
        bool taken = false;
        bool collider = false;
    };
    std::vector<Cell> cells;
    // Ids rather than pointers, so a comparison stays valid after a box has been destroyed.
    std::vector<ObjectId> placed;
    size_t steps = 0;
    std::vector<int> counts;
    std::vector<ObjectId> shown;
    std::vector<ObjectId> pickable;
    ObjectId piece;
    ObjectId parent;
    // Relative to the parent node, as is the rotation, so both mean something only together with
    // `parent`.
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

LevelBot::LevelBot(Engine& engine, FrameFunction frame)
    : engine_(engine), frame_(std::move(frame)) {
    // The default captures `this`, so it is tied to this object's address. A function passed in
    // should advance the game by kFrameTime, as Run adds that much for each call.
    if (!frame_) frame_ = [this] { engine_.Frame(kFrameTime); };
}

// Searches the scene anew on each call; null when no node has the tag or the node lacks the
// component.
HolderController* LevelBot::Holder() {
    Node* node = engine_.GetScene().FindWithTag("HolderController");
    return node != nullptr ? node->GetComponent<HolderController>() : nullptr;
}

// Returns false so that callers can write `return Fail(...)`. Only the first reason is stored,
// since later ones may just follow from it.
bool LevelBot::Fail(const std::string& why) {
    if (failure_.empty()) {
        std::ostringstream s;
        s << Excerpt(engine_.GetScene().Name()) << ", t = " << engine_.GetClock().Time()
          << " s: " << why;
        failure_ = s.str();
    }
    return false;
}

bool LevelBot::Run(int frames) {
    for (int i = 0; i < frames; ++i) {
        if (Failed()) return false;
        frame_();
        simulated_ += kFrameTime;
        // An empty string means that all invariants hold. Checking after each frame ties a break
        // to the frame that caused it.
        if (std::string broken = invariants_.Check(engine_.GetScene()); !broken.empty())
            return Fail(broken);
    }
    return !Failed();
}

// The condition is tested before each frame and once more after the last, so one that already
// holds costs no frames. The time is rounded up to whole frames, and `what` only serves the
// message.
bool LevelBot::RunUntil(const std::function<bool()>& done, float seconds, const std::string& what) {
    const int frames = static_cast<int>(std::ceil(seconds / kFrameTime));
    for (int i = 0; i < frames; ++i) {
        if (done()) return true;
        if (!Run(1)) return false;
    }
    return done() || Fail("waited " + std::to_string(seconds) + " s for " + what);
}

Vec2 LevelBot::ScreenOf(Vec3 world) {
    const Camera* camera = Camera::Main(engine_.GetScene());
    // Without a main camera the result is (0, 0), and no failure is recorded.
    if (camera == nullptr) return Vec2(0.0f);
    const Vec3 s = camera->WorldToScreenPoint(world);
    return Vec2(s.x, s.y);
}

// Press and release each get a frame of their own, so the game handles the press before the
// release arrives.
bool LevelBot::Tap(Vec2 at) {
    engine_.GetInput().Queue(PointerAction::Press(at, 0));
    if (!Run(1)) return false;
    engine_.GetInput().Queue(PointerAction::Release(at, 0));
    return Run(1);
}

bool LevelBot::TapToPlay() {
    // On the band itself: the overlay takes the press, so nothing behind it is pressed.
    Node* band = engine_.GetScene().Find("Level/HUD/Tap To Play/Band");
    RectTransform* rect = band != nullptr ? band->GetComponent<RectTransform>() : nullptr;
    if (rect == nullptr) return Fail("no tap-to-play band");
    if (!Tap(rect->ScreenRect().Center())) return false;
    // Success means that the overlay's node can no longer be found, not merely that the tap was
    // sent.
    return RunUntil([this] { return engine_.GetScene().Find("Level/HUD/Tap To Play") == nullptr; },
                    1.0f, "the tap-to-play overlay to go");
}

bool LevelBot::PressWidget(const std::string& path) {
    Node* node = engine_.GetScene().Find(path);
    RectTransform* rect = node != nullptr ? node->GetComponent<RectTransform>() : nullptr;
    // `node` is only used once `rect` is known to be present, which implies the node is too.
    if (rect == nullptr || !node->ActiveInHierarchy())
        return Fail("no widget " + PathExcerpt(path) + " on screen");
    // A true result says that the tap ran without a failure; whether it had an effect is for the
    // caller to check, as Undo does with the step count.
    return Tap(rect->ScreenRect().Center());
}

// Reads the scene afresh each time. A failed read is already recorded here, so callers need only
// return.
std::optional<Board> LevelBot::ReadBoard() {
    std::string error;
    std::optional<Board> board = Board::Read(engine_.GetScene(), &error);
    if (!board) Fail("cannot read the level: " + error);
    return board;
}

std::string LevelBot::Describe(const Placement& p, const Board& board) {
    std::ostringstream s;
    const StackState& stack = board.stacks[static_cast<size_t>(p.stack)];
    s << "the " << stack.shape.sizeX << "x" << stack.shape.sizeY << " box of "
      << Name(stack.slot ? &stack.slot->GetNode() : nullptr) << " at cell (" << p.x << ", " << p.y
      << ") of " << (p.surface == 0 ? "the floor" : "box top " + std::to_string(p.surface));
    return s.str();
}

// Presses the box until the game reports it as held. On success the pointer stays down and
// `pointer` holds the press point, so the caller must release it. There are up to 40 attempts with
// six frames after each failed one, which gives a box that is still arriving time to become
// pickable.
bool LevelBot::Grab(PlaceableObject& piece, Vec2& pointer) {
    HolderController* holder = Holder();
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (holder->_selected) return Fail("a box is already held");
        // Being listed is not enough: a box still scaled down is left alone until it has nearly
        // full size.
        const bool pickable =
            Contains(holder->BlockTiles(), &piece) && piece.GetNode().LossyScale().x > 0.99f;
        if (pickable) {
            // Aims at the middle of the box's height above its footprint. DragReaches computes the
            // same point, so the two must change together.
            pointer =
                ScreenOf(FootprintCentre(piece) + Vec3(0.0f, 0.5f * piece.area->topHeight, 0.0f));
            const Vec2 screen(static_cast<float>(engine_.ScreenWidth()),
                              static_cast<float>(engine_.ScreenHeight()));
            if (pointer.x < 0 || pointer.y < 0 || pointer.x > screen.x || pointer.y > screen.y)
                return Fail("box " + Name(&piece.GetNode()) + " is off the screen");
            engine_.GetInput().Queue(PointerAction::Press(pointer, 0));
            if (!Run(1)) return false;
            if (holder->_selected.Get() == &piece) return true;
            // A press that took nothing, or another box, is let go before the next try, so that
            // the next press is a new one.
            engine_.GetInput().Queue(PointerAction::Release(pointer, 0));
        }
        if (!Run(6)) return false;
    }
    return Fail("pressing " + Name(&piece.GetNode()) + " does not take it");
}

// Steers by feedback: wait for the box to settle, measure how far its footprint is from the
// target, shift the pointer by that distance as seen on screen, and repeat for at most 12 rounds.
// `pointer` must enter as the held press point and leaves as the point to release at.
bool LevelBot::Aim(PlaceableObject& piece, Vec3 target, Vec2& pointer) {
    const Vec2 screen(static_cast<float>(engine_.ScreenWidth()),
                      static_cast<float>(engine_.ScreenHeight()));
    for (int round = 0; round < 12; ++round) {
        // Let the box catch up with the pointer (it eases toward it).
        Vec3 last = piece.GetNode().Position();
        // At least 31 frames pass before stillness counts, as a box that has not yet begun to
        // follow the pointer also looks still. After 90 frames the position is measured anyway.
        for (int f = 0; f < 90; ++f) {
            if (!Run(1)) return false;
            const Vec3 now = piece.GetNode().Position();
            const bool settled = glm::length(now - last) < 1e-4f;
            last = now;
            if (settled && f >= 30) break;
        }
        const Vec3 at = FootprintCentre(piece);
        // Height is ignored, as the box hovers while it is held.
        const Vec3 error(target.x - at.x, 0.0f, target.z - at.z);
        // A gap below 0.02 is left for the game's snapping to close; Drop later wants the landed
        // box within 0.001.
        if (glm::length(error) < 0.02f) return true;
        // Projecting both points and subtracting turns the world error into pixels: if the two
        // points appear 40 pixels apart, the pointer moves by 40.
        pointer += ScreenOf(at + error) - ScreenOf(at);
        if (pointer.x < 0 || pointer.y < 0 || pointer.x > screen.x || pointer.y > screen.y)
            return Fail("the pointer would leave the screen to bring " + Name(&piece.GetNode()) +
                        " over (" + std::to_string(target.x) + ", " + std::to_string(target.z) +
                        ")");
        // The queued move takes effect in the frames run at the start of the next round.
        engine_.GetInput().Queue(PointerAction::Move(pointer, 0));
    }
    return Fail("cannot bring " + Name(&piece.GetNode()) + " over its cells");
}

// Predicts where the finger would end if the box were dragged to the target, without sending any
// input. Drop uses the answer to choose between dragging and tapping.
bool LevelBot::DragReaches(PlaceableObject& piece, Vec3 target) {
    const Camera* camera = Camera::Main(engine_.GetScene());
    if (camera == nullptr) return false;
    // Maps a screen point to world x and z, leaving out the height.
    const auto plane = [&](Vec2 s) {
        const Vec3 p = camera->ScreenToWorldPoint(Vec3(s, 0.0f));
        return Vec2(p.x, p.z);
    };
    const Vec2 origin = plane(Vec2(0.0f));
    // The columns are the world shift for one pixel along screen x and along screen y. The inverse
    // turns a world shift into pixels: with aligned axes and 0.01 units a pixel, a shift of 1.5 is
    // 150 pixels. The mapping is taken as linear over the whole screen.
    const glm::mat2 toWorld(plane(Vec2(1.0f, 0.0f)) - origin, plane(Vec2(0.0f, 1.0f)) - origin);
    const Vec3 at = FootprintCentre(piece);
    const Vec2 taken = ScreenOf(at + Vec3(0.0f, 0.5f * piece.area->topHeight, 0.0f));
    const Vec2 finger = taken + glm::inverse(toWorld) * Vec2(target.x - at.x, target.z - at.z);
    // A few pixels to spare for the box's easing towards the finger.
    constexpr float kSpare = 4.0f;
    return finger.x >= kSpare && finger.y >= kSpare &&
           finger.x <= static_cast<float>(engine_.ScreenWidth()) - kSpare &&
           finger.y <= static_cast<float>(engine_.ScreenHeight()) - kSpare;
}

// The way for targets a drag cannot reach: one tap selects the box, a second tap on the target
// places it.
bool LevelBot::PlaceByTaps(PlaceableObject& piece, Vec3 target) {
    HolderController* holder = Holder();
    Vec2 pointer(0.0f);
    if (!Grab(piece, pointer)) return false;
    // Releasing at the press point turns Grab's press into a tap; the box must still be selected
    // two frames later.
    engine_.GetInput().Queue(PointerAction::Release(pointer, 0));
    if (!Run(2)) return false;
    if (holder->_selected.Get() != &piece)
        return Fail("a tap on " + Name(&piece.GetNode()) + " does not select it");
    // A screen point whose ray first meets the scene within the target's cell, its middle
    // first: the box lands with its cells centred over that point, so anywhere inside the cell
    // does, as where a box in front hides the cell's near part a player taps its far part.
    const Camera* camera = Camera::Main(engine_.GetScene());
    if (camera == nullptr) return Fail("no main camera to tap through");
    constexpr float kInside = 0.45f;
    // Zero comes first in both directions, so the middle is tried before the points around it, 25
    // in all.
    static constexpr float kOffsets[] = {0.0f, 0.2f, -0.2f, 0.4f, -0.4f};
    std::optional<Vec2> at;
    for (float dz : kOffsets)
        for (float dx : kOffsets) {
            // This break only leaves the inner loop; the remaining outer rounds stop here at once,
            // so the first point found is kept.
            if (at) break;
            const Vec2 screen = ScreenOf(target + Vec3(dx, 0.0f, dz));
            const Ray ray = camera->ScreenPointToRay(screen);
            const std::optional<RaycastHit> hit =
                engine_.GetPhysics().RayCast(ray.origin, ray.direction, holder->snapTarget);
            // The ray must land close to the target in both x and z, and no widget may lie at that
            // screen point, because it would take the tap instead.
            if (hit && std::abs(hit->point.x - target.x) < kInside &&
                std::abs(hit->point.z - target.z) < kInside &&
                Canvas::RaycastWidget(engine_.GetScene(), screen) == nullptr)
                at = screen;
        }
    if (!at)
        return Fail("no tap on the screen reaches (" + std::to_string(target.x) + ", " +
                    std::to_string(target.z) + ") for " + Name(&piece.GetNode()));
    ++tally_.tapDrops;
    return Tap(*at);
}

// The listener runs before the release is queued, so it sees the game with the box still held.
bool LevelBot::Release(Vec2 pointer) {
    if (releaseListener_) releaseListener_();
    engine_.GetInput().Queue(PointerAction::Release(pointer, 0));
    return Run(1);
}

// Plays one placement and checks it against what was expected. It reads the board, finds the live
// box and cells, records the state, moves the box by drag or taps, and judges the outcome from the
// undo steps and the move count. `p` must use the stack and surface numbers of the board as it
// stands now. Any mismatch is recorded as a failure.
bool LevelBot::Drop(const Placement& p, Outcome expected) {
    if (Failed()) return false;
    std::optional<Board> board = ReadBoard();
    if (!board) return false;
    // Fits rather than Allows, since a drop that is meant to be too high must get through.
    if (!board->Fits(p)) return Fail(Describe(p, *board) + " does not fit");
    HolderController* holder = Holder();
    const StackState& stack = board->stacks[static_cast<size_t>(p.stack)];
    const Surface& surface = board->surfaces[static_cast<size_t>(p.surface)];
    Node* boxNode = stack.slot ? stack.slot->currentObject.Get() : nullptr;
    PlaceableObject* piece =
        boxNode != nullptr ? boxNode->GetComponent<PlaceableObject>() : nullptr;
    const GridArea* grid = surface.grid.Get();
    if (piece == nullptr || grid == nullptr)
        return Fail("no box or grid for " + Describe(p, *board));

    // The planned cells, and the point over their centre.
    std::vector<const GridTile*> cells;
    Vec3 target(0.0f);
    for (int y = p.y; y < p.y + stack.shape.sizeY; ++y)
        for (int x = p.x; x < p.x + stack.shape.sizeX; ++x) {
            const GridTile* cell =
                grid->GetTiles()[static_cast<size_t>(x + y * surface.sizeX)].Get();
            if (cell == nullptr) return Fail(Describe(p, *board) + ": a cell has no tile");
            cells.push_back(cell);
            target += cell->GetNode().Position();
        }
    // The mean of the cell positions: cells at x = 1 and x = 2 give a target at 1.5.
    target /= static_cast<float>(cells.size());

    // The snapshot and both counters must be read before any input, as everything below is
    // measured against them.
    auto before = std::make_shared<Snapshot>(Take(*piece));
    const int moves = holder->moveCount;
    const size_t steps = holder->steps.size();
    if (DragReaches(*piece, target)) {
        Vec2 pointer(0.0f);
        if (!Grab(*piece, pointer) || !Aim(*piece, target, pointer)) return false;
        if (!Release(pointer)) return false;
    } else if (!PlaceByTaps(*piece, target)) {
        return false;
    }

    // (A placement that spends the last move with boxes left fails the level, which empties the
    // placed boxes' list at once; its undo step stays.)
    const bool placed = holder->steps.size() == steps + 1;
    // A new undo step means placed. Without one, a spent move means the box was too high, and an
    // unchanged count means it found no place. From 5 moves, a struck drop leaves 4 and one with
    // no place leaves 5.
    const Outcome outcome = placed                           ? Outcome::Placed
                            : holder->moveCount == moves - 1 ? Outcome::TooHigh
                                                             : Outcome::NoPlace;
    // Indexed by the outcome's value, so the order must follow the Outcome enum.
    static const char* kNames[] = {"placed", "struck back as too high", "sent back (no place)"};
    if (outcome != expected) {
        // What the rays met, to tell the game's judgement from the plan's.
        std::string met;
        for (const AreaData& a : holder->areaDatas)
            met += " " + Name(a.gridArea ? &a.gridArea->GetNode() : nullptr) + " x" +
                   std::to_string(a.tileCount);
        return Fail(Describe(p, *board) + " was " + kNames[static_cast<int>(outcome)] +
                    ", expected " + kNames[static_cast<int>(expected)] + " (rays met:" + met + ")");
    }
    // The outcome rests on the undo step first, so the move count is checked separately: a placed
    // box must cost exactly one move.
    if (holder->moveCount != (outcome == Outcome::NoPlace ? moves : moves - 1))
        return Fail("moves went from " + std::to_string(moves) + " to " +
                    std::to_string(holder->moveCount) + " on a drop that was " +
                    kNames[static_cast<int>(outcome)]);

    switch (outcome) {
        case Outcome::Placed: {
            ++tally_.placements;
            // Stored as soon as the placement is known, so that Undo can find it; only placed
            // drops get an entry.
            beforePlacements_.push_back(before);
            // The landing takes 0.5 s.
            if (!Run(40)) return false;
            // After landing, three things must agree with the plan: the node the box hangs under,
            // the cells marked as taken, and the position in x and z.
            const Node* parent = piece->GetNode().Parent();
            if (parent != &grid->GetNode())
                return Fail(Describe(p, *board) + " hangs under " + Name(parent) + ", not under " +
                            Name(&grid->GetNode()));
            for (const GridTile* cell : cells)
                if (!cell->hasSnapped)
                    return Fail(Describe(p, *board) + " left its cell " + Name(&cell->GetNode()) +
                                " free");
            const Vec3 at = FootprintCentre(*piece);
            if (std::abs(at.x - target.x) > 1e-3f || std::abs(at.z - target.z) > 1e-3f)
                return Fail(Describe(p, *board) + " landed beside its cells");
            return true;
        }
        case Outcome::TooHigh: {
            ++tally_.tooHigh;
            // The lid strikes it and it goes back to its stack, pickable again.
            Node* slot = stack.slot ? &stack.slot->GetNode() : nullptr;
            // Kept outside the condition so that each test compares with the position of the test
            // before.
            Vec3 last = piece->GetNode().Position();
            return RunUntil(
                       [&] {
                           const Vec3 now = piece->GetNode().Position();
                           const bool still = now == last;
                           last = now;
                           // Stillness alone would also hold at a pause on the way, so the box
                           // must also be under its slot, at its origin, pickable and no longer
                           // held.
                           return still && piece->GetNode().Parent() == slot &&
                                  Contains(holder->BlockTiles(), piece) && !holder->_selected &&
                                  glm::length(piece->GetNode().LocalPosition()) < 1e-3f;
                       },
                       10.0f, "the struck box to be back in its stack") &&
                   WaitUntilStill(holder->objectController.Get());
        }
        case Outcome::NoPlace:
            // The frames give the box time to travel back; no tally is kept for this outcome.
            return Run(40);
    }
    return true;
}

// Asks for ten tests in a row with exactly the same position, so a brief stop does not count. A
// missing component counts as still.
bool LevelBot::WaitUntilStill(const Component* component) {
    if (component == nullptr) return true;
    const Node& node = component->GetNode();
    Vec3 last = node.Position();
    int still = 0;
    return RunUntil(
        [&] {
            const Vec3 now = node.Position();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 10;
        },
        5.0f, PathExcerpt(node.Path()) + " to stand still");
}

// Records the state that Compare reads. It is called before a drop and again after its undo, so
// both must collect from the same places.
LevelBot::Snapshot LevelBot::Take(const PlaceableObject& piece) {
    Snapshot s;
    HolderController* holder = Holder();
    // The cells of the container's floors, of the placed boxes, of the boxes the stacks show
    // and of the box itself (a refill pushed aside by an undo is on its way out: not counted).
    std::vector<const GridArea*> grids;
    if (const ObjectController* container = holder->objectController.Get())
        for (const LayerData& layer : container->layerDatas) grids.push_back(layer.gridArea.Get());
    for (const Ref<PlaceableObject>& p : holder->myObjects)
        grids.push_back(p ? p->area.Get() : nullptr);
    if (const SliderController* conveyor = holder->sliderController.Get())
        for (const SliderData& entry : conveyor->sliderData)
            if (const Node* shown =
                    entry.sliderObject ? entry.sliderObject->currentObject.Get() : nullptr)
                if (const PlaceableObject* p = shown->GetComponent<PlaceableObject>())
                    grids.push_back(p->area.Get());
    grids.push_back(piece.area.Get());
    // A box shown by its stack is usually also `piece`, so its grid appears twice; removing
    // duplicates records each cell once. The order follows memory addresses, which is why Compare
    // finds cells by id and not by index. Null entries are skipped below.
    std::sort(grids.begin(), grids.end());
    grids.erase(std::unique(grids.begin(), grids.end()), grids.end());
    for (const GridArea* grid : grids)
        if (grid != nullptr)
            for (const Ref<GridTile>& ref : grid->GetTiles())
                if (GridTile* cell = ref.Get()) {
                    const Collider* collider = cell->GetCollider();
                    // A cell without a collider is recorded the same way as one whose collider is
                    // off.
                    s.cells.push_back({ref, cell->GetNode().Path(),
                                       static_cast<bool>(cell->hasSnapped),
                                       collider != nullptr && collider->Enabled()});
                }
    for (const Ref<PlaceableObject>& p : holder->myObjects) s.placed.push_back(p.Id());
    s.steps = holder->steps.size();
    if (const SliderController* conveyor = holder->sliderController.Get())
        for (const SliderData& entry : conveyor->sliderData) {
            // Counts and shown boxes are both listed in conveyor order, so a swap between two
            // stacks shows up as a difference.
            s.counts.push_back(entry.count);
            s.shown.push_back(entry.sliderObject ? entry.sliderObject->currentObject.Id()
                                                 : ObjectId{});
        }
    for (const Ref<PlaceableObject>& p : holder->BlockTiles()) s.pickable.push_back(p.Id());
    // Which boxes can be taken matters, not the order they are listed in.
    std::sort(s.pickable.begin(), s.pickable.end());
    s.piece = piece.Id();
    const Node& node = piece.GetNode();
    s.parent = node.Parent() != nullptr ? node.Parent()->Id() : ObjectId{};
    // Where it stands in its stack: the conveyor itself may be moving.
    s.position = node.LocalPosition();
    s.rotation = node.LocalRotation();
    return s;
}

// Returns the first difference in words, or an empty string when the states match. Cells found
// only in `after` are not reported.
std::string LevelBot::Compare(const Snapshot& before, const Snapshot& after) {
    // Keyed by id, as the two snapshots may list their cells in a different order.
    std::map<ObjectId, const Snapshot::Cell*> now;
    for (const Snapshot::Cell& c : after.cells) now[c.tile.Id()] = &c;
    for (const Snapshot::Cell& c : before.cells) {
        const auto it = now.find(c.tile.Id());
        if (it == now.end()) return "cell " + PathExcerpt(c.path) + " is gone";
        if (it->second->taken != c.taken)
            return "cell " + PathExcerpt(c.path) +
                   (c.taken ? " was taken and is free" : " was free and is taken");
        if (it->second->collider != c.collider)
            return "cell " + PathExcerpt(c.path) + "'s collider was " +
                   (c.collider ? "on" : "off") + " and is " + (c.collider ? "off" : "on");
    }
    if (after.placed != before.placed) return "the placed boxes differ";
    if (after.steps != before.steps) return "the undo steps differ";
    if (after.counts != before.counts) return "the stacks' counts differ";
    if (after.shown != before.shown) return "the stacks show other boxes";
    if (after.pickable != before.pickable) return "other boxes can be taken";
    if (after.parent != before.parent) return "the box hangs under another node";
    if (glm::length(after.position - before.position) > 1e-3f)
        return "the box is not back where it stood (" + std::to_string(before.position.x) + ", " +
               std::to_string(before.position.y) + ", " + std::to_string(before.position.z) +
               " then " + std::to_string(after.position.x) + ", " +
               std::to_string(after.position.y) + ", " + std::to_string(after.position.z) + ")";
    // A quaternion and its negative describe the same turn, so a dot product near 1 or near -1
    // both count as equal.
    if (std::abs(std::abs(glm::dot(after.rotation, before.rotation)) - 1.0f) > 1e-4f)
        return "the box is not turned as it was";
    return {};
}

// Takes back the latest placement with the HUD's back button, then demands that the recorded state
// has returned. It needs a stored snapshot, so it cannot undo more placements than this bot has
// played.
bool LevelBot::Undo() {
    if (Failed()) return false;
    if (beforePlacements_.empty()) return Fail("undo with no placement played");
    UIManager* hud = UIManager::instance.Get();
    Button* back = hud != nullptr ? hud->backButton.Get() : nullptr;
    if (back == nullptr) return Fail("the HUD has no back button");
    // The button may be unusable for a while, and a tap sent then would be lost.
    if (!RunUntil([back] { return back->interactable; }, 5.0f, "the back button to be usable"))
        return false;
    const std::shared_ptr<Snapshot> before = beforePlacements_.back();
    beforePlacements_.pop_back();
    HolderController* holder = Holder();
    if (!PressWidget(back->GetNode().Path())) return false;
    // The step count must be back at its value from before the placement; this shows that the tap
    // reached the button and removed one step.
    if (holder->steps.size() != before->steps) return Fail("the back button undid nothing");
    ++tally_.undos;
    // The box jumps back (0.5 s) and turns upright (0.25 s after 0.25 s).
    if (!Run(36)) return false;
    // The box is looked up again by id, as the snapshot holds no pointer to it.
    PlaceableObject* piece = nullptr;
    for (PlaceableObject* p : engine_.GetScene().FindComponents<PlaceableObject>())
        if (p->Id() == before->piece) piece = p;
    if (piece == nullptr) return Fail("the undone box is gone");
    if (std::string differs = Compare(*before, Take(*piece)); !differs.empty())
        return Fail("the undo did not bring back the state before the placement: " + differs);
    return true;
}

// Drops a stack's box over a free point and works out which Placement the game made of it. An
// empty result has two meanings: the box was not placed, or something failed. Failed() tells them
// apart.
std::optional<Placement> LevelBot::DropOver(int stack, Vec3 target) {
    if (Failed()) return std::nullopt;
    std::optional<Board> board = ReadBoard();
    if (!board) return std::nullopt;
    if (stack < 0 || stack >= static_cast<int>(board->stacks.size())) {
        Fail("no stack " + std::to_string(stack));
        return std::nullopt;
    }
    const StackState& shown = board->stacks[static_cast<size_t>(stack)];
    Node* boxNode = shown.slot ? shown.slot->currentObject.Get() : nullptr;
    PlaceableObject* piece =
        boxNode != nullptr ? boxNode->GetComponent<PlaceableObject>() : nullptr;
    if (piece == nullptr) {
        Fail("stack " + std::to_string(stack) + " shows no box");
        return std::nullopt;
    }
    HolderController* holder = Holder();
    auto before = std::make_shared<Snapshot>(Take(*piece));
    const size_t steps = holder->steps.size();
    Vec2 pointer(0.0f);
    // There is no fallback to taps here, so a target that a drag cannot reach ends as a failure in
    // Aim.
    if (!Grab(*piece, pointer) || !Aim(*piece, target, pointer) || !Release(pointer))
        return std::nullopt;
    // Read straight after the release, as the undo step is already there while the box is still
    // landing.
    const bool placed = holder->steps.size() == steps + 1;
    // The landing (or the way back to the stack) takes 0.5 s.
    if (!Run(40) || !placed) return std::nullopt;
    ++tally_.placements;
    beforePlacements_.push_back(before);

    // Which planned placement it is: the surface of the grid it hangs under, and the corner
    // whose cells' centre it covers.
    const Node* parent = piece->GetNode().Parent();
    const Vec3 at = FootprintCentre(*piece);
    // The board was read before the drop, so the surface numbers are those the placement was made
    // against, and the new box's own top is not among them.
    for (size_t s = 0; s < board->surfaces.size(); ++s) {
        const Surface& surface = board->surfaces[s];
        const GridArea* grid = surface.grid.Get();
        if (grid == nullptr || &grid->GetNode() != parent) continue;
        for (int y = 0; y + shown.shape.sizeY <= surface.sizeY; ++y)
            for (int x = 0; x + shown.shape.sizeX <= surface.sizeX; ++x) {
                // Each possible corner is tested by the centre of the cells it would cover. For a
                // 2x1 box, cells at x = 3 and x = 4 give 3.5, which matches a box standing at 3.5.
                Vec3 centre(0.0f);
                for (int cy = y; cy < y + shown.shape.sizeY; ++cy)
                    for (int cx = x; cx < x + shown.shape.sizeX; ++cx)
                        if (const GridTile* cell =
                                grid->GetTiles()[static_cast<size_t>(cx + cy * surface.sizeX)]
                                    .Get())
                            centre += cell->GetNode().Position();
                centre /= static_cast<float>(shown.shape.sizeX * shown.shape.sizeY);
                if (std::abs(centre.x - at.x) < 1e-3f && std::abs(centre.z - at.z) < 1e-3f)
                    return Placement{stack, static_cast<int>(s), x, y};
            }
    }
    Fail(Name(&piece->GetNode()) + " was placed under " + Name(parent) +
         " on no cells the board knows");
    return std::nullopt;
}

// Places boxes until the conveyor is empty or `enough` says to stop. The plan is made anew from
// the live scene for each box and only its first step is played, so a plan never runs ahead of the
// game. `enough` may be empty, and it is asked only after a drop.
bool LevelBot::PassLayer(const std::function<bool()>& enough) {
    if (Failed()) return false;
    for (;;) {
        std::optional<Board> board = ReadBoard();
        if (!board) return false;
        if (board->BoxesLeft() == 0) return true;
        const std::optional<std::vector<Placement>> plan = planner_.Solve(*board);
        // The message separates a search that hit its limit from one that showed there is no
        // solution.
        if (!plan)
            return Fail(planner_.GaveUp()
                            ? "the search gave up after " +
                                  std::to_string(planner_.BoardsVisited()) + " boards"
                            : "no sequence puts every box within the limit (" +
                                  std::to_string(board->BoxesLeft()) + " boxes left)");
        if (!Drop(plan->front(), Outcome::Placed)) return false;
        if (enough && enough()) return true;
    }
}

// Spends moves without emptying the conveyor until the level is over. Undo does not give moves
// back, so each round costs moves while the board returns to where it was. It prefers a drop that
// is struck back as too high, and otherwise places a box and undoes it.
bool LevelBot::FailLayer() {
    if (Failed()) return false;
    HolderController* holder = Holder();
    for (;;) {
        std::optional<Board> board = ReadBoard();
        if (!board) return false;
        if (holder->LevelOver()) return true;
        // With a single box left, placing it would empty the conveyor, so the run could no longer
        // fail.
        if (board->BoxesLeft() < 2) return Fail("a failing run needs two boxes on the conveyor");
        // A placement that keeps a box on the conveyor.
        std::optional<std::vector<Placement>> tooHigh;
        if (holder->moveCount >= 3) tooHigh = PackingPlanner::TooHigh(*board, 3);
        // At least one move must remain after the whole sequence: three placements with 3 moves
        // left are dropped (3 + 1 > 3), with 4 they are played.
        if (tooHigh && static_cast<int>(tooHigh->size()) + 1 > holder->moveCount) tooHigh.reset();
        if (tooHigh) {
            // Build up what the too-high drop needs, strike, and take the build-up back.
            for (size_t i = 0; i + 1 < tooHigh->size(); ++i)
                if (!Drop((*tooHigh)[i], Outcome::Placed)) return false;
            if (!Drop(tooHigh->back(), Outcome::TooHigh)) return false;
            // One undo for each box of the build-up; the struck box left no undo step. Once the
            // level is over there is nothing to take back.
            for (size_t i = 0; i + 1 < tooHigh->size(); ++i)
                if (!holder->LevelOver() && !Undo()) return false;
            continue;
        }
        std::optional<Placement> any;
        for (const Placement& p : board->Fitting())
            if (board->Allows(p)) {
                any = p;
                break;
            }
        if (!any) return Fail("no box can be placed");
        if (!Drop(*any, Outcome::Placed)) return false;
        // This drop may have spent the last move, so the end is checked before the undo.
        if (holder->LevelOver()) return true;
        if (!Undo()) return false;
    }
}

// Waits for the pig, taps it until it is no longer active, then waits for the success screen.
bool LevelBot::TapPigToSuccess() {
    if (Failed()) return false;
    Scene& scene = engine_.GetScene();
    CoinPig* pig = scene.FindComponent<CoinPig>();
    if (pig == nullptr) {
        // The condition also stores the pig once it is found, so the pointer is set when the wait
        // succeeds.
        if (!RunUntil([&] { return (pig = scene.FindComponent<CoinPig>()) != nullptr; }, 10.0f,
                      "the pig to come"))
            return false;
    }
    if (!RunUntil([pig] { return pig->isActive; }, 10.0f, "the pig to open for taps")) return false;
    for (int taps = 0; pig->isActive; ++taps) {
        // Caps the loop, so a pig that stays active ends in a failure rather than an endless run.
        if (taps > 500) return Fail("the pig does not burst");
        // The position is projected anew for each tap, so a pig that moves is still hit.
        if (!Tap(ScreenOf(pig->GetNode().Position()))) return false;
        ++tally_.taps;
        if (!Run(4)) return false;
    }
    UIManager* hud = UIManager::instance.Get();
    Node* screen = hud != nullptr ? hud->successCanvas.Get() : nullptr;
    if (screen == nullptr) return Fail("the HUD has no success screen");
    return RunUntil([screen] { return screen->ActiveInHierarchy(); }, 6.0f, "the success screen");
}

// Follows the coin flight through the lines the game writes to its log. The texts compared below
// must match those lines exactly, or the wait runs out.
bool LevelBot::WaitForCoinFlight() {
    if (Failed()) return false;
    HolderController* holder = Holder();
    const ErrorLog& log = engine_.GetErrorLog();
    // The log grows by a line or two a frame; read only what is new.
    size_t read = 0;
    bool started = false;
    int coins = 0;
    auto readNew = [&] {
        const std::vector<std::string>& lines = log.Lines();
        // The index lives outside the lambda, so each line is counted once over all calls.
        for (; read < lines.size(); ++read) {
            started = started || lines[read] == "Stop";
            coins += lines[read] == "aDDgOLD" ? 1 : 0;
        }
    };
    // The flight starts 1 s after the screen and writes "Stop" once it has the first box.
    if (!RunUntil(
            [&] {
                readNew();
                return started;
            },
            5.0f, "the coin flight to start"))
        return false;
    // Then the boxes fly one by one; it is over once none is left and no coin has been counted
    // for two seconds.
    int quiet = 0;
    // Bounds the wait at 7200 frames.
    for (int frame = 0; frame < 60 * 120; ++frame) {
        if (!Run(1)) return false;
        const int before = coins;
        readNew();
        quiet = coins == before ? quiet + 1 : 0;
        // Both conditions are needed, as coins may still be counted after the last box has left
        // the list.
        if (holder->myObjects.empty() && quiet > 120) return true;
    }
    return Fail("the coin flight does not end");
}

}  // namespace boxpack::bot
