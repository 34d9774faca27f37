/*
 * Runs the play HUD's labels, undo button, end screens, popups and the coin flight that fills the
 * stars. Either ending starts SetActiveDelayer, which swaps the screens, empties the stars and
 * starts MoveObjectList. That routine takes boxes one at a time from the HolderController and
 * calls FillStar for each coin; FillStar picks the star, and FillDelay counts the coin and later
 * draws its share. starIndex and tempFilledAmount carry the count, and StarsEarned reads it. Nodes
 * can be destroyed while tweens and waits run, so callbacks hold a Ref and look it up again.
 */
#include "hud/UIManager.h"

#include <algorithm>
#include <memory>

#include "flow/CustomEventManager.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
#include "hud/HapticCues.h"
#include "hud/ReducedMotionToggle.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/anim/TweenSystem.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Numbers.h"
#include "platform/core/Scene.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace boxpack {

namespace {

constexpr const char* kHolderTag = "HolderController";
// An index, not a count: the stars are 0, 1 and 2, and the number earned goes up to kLastStar + 1.
constexpr int kLastStar = 2;

// Counter labels pulse on a change: to a scale and back, each way in this time.
constexpr float kGoldPulseScale = 1.1f;
constexpr float kGoldPulseSeconds = 0.25f;
// Below 1, so the move counter dips to about 0.83 and comes back, where the gold label swells.
constexpr float kMovesPulseScale = 1.0f / 1.2f;
constexpr float kMovesPulseSeconds = 0.3f;
// A highlighted widget grows to this scale and back; a star filled by a coin, in this time.
constexpr float kHighlightScale = 1.2f;
constexpr float kStarHighlightSeconds = 0.2f;
// An end screen: the play HUD shrinks away while the screen grows in.
constexpr float kScreenSwapSeconds = 0.2f;
// A praise popup grows in, tilts one way and the other (degrees), settles and shrinks away.
constexpr float kPopupGrowSeconds = 0.25f;
constexpr float kPopupTilt = 20.0f;
// The popup's tweens are all started together, so each delay counts from its opening: the first
// tilt runs from 0.25 to 0.5 s, the second from 0.5 to 1, the settling from 1 to 1.25 and the
// shrinking from 1.25 to 1.5. Each starts where the one before ends; lengthen one and the later
// delays must move too.
constexpr float kPopupFirstTiltDelay = 0.25f;
constexpr float kPopupFirstTiltSeconds = 0.25f;
constexpr float kPopupSecondTiltDelay = 0.5f;
constexpr float kPopupSecondTiltSeconds = 0.5f;
constexpr float kPopupSettleDelay = 1.0f;
constexpr float kPopupSettleSeconds = 0.25f;
constexpr float kPopupShrinkDelay = 1.25f;
constexpr float kPopupShrinkSeconds = 0.25f;
// The okay or cross mark grows in, its ring fills, and it shrinks away after a while.
constexpr float kMarkGrowSeconds = 0.25f;
// The ring fills from 0.25 to 1.25 s. The mark grows for 0.25 s, stands for 0.75 and shrinks for
// 0.25, so it is gone at 1.25 s as well.
constexpr float kMarkFillDelay = 0.25f;
constexpr float kMarkFillSeconds = 1.0f;
constexpr float kMarkShownSeconds = 0.75f;
constexpr float kMarkShrinkSeconds = 0.25f;
// A tap text grows in and shrinks away, each in this time, turned up to this much (degrees).
constexpr float kTapTextSeconds = 0.3f;
constexpr float kTapTextTilt = 20.0f;
// The coin flight: a wait before it starts, each box's flight to the display point with its
// turn (degrees about x), the coins' rise (one after another) and jump into the stars, the
// box shrinking away, and the stars' closing highlight one after another.
constexpr float kFlightStartWait = 1.0f;
constexpr float kBoxFlySeconds = 1.0f;
constexpr float kBoxTurn = -25.0f;
constexpr float kBoxTurnDelay = 0.5f;
constexpr float kBoxTurnSeconds = 0.5f;
// Equal to the flight time, so the coins rise when the box has arrived. The turn, 0.5 s of delay
// and 0.5 s long, ends then too.
constexpr float kBoxArrivalWait = 1.0f;
constexpr float kCoinRise = 2.0f;
constexpr float kCoinRiseSeconds = 0.2f;
constexpr float kCoinStagger = 0.01f;
constexpr float kCoinJumpPower = 1.0f;
constexpr float kCoinJumpSeconds = 0.4f;
constexpr float kCoinShrinkScale = 1.0f / 3.0f;
constexpr float kCoinShrinkSeconds = 0.1f;
constexpr float kBoxShrinkSeconds = 0.25f;
constexpr float kStarsWait = 0.5f;
constexpr float kStarsHighlightSeconds = 1.0f;
constexpr float kStarsHighlightStagger = 0.4f;

// The tweens of the engine a node belongs to. Tween callbacks reach the engine and the scene
// through the handle of the node they animate, never through references taken when the tween was
// made: a callback that finds its node gone does nothing.
TweenSystem& TweensOf(const Node& node) {
    return node.GetScene().GetEngine().GetTweens();
}

// The controller the coin flight works with, found by its tag each time it is needed.
HolderController* FindHolder(const Scene& scene) {
    Node* node = scene.FindWithTag(kHolderTag);
    return node != nullptr ? node->GetComponent<HolderController>() : nullptr;
}

}  // namespace

