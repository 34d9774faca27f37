#include "placement/HolderController.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "box/Meter.h"
#include "box/ObjectController.h"
#include "finale/CoinPig.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "hud/HapticCues.h"
#include "hud/UIManager.h"
#include "platform/anim/TweenSystem.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Canvas.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"

namespace boxpack {

namespace {

constexpr Vec3 kDown{0.0f, -1.0f, 0.0f};

// Drag: each frame the held piece covers this share (× frame time) of the way to the pointer.
constexpr float kDragEase = 7.0f;
constexpr float kRiseSeconds = 0.5f;
// A drop's two moves: across to the landing point, then down onto it.
constexpr float kAcrossSeconds = 0.25f;
constexpr float kDownSeconds = 0.25f;
constexpr float kDownTooHighSeconds = 0.5f;
constexpr float kGlideBackSeconds = 0.5f;
// The over-height reaction starts closing the lid this long (plus the landing) after the drop.
constexpr float kStrikeDelay = 0.5f;
constexpr float kUndoJumpPower = 2.0f;
constexpr int kUndoJumps = 1;
constexpr float kUndoJumpSeconds = 0.5f;
constexpr float kUndoTurnSeconds = 0.25f;
constexpr float kUndoTurnDelay = 0.25f;
// A press on a box let go within kTapSeconds (or, on a slow screen, kTapFrames frames) that
// moved no farther than this share of the screen's shorter side is a tap: the box stays lifted,
// selected, until a tap on the container places it. A longer press let go where it began is a
// drop there, as before.
constexpr float kTapSlopShare = 0.03f;
constexpr double kTapSeconds = 0.5;
constexpr uint64_t kTapFrames = 6;
// A held box is drawn lifted along the camera's up, clear of the finger on it: by half its
// footprint and this share of the screen's shorter side more (a fingertip's breadth and more on a
// phone). The lift comes in and goes (once let go) over kLiftSeconds. Drawn only: the box, its
// snap and its preview keep their places.
constexpr float kLiftMarginShare = 0.2f;
constexpr float kLiftSeconds = 0.15f;
// The random part of the move budget: an integer in [2, 6).
constexpr int kExtraMovesMin = 2;
constexpr int kExtraMovesEnd = 6;

// Looked up at each use, also inside tween completions, since the HUD goes away with its scene;
// callers must test for null.
UIManager* Hud() {
    return UIManager::instance.Get();
}

}  // namespace

void HolderController::Reflect(Reflector& r) {
    r.Field("meter", meter);
    r.Field("steps", steps);
    r.Field("pig", pig);
    r.Field("myObjects", myObjects);
    r.Field("objectController", objectController);
    r.Field("sliderController", sliderController);
    r.Field("moveCount", moveCount);
    r.Field("_selected", _selected);
    r.Field("snapTarget", snapTarget);
    r.Field("placeableTarget", placeableTarget);
    r.Field("holdSound", holdSound);
    r.Field("dropSuccessSound", dropSuccessSound);
    r.Field("dropFailSound", dropFailSound);
    r.Field("cameraProjectionType", cameraProjectionType);
    r.Field("placedMaximumHeight", placedMaximumHeight);
    r.Field("holdPosY", holdPosY);
    r.Field("maximumHeight", maximumHeight);
    r.Field("areaDatas", areaDatas);
    r.Field("tempDatas", tempDatas);
    // Data binds these methods by their strings, so the strings must stay as they are even if the
    // C++ names change.
    r.Method("BackButton", [this] { BackButton(); });
    r.Method("Finish", [this] { Finish(); });
}

// Sorts the placed pieces from lowest to highest, because GetAllChildCoin takes them from the
// back. Heights 3, 1, 2 become 1, 2, 3 and are handed out as 3, 2, 1. The sort is stable, so of
// two pieces at one height the one later in the list is handed out first.
void HolderController::AllNullParent() {
    _selected = nullptr;
    // Pieces destroyed meanwhile have no height: they go first and are passed over later.
    const auto heightOf = [](const Ref<PlaceableObject>& piece) {
        const PlaceableObject* p = piece.Get();
        return p != nullptr ? p->GetNode().Position().y : -std::numeric_limits<float>::infinity();
    };
    std::stable_sort(myObjects.begin(), myObjects.end(),
                     [&](const Ref<PlaceableObject>& a, const Ref<PlaceableObject>& b) {
                         return heightOf(a) < heightOf(b);
                     });
    for (const Ref<PlaceableObject>& piece : myObjects)
        if (PlaceableObject* p = piece.Get()) p->GetNode().SetParent(nullptr);
}

// Uses the list up: each call removes the last entry, passes over destroyed pieces and returns the
// next live one's node. Null means that none are left, which is how a caller's loop can end. Needs
// AllNullParent to have sorted the list first if the order matters.
Node* HolderController::GetAllChildCoin() {
    while (!myObjects.empty()) {
        PlaceableObject* piece = myObjects.back().Get();
        myObjects.pop_back();
        if (piece == nullptr) continue;
        if (CoinPig* coinPig = pig.Get()) {
            // The pig is told which coins this piece took before the next piece is served from the
            // same list.
            const std::vector<Ref<Node>>& taken = piece->AllCointMakeChild(coinPig->coins);
            coinPig->RemoveCoin(taken);
        }
        return &piece->GetNode();
    }
    return nullptr;
}

// --- set-up and the per-frame steps ---

void HolderController::Awake() {
    // Either lookup may come back empty: Play then does nothing, and GetMousePosition returns the
    // piece's own position, so the drag stands still.
    audioSource_ = GetNode().GetComponent<AudioSource>();
    mainCamera_ = Camera::Main(GetScene());
}

void HolderController::Start() {
    blockTiles_ = {};
    moveCount = 0;
    if (SliderController* conveyor = sliderController.Get()) {
        for (const SliderData& entry : conveyor->sliderData) {
            moveCount += entry.count;
            const SliderObject* stack = entry.sliderObject.Get();
            const Node* current = stack != nullptr ? stack->currentObject.Get() : nullptr;
            if (current == nullptr) continue;
            if (auto* piece = current->GetComponent<PlaceableObject>())
                blockTiles_.push_back(piece);
        }
    }
    moveCount += GetEngine().GetRandom().Range(kExtraMovesMin, kExtraMovesEnd);
    moveBudget_ = moveCount;
    for (const Ref<PlaceableObject>& piece : blockTiles_)
        if (PlaceableObject* p = piece.Get()) p->onClicked = ClickCallback();
    if (ObjectController* container = objectController.Get()) {
        const LayerData layer = container->GetLayerData();
        holdPosY = layer.holdYPos;
        maximumHeight = layer.height;
    }
    if (UIManager* hud = Hud()) {
        hud->UpdateMoveCount(moveCount);
        hud->CheckBackButton(static_cast<int>(steps.size()));
    }
}

void HolderController::Update() {
    DrawLifts();
    PlaceableObject* held = _selected.Get();
    if (held == nullptr) return;
    if (tapSelected_) {
        WaitForPlacingTap(*held);
        return;
    }
    if (MovedBeyondSlop()) dragged_ = true;
    mousePosition_ = GetMousePosition(held) + offset_;
    Node& node = held->GetNode();
    const Vec3 current = node.Position();
    const float t = std::clamp(GetEngine().GetClock().DeltaTime() * kDragEase, 0.0f, 1.0f);
    node.SetPosition(current + (mousePosition_ - current) * t);
}

void HolderController::FixedUpdate() {
    PlaceableObject* held = _selected.Get();
    if (held == nullptr) return;
    const SnapData landing = HasFitGrid(held);
    // The player sees before letting go that this drop would be struck back.
    held->MarkPreviewTooHigh(StruckBack(landing, *held));
}

// The height the stack would reach: a landing at 1.0 with a `topHeight` of 0.5 gives 1.5. Both the
// preview and Drop use it, so they judge the same number. A piece without an area adds nothing.
float HolderController::TopAfterDrop(const SnapData& landing, const PlaceableObject& piece) {
    const GridArea* area = piece.area.Get();
    return landing.targetYPos + (area != nullptr ? area->topHeight : 0.0f);
}

Vec3 HolderController::GetMousePosition(const PlaceableObject* b) const {
    const Vec3 at = b != nullptr ? b->GetNode().Position() : Vec3(0.0f);
    const Camera* camera = mainCamera_.Get();
    if (camera == nullptr) return at;
    const Vec2 pointer = GetEngine().GetInput().PointerPosition();
    if (cameraProjectionType == CameraProjection::Perspective) {
        // A perspective camera needs a depth to turn a pixel into a world point; the distance to
        // the piece is used, so the result follows the piece as it rises.
        const float depth = glm::length(camera->GetNode().Position() - at);
        const Vec3 world = camera->ScreenToWorldPoint(Vec3(pointer.x, pointer.y, depth));
        return Vec3(world.x, at.y, world.z);
    }
    const Vec3 world = camera->ScreenToWorldPoint(Vec3(pointer.x, pointer.y, 0.0f));
    return Vec3(world.x, at.y, world.z);
}

// There is one source for all three sounds, so a new sound cuts off the one still playing.
void HolderController::Play(const AudioClipRef& sound) {
    AudioSource* source = audioSource_.Get();
    if (source == nullptr) return;
    source->Stop();
    source->SetClip(sound);
    source->Play();
}

// --- pointer events ---

void HolderController::BlockClicked(PlaceableObject* tile) {
    if (tile != nullptr && tapSelected_) {
        // A box is pressed while one waits for its tap: the waiting one goes back to its stack.
        // Pressing that same box only cancels; another box is then taken as usual.
        PlaceableObject* waiting = _selected.Get();
        if (waiting != nullptr) SendBack(*waiting);
        tapSelected_ = false;
        if (tile == waiting) return;
    }
    if (tile != nullptr) {
        // Once the level is over there is nothing left to play; a box the lid is about to strike
        // stays where it landed until the lid has dealt with it.
        if (levelOver_) return;
        if (const ObjectController* container = objectController.Get();
            container != nullptr && container->AwaitsLid(tile))
            return;
        // A box taken while the tweens of its earlier drop still run (gliding back, pushed back
        // by the lid, jumping back on undo) would be pulled by them once detached: they finish
        // first, completions included, so the HUD sees that move end before this one starts.
        if (tile != _selected.Get()) GetEngine().GetTweens().Complete(tile->GetNode());
        if (UIManager* hud = Hud()) hud->MoveStart();
    }
    PlaceableObject* held = _selected.Get();
    if (tile == nullptr) {
        if (held == nullptr || tapSelected_) return;  // (a box waiting for its tap stays)
        const Clock& clock = GetEngine().GetClock();
        const bool quick = clock.Time() - pressedTime_ <= kTapSeconds ||
                           clock.FrameCount() - pressedFrame_ <= kTapFrames;
        if (quick && !dragged_ && !MovedBeyondSlop()) {
            // Let go where it was pressed: a tap. The box stays lifted and waits for a tap on
            // the container (or a cancel).
            tapSelected_ = true;
            tapSelectedFrame_ = GetEngine().GetClock().FrameCount();
            held->MarkSelected(true);
            return;
        }
        Drop(*held);
    } else if (held == nullptr) {
        Take(*tile);
    } else {
        PressAgain(*held, *tile);
    }
}

void HolderController::Take(PlaceableObject& tile) {
    TweenSystem& tweens = GetEngine().GetTweens();
    Node& node = tile.GetNode();
    Play(holdSound);
    HapticCues::Pulse(GetEngine(), HapticCues::kPickUpMilliseconds);
    _selected = &tile;
    pressedAt_ = GetEngine().GetInput().PointerPosition();
    pressedTime_ = GetEngine().GetClock().Time();
    pressedFrame_ = GetEngine().GetClock().FrameCount();
    dragged_ = false;
    tapSelected_ = false;
    offset_ = node.Position() - GetMousePosition(&tile);
    tweens.LocalMoveY(node, holdPosY, kRiseSeconds);
    // Detached before the rise first moves, so it rises to the world height holdPosY.
    node.SetParent(nullptr);
    tweens.Rotate(node, kIdentityRotation, kRiseSeconds);
}

void HolderController::PressAgain(PlaceableObject& s, PlaceableObject& tile) {
    // A box pressed again while one is held is carried on as a drag, never taken for a tap.
    dragged_ = true;
    s.FadeDisactive();
    offset_ = Vec3(0.0f);
    if (&tile == &s) {
        GetEngine().GetTweens().LocalMoveY(s.GetNode(), holdPosY, kRiseSeconds);
        return;
    }
    offset_ = tile.GetNode().Position() - GetMousePosition(&tile);
    _selected = &tile;
}

void HolderController::Drop(PlaceableObject& s) {
    TweenSystem& tweens = GetEngine().GetTweens();
    // Boxes placed earlier that are still landing land first (their drop's tweens complete,
    // completions included): read on the way down, their cells would place this box, and judge
    // its height, above where they come to rest, and it would float there. (A copy: the
    // completions run game code.)
    const std::vector<Ref<PlaceableObject>> placedBefore = myObjects;
    for (const Ref<PlaceableObject>& placed : placedBefore)
        if (const PlaceableObject* p = placed.Get(); p != nullptr && p != &s)
            tweens.Complete(p->GetNode());
    SnapData r = HasFitGrid(&s);
    Node& node = s.GetNode();
    Ref<PlaceableObject> piece(&s);
    if (r.hasFitted) {
        const Vec3 at = node.Position();
        const float x = at.x + r.anchorOffset.x;
        const float z = at.z + r.anchorOffset.z;
        const float y = r.targetYPos;
        GridArea* area = s.area.Get();
        const float top = TopAfterDrop(r, s);
        Node* target = r.snappedTransform.Get();
        if (maximumHeight < top) {
            // Too high: the move is spent and the lid strikes the piece back to its stack.
            LoseMoveCount();
            if (ObjectController* container = objectController.Get())
                container->StartRoutine(
                    container->DelayCloseOpen(piece, kStrikeDelay, s.tempParent));
            if (target != nullptr) node.SetParent(target);
            tweens.Move(node, Vec3(x, at.y, z), kAcrossSeconds);
            tweens.Move(node, Vec3(x, y, z), kDownTooHighSeconds)
                .SetDelay(kAcrossSeconds)
                .OnComplete([piece] {
                    if (UIManager* hud = Hud()) hud->MoveEnd();
                    if (PlaceableObject* p = piece.Get())
                        p->GetNode().SetParent(p->tempParent.Get());
                });
            Play(dropFailSound);
            s.SnapFadeObject(r.lastSnapPos, false);
            _selected = nullptr;
        } else {
            if (area != nullptr) area->EnableAllCollider();
            const SliderObject* stack = s.sliderObject.Get();
            GenerateNewStepData(r.snappedTiles, stack != nullptr ? &stack->GetNode() : nullptr, &s);
            myObjects.push_back(&s);
            if (target != nullptr) node.SetParent(target);
            Ref<Node> snapped = r.snappedTransform;
            tweens.Move(node, Vec3(x, at.y, z), kAcrossSeconds);
            tweens.Move(node, Vec3(x, y, z), kDownSeconds)
                .SetDelay(kAcrossSeconds)
                .OnComplete([piece, snapped] {
                    if (UIManager* hud = Hud()) hud->MoveEnd();
                    PlaceableObject* p = piece.Get();
                    if (p != nullptr && snapped) p->GetNode().SetParent(snapped.Get());
                });
            UpdateMaximumHeight(top);
            r.DisableSnappedTiles();
            if (SliderController* conveyor = sliderController.Get()) conveyor->DropItem(&node);
            s.Snapped();
            Play(dropSuccessSound);
            HapticCues::Pulse(GetEngine(), HapticCues::kPlacementMilliseconds);
            LoseMoveCount();
            if (moveCount != 0)
                if (UIManager* hud = Hud()) hud->OpenRandomFeedback();
        }
    } else {
        // Fits nowhere: back to its stack, at no cost.
        Play(dropFailSound);
        SendBack(s);
    }
    if (PlaceableObject* still = _selected.Get()) still->FadeDisactive();
    _selected = nullptr;
    UpdateBlockTiles();
}

Vec3 HolderController::LiftOf(const PlaceableObject& piece) const {
    const Camera* camera = mainCamera_.Get();
    const GridArea* area = piece.area.Get();
    if (camera == nullptr || area == nullptr) return Vec3(0.0f);
    // Along the camera's up: straight up the screen, by half the footprint, then by a finger's
    // breadth of the screen at the box's depth.
    const float half =
        0.5f * area->cellSize * static_cast<float>(std::max(area->sizeX, area->sizeY));
    const Vec3 at = piece.GetNode().Position();
    const Vec3 screen = camera->WorldToScreenPoint(at);
    const float finger =
        kLiftMarginShare *
        static_cast<float>(std::min(GetEngine().ScreenWidth(), GetEngine().ScreenHeight()));
    const Vec3 margin = camera->ScreenToWorldPoint(screen + Vec3(0.0f, finger, 0.0f)) - at;
    return camera->GetNode().Up() * half + margin;
}

void HolderController::DrawLifts() {
    const float step = GetEngine().GetClock().DeltaTime() / kLiftSeconds;
    // Only a box under a finger is lifted clear of it: one waiting for its tap comes down.
    PlaceableObject* held = tapSelected_ ? nullptr : _selected.Get();
    PlaceableObject* lifted = lifted_.Get();
    // A box taken while the last one still comes down puts that one down at once.
    if (held != nullptr && lifted != held) {
        if (lifted != nullptr)
            for (MeshRenderer* r : lifted->OwnMeshes()) r->drawOffset = Vec3(0.0f);
        lifted_ = lifted = held;
        liftShare_ = 0.0f;
    }
    if (lifted == nullptr) return;
    liftShare_ = std::clamp(liftShare_ + (held != nullptr ? step : -step), 0.0f, 1.0f);
    for (MeshRenderer* r : lifted->OwnMeshes()) r->drawOffset = LiftOf(*lifted) * liftShare_;
    if (liftShare_ <= 0.0f) lifted_ = nullptr;
}

bool HolderController::MovedBeyondSlop() const {
    const float slop = kTapSlopShare * static_cast<float>(std::min(GetEngine().ScreenWidth(),
                                                                   GetEngine().ScreenHeight()));
    return glm::length(GetEngine().GetInput().PointerPosition() - pressedAt_) > slop;
}

void HolderController::WaitForPlacingTap(PlaceableObject& held) {
    Engine& engine = GetEngine();
    const Input& input = engine.GetInput();
    // The tap that selected the box may have pressed in this very frame.
    if (!input.ButtonPressed() || engine.GetClock().FrameCount() == tapSelectedFrame_) return;
    // Presses on a pickable box reach BlockClicked; what is left here pressed elsewhere.
    tapSelected_ = false;
    const Vec2 at = input.PointerPosition();
    const Camera* camera = mainCamera_.Get();
    std::optional<RaycastHit> hit;
    if (camera != nullptr && Canvas::RaycastWidget(GetScene(), at) == nullptr) {
        const Ray ray = camera->ScreenPointToRay(at);
        hit = engine.GetPhysics().RayCast(ray.origin, ray.direction, snapTarget);
    }
    if (!hit) {
        SendBack(held);  // off the container: cancelled
        return;
    }
    PlaceByTap(held, *hit);
}

void HolderController::PlaceByTap(PlaceableObject& s, const RaycastHit& hit) {
    Node& node = s.GetNode();
    // Upright at the carrying height, as a dragged box is by the time it is let go.
    GetEngine().GetTweens().Complete(node);
    const Vec3 hover = node.Position();
    Vec3 centre(0.0f);
    int cells = 0;
    if (const GridArea* area = s.area.Get())
        for (const Ref<GridTile>& cell : area->GetTiles())
            if (const GridTile* c = cell.Get()) {
                centre += c->GetNode().Position();
                ++cells;
            }
    if (cells > 0)
        centre /= static_cast<float>(cells);
    else
        centre = hover;
    // The box's cells centred over the tapped point, then the drop of a drag let go there.
    node.SetPosition(hover + Vec3(hit.point.x - centre.x, 0.0f, hit.point.z - centre.z));
    s.MarkSelected(false);
    Drop(s);
    // The drop's moves take their start when they first run, so the box flies over from where
    // it waited instead of jumping.
    node.SetPosition(hover);
}

void HolderController::SendBack(PlaceableObject& s) {
    TweenSystem& tweens = GetEngine().GetTweens();
    Node& node = s.GetNode();
    s.MarkSelected(false);
    s.FadeDisactive();
    node.SetParent(s.tempParent.Get());
    tweens.Rotate(node, s.lastRotation, kGlideBackSeconds);
    tweens.LocalMove(node, Vec3(0.0f), kGlideBackSeconds).OnComplete([] {
        if (UIManager* hud = Hud()) hud->MoveEnd();
    });
    if (&s == _selected.Get()) _selected = nullptr;
    tapSelected_ = false;
}

// --- pickable pieces ---

void HolderController::AddBlockTiles(PlaceableObject* placeableObject) {
    if (placeableObject == nullptr) return;
    for (const Ref<PlaceableObject>& listed : blockTiles_)
        if (listed.Get() == placeableObject) return;
    blockTiles_.push_back(placeableObject);
    placeableObject->onClicked = ClickCallback();
}

std::function<void(PlaceableObject*)> HolderController::ClickCallback() {
    Ref<HolderController> self(this);
    return [self](PlaceableObject* tile) {
        if (HolderController* holder = self.Get()) holder->BlockClicked(tile);
    };
}

// Takes the entry and the callback away together, so a piece no longer listed cannot report clicks
// here. An unlisted piece keeps its callback.
void HolderController::RemoveBlockTiles(PlaceableObject* placeableObject) {
    if (placeableObject == nullptr) return;
    auto it =
        std::find_if(blockTiles_.begin(), blockTiles_.end(),
                     [&](const Ref<PlaceableObject>& p) { return p.Get() == placeableObject; });
    if (it == blockTiles_.end()) return;
    blockTiles_.erase(it);
    placeableObject->onClicked = nullptr;
}

void HolderController::UpdateBlockTiles() {
    std::erase_if(blockTiles_, [](const Ref<PlaceableObject>& p) { return !p; });
}

bool HolderController::CheckHeight(float height) const {
    return height <= maximumHeight;
}

// Looks straight down from `origin` through the `placeableTarget` filter; null when the ray hits
// nothing or the node it hits carries no PlaceableObject.
PlaceableObject* HolderController::PlaceableObjectInteraction(const Node& origin) {
    const auto hit = GetEngine().GetPhysics().RayCast(origin.Position(), kDown, placeableTarget);
    if (!hit) return nullptr;
    return hit->node != nullptr ? hit->node->GetComponent<PlaceableObject>() : nullptr;
}

void HolderController::UpdateMaximumHeight(float h) {
    // Keeps the highest top so far: after 1.0 and 2.5, a drop topping out at 2.0 changes neither
    // the mark nor the meter.
    if (h < placedMaximumHeight) return;
    placedMaximumHeight = h;
    if (Meter* m = meter.Get()) m->UpdateHeight(h);
}

// --- moves, undo and level end ---

void HolderController::GenerateNewStepData(const std::vector<Ref<GridTile>>& tiles,
                                           Node* lastParent, PlaceableObject* movedObject) {
    steps.push_back(StepData{tiles, lastParent, movedObject});
    if (UIManager* hud = Hud()) hud->CheckBackButton(static_cast<int>(steps.size()));
}

void HolderController::LoseMoveCount() {
    UIManager* hud = Hud();
    --moveCount;
    if (hud != nullptr) hud->UpdateMoveCount(moveCount);
    if (moveCount <= 0) {
        if (hud != nullptr) hud->DisableBackButton();
        const SliderController* conveyor = sliderController.Get();
        // Out of moves with pieces still waiting is a failure whatever the height. An empty or
        // absent conveyor leaves the verdict to the height reached.
        if (conveyor != nullptr && conveyor->HasObject()) {
            if (!levelOver_) {
                levelOver_ = true;
                // With the list empty, GetAllChildCoin returns null at once, so a failed level has
                // no boxes to send flying.
                myObjects.clear();
                if (hud != nullptr) hud->ShowFailCanvas(0.0f);
            }
        } else {
            JudgeHeight();
        }
    }
    if (hud != nullptr) hud->CheckBackButton(static_cast<int>(steps.size()));
}

void HolderController::Finish() {
    JudgeHeight();
}

void HolderController::JudgeHeight() {
    // The last box placed with the last move empties the conveyor (Finish) and spends the last
    // move: judged twice, a failure would be reported twice and a pass would run its end twice.
    if (levelOver_) return;
    // Set before CheckFinish runs, so a call that comes back here during the check returns at
    // once.
    levelOver_ = true;
    if (ObjectController* container = objectController.Get())
        container->CheckFinish(placedMaximumHeight);
}

void HolderController::BackButton() {
    if (levelOver_ || steps.empty()) return;
    // A copy, so the step does not depend on its entry in `steps`, which is removed at the end.
    const StepData s = steps.back();
    for (const Ref<GridTile>& cell : s.disabledGrids)
        if (GridTile* tile = cell.Get()) tile->IsActive(true);
    PlaceableObject* piece = s.movedObject.Get();
    // A destroyed piece reads as null and would match another destroyed entry; the null test after
    // the search keeps such entries from being erased.
    if (auto it = std::find_if(myObjects.begin(), myObjects.end(),
                               [&](const Ref<PlaceableObject>& p) { return p.Get() == piece; });
        piece != nullptr && it != myObjects.end())
        myObjects.erase(it);
    if (piece != nullptr) {
        TweenSystem& tweens = GetEngine().GetTweens();
        Node& node = piece->GetNode();
        // The drop's own tweens finish first: their completion would otherwise hang the piece
        // under the container again halfway through its jump home.
        tweens.Complete(node);
        node.SetParent(s.LastParent.Get());
        tweens.LocalJump(node, Vec3(0.0f), kUndoJumpPower, kUndoJumps, kUndoJumpSeconds);
        tweens.LocalRotate(node, Vec3(0.0f), kUndoTurnSeconds).SetDelay(kUndoTurnDelay);
        // Back on the conveyor, its footprint must not catch the rays of a piece dropped over it.
        if (GridArea* area = piece->area.Get()) area->DisableAllCollider();
        // The refund is left to the stack; this method does not change `moveCount` itself.
        if (SliderObject* stack = piece->sliderObject.Get()) stack->RefundMoveCount(&node);
    }
    // Removed even if the piece is gone, so the next undo reaches the step before it. When the
    // last step goes, the count of 0 passed below turns the button off.
    steps.pop_back();
    if (UIManager* hud = Hud()) hud->CheckBackButton(static_cast<int>(steps.size()));
}

}  // namespace boxpack