Ref<UIManager> UIManager::instance;

void UIManager::Reflect(Reflector& r) {
    r.Field("tapTapShow", tapTapShow);
    r.Field("failCanvas", failCanvas, {.required = true});
    r.Field("successCanvas", successCanvas, {.required = true});
    r.Field("currentLevel", currentLevel, {.required = true});
    r.Field("screenLevels", screenLevels);
    r.Field("totalGoldCount", totalGoldCount, {.required = true});
    r.Field("finalGoldCount", finalGoldCount, {.required = true});
    r.Field("moveCountText", moveCountText, {.required = true});
    r.Field("feedbacks", feedbacks);
    r.Field("tapText", tapText);
    r.Field("stars", stars);
    r.Field("moveWorldPos", moveWorldPos, {.required = true});
    r.Field("stackVisual", stackVisual_, {.required = true});
    r.Field("stackingUI", stackingUI_);
    r.Field("cameraZ", cameraZ_);
    r.Field("feedbackOkay", feedbackOkay, {.required = true});
    r.Field("feedbackOkayFill", feedbackOkayFill, {.required = true});
    r.Field("feedbackCross", feedbackCross, {.required = true});
    r.Field("feedbackCrossFill", feedbackCrossFill, {.required = true});
    r.Field("mainGameplay", mainGameplay, {.required = true});
    // Bounded because FillStar uses it as an index into stars.
    r.Field("starIndex", starIndex, {.min = 0, .max = kLastStar});
    r.Field("tempFilledAmount", tempFilledAmount);
    r.Field("backButton", backButton, {.required = true});
    r.Field("backButtonIntractable", backButtonIntractable);
    r.Field("coinSource", coinSource);
    r.Field("screenSource", screenSource);
    r.Field("coinStarSound", coinStarSound);
    r.Field("starFullSound", starFullSound);
    r.Field("successSound", successSound);
    r.Field("failSound", failSound);
    r.Method("DisableBackButton", [this] { DisableBackButton(); });
    r.Method("MoveStart", [this] { MoveStart(); });
    r.Method("MoveEnd", [this] { MoveEnd(); });
    r.Method("OpenRandomFeedback", [this] { OpenRandomFeedback(); });
}

std::string UIManager::Validate() const {
    if (stars.size() < 3)
        return "'stars' needs three star images, got " + std::to_string(stars.size());
    for (size_t i = 0; i < stars.size(); ++i)
        if (!stars[i]) return "'stars': item " + std::to_string(i) + " is not set";
    if (feedbacks.empty()) return "'feedbacks' needs at least one praise popup";
    // OpenRandomFeedback draws an index from this list, so an unset item would be a draw that
    // shows nothing.
    for (size_t i = 0; i < feedbacks.size(); ++i)
        if (!feedbacks[i]) return "'feedbacks': item " + std::to_string(i) + " is not set";
    return {};
}

std::string UIManager::CheckScene(const Scene& scene) {
    const UIManager* hud = scene.FindComponent<UIManager>();
    // A scene without a HUD has no coin flight and passes. The search is the one the flight itself
    // uses, and the message below tells a missing tag from a tagged node without the controller.
    if (hud == nullptr || FindHolder(scene) != nullptr) return {};
    const Node* tagged = scene.FindWithTag(kHolderTag);
    return "node " + QuotedPath(hud->GetNode().Path()) + ": UIManager: " +
           (tagged == nullptr
                ? std::string("the scene has no active node tagged \"") + kHolderTag +
                      "\" (the coin flight finds the HolderController there)"
                : "the first active node tagged \"" + std::string(kHolderTag) + "\", " +
                      QuotedPath(tagged->Path()) + ", has no HolderController");
}

void UIManager::Awake() {
    KeepSingleInstance(instance);
}

void UIManager::Start() {
    // The first star is the target until FillStar picks one, so the coin target has a place from
    // the start.
    if (!stars.empty() && stars[0]) stackingUI_ = &stars[0]->GetNode();
    PlaceCoinTarget();
}

// --- labels ---

void UIManager::UpdateLevel(int _level) {
    UpdateLevelLabel("LEVEL " + std::to_string(_level));
}

void UIManager::UpdateLevelLabel(const std::string& text) {
    if (Text* label = currentLevel.Get()) label->text = text;
    for (const Ref<Text>& other : screenLevels)
        if (Text* label = other.Get()) label->text = text;
}

void UIManager::UpdateTotalGoldCount(int _stackCount) {
    if (Text* label = totalGoldCount.Get()) label->text = std::to_string(_stackCount);
}

void UIManager::UpdateFinalGoldCount(int _stackCount) {
    Text* label = finalGoldCount.Get();
    if (label == nullptr) return;
    label->text = std::to_string(_stackCount);
    PulseLabel(label, kGoldPulseScale, kGoldPulseSeconds);
}

void UIManager::UpdateMoveCount(int newCount) {
    Text* label = moveCountText.Get();
    if (label == nullptr) return;
    label->text = std::to_string(newCount);
    PulseLabel(label, kMovesPulseScale, kMovesPulseSeconds);
}

void UIManager::PulseLabel(Text* label, float to, float time) {
    TweenSystem& tweens = GetEngine().GetTweens();
    Node& node = label->GetNode();
    // A change can come while the last pulse still runs. Stopping it and going back to scale 1
    // keeps the new pulse from starting at a size in between, and keeps the label from staying at
    // one under reduced motion.
    tweens.Kill(node);
    node.SetLocalScale(Vec3(1.0f));
    if (ReducedMotion()) return;
    Ref<Node> target(&node);
    // The way back is made when the way out ends, so a whole pulse takes twice the time: 0.5 s for
    // gold, 0.6 s for moves.
    tweens.Scale(node, to, time).OnComplete([target, time] {
        if (Node* n = target.Get()) TweensOf(*n).Scale(*n, 1.0f, time);
    });
}

bool UIManager::ReducedMotion() {
    return ReducedMotionToggle::Wanted(GetEngine());
}

// The last two digits are tested before the last one, because 11, 12 and 13 take "th" in spite of
// their endings: 112 gives 112th, while 22 gives 22nd and 101 gives 101st. Zero and negative
// numbers come back as bare digits.
std::string UIManager::AddOrdinal(int num) {
    const std::string digits = std::to_string(num);
    if (num <= 0) return digits;
    switch (num % 100) {
        case 11:
        case 12:
        case 13:
            return digits + "th";
        default:
            break;
    }
    switch (num % 10) {
        case 1:
            return digits + "st";
        case 2:
            return digits + "nd";
        case 3:
            return digits + "rd";
        default:
            return digits + "th";
    }
}

// --- the undo-button gate ---

void UIManager::CheckBackButton(int stepCount) {
    // The answer is kept apart from the button's own state, because MoveStart closes the button
    // for a time and MoveEnd needs to know whether it may open again.
    backButtonIntractable = stepCount > 0;
    if (Button* button = backButton.Get()) button->interactable = backButtonIntractable;
}

void UIManager::DisableBackButton() {
    if (Button* button = backButton.Get()) {
        button->interactable = false;
        button->GetNode().SetActive(false);
    }
    // Cleared as well as the button, or the end of a move still running would make the button
    // pressable again.
    backButtonIntractable = false;
}

void UIManager::MoveStart() {
    // Starts and ends are counted, not flagged, because moves can overlap.
    ++startCount_;
    if (Button* button = backButton.Get()) button->interactable = false;
}

void UIManager::MoveEnd() {
    ++endCount_;
    Button* button = backButton.Get();
    // Equal counts mean that no move is running. With two moves overlapping, the first end finds 2
    // against 1 and clears backButtonIntractable; the second finds 2 against 2 and opens the
    // button only if CheckBackButton has set the flag again in between.
    if (startCount_ == endCount_) {
        if (backButtonIntractable && button != nullptr) button->interactable = true;
        return;
    }
    backButtonIntractable = false;
    if (button != nullptr) button->interactable = false;
}

// --- stars and pulses ---

void UIManager::HighLight(Node* t, float time, float delay) {
    if (t == nullptr || t->IsDestroyed()) return;
    TweenSystem& tweens = GetEngine().GetTweens();
    // Coins follow each other by 0.01 s, far less than the 0.2 s a swell takes, so each call
    // replaces the running one instead of adding to it.
    tweens.Kill(*t);
    if (ReducedMotion()) {
        // The tween just stopped may have left the widget part grown.
        t->SetLocalScale(Vec3(1.0f));
        return;
    }
    Ref<Node> target(t);
    tweens.Scale(*t, kHighlightScale, time).SetDelay(delay).OnComplete([target, time] {
        if (Node* n = target.Get()) TweensOf(*n).Scale(*n, 1.0f, time);
    });
}

void UIManager::ResetStars() {
    // Empties the drawn images only; starIndex and tempFilledAmount, which StarsEarned reads, are
    // not touched.
    for (const Ref<Image>& star : stars)
        if (Image* image = star.Get()) image->SetFillAmount(0.0f);
}

// Picks the star for one coin, has its share drawn after `delay` seconds and returns the world
// position the coin flies to. Without a coin target the origin is returned.
Vec3 UIManager::FillStar(float delay) {
    // A full star is left when the next coin comes, not when it fills, so starIndex still points
    // at a star that has just become full. StarsEarned counts on this.
    if (tempFilledAmount >= 1.0f) {
        starIndex = std::min(starIndex + 1, kLastStar);
        tempFilledAmount = 0.0f;
    }
    Image* star = static_cast<size_t>(starIndex) < stars.size() ? stars[starIndex].Get() : nullptr;
    if (star != nullptr) {
        // Set before PlaceCoinTarget runs, which reads it to find the star.
        stackingUI_ = &star->GetNode();
        StartRoutine(FillDelay(star, delay));
    }
    PlaceCoinTarget();
    Node* target = stackVisual_.Get();
    return target != nullptr ? target->Position() : Vec3(0.0f);
}

int UIManager::StarsEarned() const {
    // starIndex is the number of stars before the current one, which counts itself only when full:
    // index 1 with 0.5 filled gives 1 star, index 1 with 1.0 gives 2, and index 2 with 1.0 gives
    // 3.
    return std::clamp(starIndex + (tempFilledAmount >= 1.0f ? 1 : 0), 0, kLastStar + 1);
}

Routine UIManager::FillDelay(Ref<Image> image, float delay) {
    // Counted before the wait and drawn after it, so the count runs ahead of what the stars show.
    tempFilledAmount += kStarFillPerCoin;
    co_await Wait(delay);
    // Comes before the star is looked up, so the coin's gold is added even when the image is gone.
    if (GameManager* game = GameManager::instance.Get()) game->AddLevelGold();
    Image* star = image.Get();
    if (star == nullptr) co_return;
    // Kept so that the full-star sound plays for the one coin that takes the fill to 1, and not
    // for a coin that lands on a star already full.
    const bool wasFull = star->FillAmount() >= 1.0f;
    star->SetFillAmount(star->FillAmount() + kStarFillPerCoin);
    HighLight(star->GetNode().Parent(), kStarHighlightSeconds, 0.0f);
    if (AudioSource* source = coinSource.Get()) source->PlayClip(coinStarSound);
    HapticCues::Coin(GetEngine(), GetEngine().GetClock().Time(), lastCoinCue_);
    if (!wasFull && star->FillAmount() >= 1.0f)
        if (AudioSource* source = screenSource.Get()) source->PlayClip(starFullSound);
}

// Coins move in the world but stars sit on the canvas, so the star's screen position is turned
// into a world position at a depth shifted by cameraZ_. It is worked out again for each coin,
// which follows a change of star or camera.
void UIManager::PlaceCoinTarget() {
    Node* target = stackVisual_.Get();
    Node* star = stackingUI_.Get();
    Camera* camera = Camera::Main(GetScene());
    if (target == nullptr || star == nullptr || camera == nullptr) return;
    // On a screen-space canvas a widget's world position is its position in screen pixels.
    const Vec3 p = star->Position();
    target->SetPosition(camera->ScreenToWorldPoint(Vec3(p.x, p.y, p.z + cameraZ_)));
}

// --- end screens ---

void UIManager::ShowFailCanvas(float time) {
    // The screen comes after `time`, while the event below goes out at once.
    StartRoutine(SetActiveDelayer(failCanvas, time));
    if (CustomEventManager* events = CustomEventManager::instance.Get()) events->LevelFailed();
}

void UIManager::ShowSuccessCanvas(float time) {
    StartRoutine(SetActiveDelayer(successCanvas, time));
    if (CustomEventManager* events = CustomEventManager::instance.Get()) events->LevelComplete();
    // Recorded here and not in SetActiveDelayer, which serves a failed level too, and without
    // waiting for the screen to show.
    if (LevelManager* levels = LevelManager::instance.Get()) levels->RecordPass();
}

// Both endings come through here, so the coin flight runs after a failed level as well. The play
// HUD is switched off only once it has shrunk, or its shrinking would not be seen.
Routine UIManager::SetActiveDelayer(Ref<Node> go, float time) {
    co_await Wait(time);
    TweenSystem& tweens = GetEngine().GetTweens();
    if (Node* group = mainGameplay.Get()) {
        Ref<Node> hidden(group);
        tweens.Scale(*group, 0.0f, kScreenSwapSeconds).OnComplete([hidden] {
            if (Node* n = hidden.Get()) n->SetActive(false);
        });
    }
    // Emptied before the flight fills them again. The flight waits 1 s before its first box, by
    // which time the screen, 0.2 s in growing, stands at full size.
    ResetStars();
    StartRoutine(MoveObjectList());
    if (Node* screen = go.Get()) {
        if (AudioSource* source = screenSource.Get())
            source->PlayClip(screen == successCanvas.Get() ? successSound : failSound);
        screen->SetActive(true);
        // Reduced motion: the screen is there at once, at its full size, as it would be when
        // its growing in ended.
        screen->SetLocalScale(Vec3(ReducedMotion() ? 1.0f : 0.0f));
        if (!ReducedMotion()) tweens.Scale(*screen, 1.0f, kScreenSwapSeconds);
    }
}

// --- feedback and reward effects ---

void UIManager::OpenRandomFeedback() {
    if (feedbacks.empty()) return;
    // Range leaves out its upper bound, so r is a valid index.
    const int r = GetEngine().GetRandom().Range(0, static_cast<int>(feedbacks.size()));
    Node* popup = feedbacks[static_cast<size_t>(r)].Get();
    if (popup == nullptr) return;
    TweenSystem& tweens = GetEngine().GetTweens();
    popup->SetActive(true);
    // An earlier opening of the same popup may still be running, and its last callback would hide
    // the popup in the middle of this one.
    tweens.Kill(*popup);
    // Reduced motion: shown still at once, for as long as the moving one, and gone at once.
    const bool still = ReducedMotion();
    popup->SetLocalScale(Vec3(still ? 1.0f : 0.0f));
    if (still) {
        popup->SetLocalRotation(kIdentityRotation);
    } else {
        tweens.Scale(*popup, 1.0f, kPopupGrowSeconds);
        tweens.LocalRotate(*popup, Vec3(0.0f, 0.0f, kPopupTilt), kPopupFirstTiltSeconds)
            .SetDelay(kPopupFirstTiltDelay);
        tweens.LocalRotate(*popup, Vec3(0.0f, 0.0f, -kPopupTilt), kPopupSecondTiltSeconds)
            .SetDelay(kPopupSecondTiltDelay);
        tweens.LocalRotate(*popup, Vec3(0.0f), kPopupSettleSeconds).SetDelay(kPopupSettleDelay);
    }
    Ref<Node> shown(popup);
    // Under reduced motion the delay is 1.25 + 0.25 = 1.5 s and the shrinking takes no time, so
    // the popup goes at the moment the moving one would.
    tweens.Scale(*popup, 0.0f, still ? 0.0f : kPopupShrinkSeconds)
        .SetDelay(still ? kPopupShrinkDelay + kPopupShrinkSeconds : kPopupShrinkDelay)
        .OnComplete([shown] {
            if (Node* n = shown.Get()) n->SetActive(false);
        });
}

void UIManager::FeedbackMove(bool isOkay) {
    TweenSystem& tweens = GetEngine().GetTweens();
    // Both marks are taken down first, so that an okay and a cross are not up together when one
    // move follows closely on another.
    for (const Ref<Node>& mark : {feedbackOkay, feedbackCross})
        if (Node* node = mark.Get()) {
            tweens.Kill(*node);
            node->SetActive(false);
        }
    Node* mark = (isOkay ? feedbackOkay : feedbackCross).Get();
    Image* fill = (isOkay ? feedbackOkayFill : feedbackCrossFill).Get();
    if (mark == nullptr) return;
    mark->SetActive(true);
    if (fill != nullptr) {
        fill->SetFillAmount(0.0f);
        // The fill value is the tween's own; the ring follows it on every update.
        auto value = std::make_shared<float>(0.0f);
        Ref<Image> ring(fill);
        // These callbacks run after this method has returned, so they share the value through a
        // shared_ptr; a local would be gone by then.
        tweens
            .To([value] { return *value; }, [value](float v) { *value = v; }, 1.0f,
                kMarkFillSeconds)
            .SetDelay(kMarkFillDelay)
            .SetLink(*fill)
            .OnUpdate([value, ring] {
                if (Image* image = ring.Get()) image->SetFillAmount(*value);
            });
    }
    Ref<Node> shown(mark);
    tweens.Scale(*mark, 1.0f, kMarkGrowSeconds).OnComplete([shown] {
        Node* n = shown.Get();
        if (n == nullptr) return;
        TweensOf(*n)
            .Scale(*n, 0.0f, kMarkShrinkSeconds)
            .SetDelay(kMarkShownSeconds)
            .OnComplete([shown] {
                if (Node* m = shown.Get()) m->SetActive(false);
            });
    });
}

void UIManager::GenerateTapText(Vec3 pos) {
    if (!tapText) return;
    // Each call makes its own copy, so quick taps show several texts at once.
    Node* copy = GetScene().Instantiate(tapText, nullptr);
    if (copy == nullptr) return;
    TweenSystem& tweens = GetEngine().GetTweens();
    copy->SetPosition(pos);
    copy->SetActive(true);
    copy->SetLocalScale(Vec3(0.0f));
    Ref<Node> text(copy);
    // The copy ends itself: 0.3 s growing, 0.3 s shrinking, and the inner callback destroys it.
    // Without that, each tap would leave a node in the scene.
    tweens.Scale(*copy, 1.0f, kTapTextSeconds).OnComplete([text] {
        Node* n = text.Get();
        if (n == nullptr) return;
        TweensOf(*n).Scale(*n, 0.0f, kTapTextSeconds).OnComplete([text] {
            if (Node* m = text.Get()) m->GetScene().Destroy(m);
        });
    });
    copy->SetPosition(pos);
    const float angle = GetEngine().GetRandom().Range(-kTapTextTilt, kTapTextTilt);
    copy->SetRotation(QuatFromEuler(Vec3(0.0f, 0.0f, angle)));
}

// The whole flight, one box after another until the controller has no more. A box or a coin can be
// destroyed during any wait, so both are held as Refs and tested again after it.
Routine UIManager::MoveObjectList() {
    Engine& engine = GetEngine();
    TweenSystem& tweens = engine.GetTweens();
    co_await Wait(kFlightStartWait);
    if (HolderController* holder = FindHolder(GetScene())) holder->AllNullParent();
    const auto nextBox = [this]() -> Ref<Node> {
        HolderController* holder = FindHolder(GetScene());
        return holder != nullptr ? Ref<Node>(holder->GetAllChildCoin()) : Ref<Node>();
    };
    Ref<Node> box = nextBox();
    // Required output (see ErrorLog.h): the flight's start, written as "Stop".
    engine.GetErrorLog().Write("Stop");
    // This way out must set flightOver_ as well as the one at the end; otherwise a level that ends
    // without boxes would leave the flight marked as running.
    if (!box) {
        flightOver_ = true;
        co_return;
    }
    box->SetParent(nullptr);

    const auto liveCoins = [](const Node& node) {
        std::vector<Ref<Node>> coins;
        if (const auto* piece = node.GetComponent<PlaceableObject>())
            for (const Ref<Node>& coin : piece->myCoins)
                if (coin) coins.push_back(coin);
        return coins;
    };
    while (box) {
        float accumulatedWait = 0.0f;
        // Coins destroyed since they were gathered (a collecting volume took them) are skipped.
        if (liveCoins(*box).empty()) {
            // Nothing waits on this path, so the loop relies on the controller giving a different
            // box, or none, on the next call.
            box = nextBox();
            continue;
        }
        if (Node* display = moveWorldPos.Get())
            tweens.Move(*box, display->Position(), kBoxFlySeconds);
        tweens.Rotate(*box, Vec3(kBoxTurn, 0.0f, 0.0f), kBoxTurnSeconds).SetDelay(kBoxTurnDelay);
        co_await Wait(kBoxArrivalWait);
        // Destroyed on its way: its coins and its up direction can no longer be read, so the next
        // box takes its turn.
        if (!box) {
            box = nextBox();
            continue;
        }
        // Gathered again, because the list seen before the flight is a second old.
        const std::vector<Ref<Node>> coins = liveCoins(*box);
        // The wait covers the rises and not the jumps: 10 coins give 0.2 + 0.01 × 10 = 0.3 s, and
        // the last of them starts its 0.4 s jump at 0.29 s. The next box therefore sets out while
        // coins are still in the air.
        accumulatedWait += kCoinRiseSeconds + kCoinStagger * static_cast<float>(coins.size());
        const Vec3 up = box->Up();
        for (size_t i = 0; i < coins.size(); ++i) {
            Node& coin = *coins[i];
            const float stagger = kCoinStagger * static_cast<float>(i);
            // A coin jumps when its own rise is over: the coin at index 5 starts to rise at 0.05 s
            // and jumps at 0.25 s.
            const float jumpDelay = kCoinRiseSeconds + stagger;
            // FillStar gets the same delay as the jump, so the star gains this coin's share as the
            // coin jumps.
            const Vec3 target = FillStar(jumpDelay);
            // Taken out of the box, which is shrunk to nothing further down and would otherwise
            // shrink the coin with it.
            coin.SetParent(nullptr);
            tweens.Move(coin, coin.Position() + kCoinRise * up, kCoinRiseSeconds).SetDelay(stagger);
            tweens.Jump(coin, target, kCoinJumpPower, 1, kCoinJumpSeconds)
                .SetEase(Ease::Linear)
                .SetDelay(jumpDelay);
            Ref<Node> shrinking(&coin);
            tweens.Scale(coin, kCoinShrinkScale, kCoinShrinkSeconds)
                .SetDelay(jumpDelay)
                .OnComplete([shrinking] {
                    if (Node* n = shrinking.Get()) n->SetActive(false);
                });
        }
        // Required output (see ErrorLog.h): the wait for this box's coins, in seconds.
        engine.GetErrorLog().Write(NumberText(accumulatedWait));
        co_await Wait(accumulatedWait);
        if (box) tweens.Scale(*box, 0.0f, kBoxShrinkSeconds);
        box = nextBox();
    }
    // Lets the last jumps finish: the last of 10 coins ends its jump at 0.2 + 0.09 + 0.4 = 0.69 s,
    // and this wait ends at 0.3 + 0.5 = 0.8 s.
    co_await Wait(kStarsWait);
    // Set ahead of the closing highlight, which changes no count, so a reader waiting for the
    // flight need not wait for the show.
    flightOver_ = true;
    // Takes in the current star even when it is only part full. The third star starts 0.8 s after
    // the first, while the first is still growing.
    for (int i = 0; i <= starIndex && static_cast<size_t>(i) < stars.size(); ++i)
        if (Image* star = stars[static_cast<size_t>(i)].Get())
            HighLight(star->GetNode().Parent(), kStarsHighlightSeconds,
                      kStarsHighlightStagger * static_cast<float>(i));
}

}  // namespace boxpack
