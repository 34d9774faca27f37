/*
 * Runs the piggy bank the player taps to pieces. Start lowers it and launches StartDelay, which
 * waits, fills the pieces with inactive coins and sets isActive; from then on Update counts
 * presses. The count picks the phase: the whole pig swells, then pieces fall a few per press, then
 * the rest burst and the success canvas is asked for. DropPiece detaches what it drops, so the
 * children of pigBrokenTransform are the pieces still to fall.
 */
#include "finale/CoinPig.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "finale/PigPiece.h"
#include "hud/UIManager.h"
#include "platform/anim/TweenSystem.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/data/SceneReader.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"

namespace boxpack {

namespace {

constexpr float kDropDistance = 8.5f;
constexpr float kDropSeconds = 2.0f;
// Force per unit of distance from the pig's node: a piece 0.5 units away is pushed with 150.
constexpr float kPushPerUnit = 300.0f;
constexpr float kSuccessDelay = 3.5f;
constexpr const char* kCoinTag = "Coin";

// The first child not already destroyed, or null.
Node* FirstPiece(const Node& parent) {
    for (size_t i = 0; i < parent.ChildCount(); ++i)
        if (!parent.Child(i)->IsDestroyed()) return parent.Child(i);
    return nullptr;
}

// Skips destroyed children as FirstPiece does, so the two agree on what is left to drop.
size_t PieceCount(const Node& parent) {
    size_t n = 0;
    for (size_t i = 0; i < parent.ChildCount(); ++i) n += parent.Child(i)->IsDestroyed() ? 0 : 1;
    return n;
}

// What is wrong with a coin template, or empty.
std::string CoinTemplateProblem(const TemplateAsset& coin) {
    const Json& root = coin.Root();
    if (root.value("tag", std::string()) != kCoinTag)
        return QuotedPath(coin.Name()) +
               " is not tagged \"Coin\" (the collecting volumes look for it)";
    // A missing list reads as an empty array and so ends in the Rigidbody message below.
    const Json& components = root.value("components", Json::array());
    bool body = false;
    if (components.is_array())
        for (const Json& c : components)
            body = body || (c.is_object() && c.value("type", std::string()) == "Rigidbody");
    if (!body)
        return QuotedPath(coin.Name()) + " has no Rigidbody on its root (its piece drops it)";
    return {};
}

}  // namespace

// Validate quotes these same field names in its messages, so rename them together. perScale has no
// minimum: a negative value makes the pig shrink with each press.
void CoinPig::Reflect(Reflector& r) {
    r.Field("maximumTapCount", maximumTapCount, {.min = 0});
    r.Field("scaleSpeed", scaleSpeed, {.min = 0});
    r.Field("pigTransform", pigTransform, {.required = true});
    r.Field("pigBrokenTransform", pigBrokenTransform, {.required = true});
    r.Field("coinPrefab", coinPrefab);
    r.Field("perScale", perScale);
    r.Field("perDrop", perDrop, {.min = 0});
    r.Field("initialTap", initialTap, {.min = 0});
    r.Field("tapSound", tapSound);
    r.Field("burstSound", burstSound);
    r.Field("pigWall", pigWall);
    r.Field("coins", coins);
    r.Field("startTimer", startTimer, {.min = 0});
    r.Field("isActive", isActive);
}

// Returns the first problem found, or an empty string. Unset items are caught before
// CoinTemplateProblem dereferences them, and an unset pigBrokenTransform skips the piece checks.
std::string CoinPig::Validate() const {
    if (coinPrefab.empty()) return "'coinPrefab' needs at least one coin template";
    for (size_t i = 0; i < coinPrefab.size(); ++i) {
        if (!coinPrefab[i]) return "'coinPrefab': item " + std::to_string(i) + " is not set";
        if (std::string problem = CoinTemplateProblem(*coinPrefab[i]); !problem.empty())
            return "'coinPrefab': item " + std::to_string(i) + ": " + problem;
    }
    const Node* broken = pigBrokenTransform.Get();
    if (broken != nullptr) {
        if (PieceCount(*broken) == 0)
            return "'pigBrokenTransform' (" + QuotedPath(broken->Path()) + ") has no pieces";
        for (size_t i = 0; i < broken->ChildCount(); ++i)
            if (broken->Child(i)->GetComponent<PigPiece>() == nullptr)
                return "'pigBrokenTransform': piece " + QuotedPath(broken->Child(i)->Path()) +
                       " has no PigPiece";
    }
    return {};
}

void CoinPig::Awake() {
    audioSource_ = GetNode().GetComponent<AudioSource>();
}

void CoinPig::Play(const AudioClipRef& sound) {
    // Without an AudioSource on this node the pig is simply silent.
    if (AudioSource* source = audioSource_.Get()) source->PlayClip(sound);
}

void CoinPig::Start() {
    // The target is absolute, taken from the height at Start: from y = 10 the node goes to 1.5.
    // The tween and the delay run side by side, so with startTimer under 2 StartDelay goes on
    // while the node is still moving.
    GetEngine().GetTweens().MoveY(GetNode(), GetNode().Position().y - kDropDistance, kDropSeconds);
    StartRoutine(StartDelay());
}

Routine CoinPig::StartDelay() {
    co_await Wait(startTimer);
    if (UIManager* hud = UIManager::instance.Get())
        if (Node* hint = hud->tapTapShow.Get()) hint->SetActive(true);
    if (Node* wall = pigWall.Get()) wall->SetParent(nullptr, true);
    // The base that Update adds the swelling to, so it is read before presses count.
    if (Node* pig = pigTransform.Get()) currentScale_ = pig->LocalScale();
    Node* broken = pigBrokenTransform.Get();
    if (broken != nullptr && !coinPrefab.empty()) {
        Random& random = GetEngine().GetRandom();
        const int templates = static_cast<int>(coinPrefab.size());
        for (size_t i = 0; i < broken->ChildCount(); ++i) {
            Node* pieceNode = broken->Child(i);
            PigPiece* piece =
                pieceNode->IsDestroyed() ? nullptr : pieceNode->GetComponent<PigPiece>();
            if (piece == nullptr) continue;
            for (const Vec3& point : piece->GetVertices()) {
                const Template& coinTemplate =
                    coinPrefab[static_cast<size_t>(random.Range(0, templates))];
                const Quat rotation = random.Rotation();
                Node* coin = GetScene().Instantiate(coinTemplate, point, rotation, nullptr);
                if (coin == nullptr) continue;
                // Kept inactive while its piece is attached; the piece gets the body now, and
                // DropPiece later calls its DropAllCoins.
                coin->SetActive(false);
                piece->AddCoin(coin->GetComponent<Rigidbody>());
                coins.emplace_back(coin);
            }
        }
    }
    // Set last, so that this routine opens the taps only once the coins are in place.
    isActive = true;
}

void CoinPig::Update() {
    if (!isActive) return;
    if (GetEngine().GetInput().ButtonPressed()) {
        // The count before this press. With initialTap 3 and maximumTapCount 5, presses 1 to 3
        // only swell the pig, 4 to 8 open and drop pieces, and the 9th (c = 8) bursts it.
        const int c = currentTapCount_;
        Node* broken = pigBrokenTransform.Get();
        if (c >= initialTap + maximumTapCount) {
            currentTapCount_ = maximumTapCount;
            // Counted before the loop, because each DropPiece takes a child away.
            const size_t remaining = broken != nullptr ? PieceCount(*broken) : 0;
            for (size_t i = 0; i < remaining; ++i) DropPiece();
            // Ends input and, after this frame, scaling; it also keeps the tap sound below from
            // playing over the burst.
            isActive = false;
            Play(burstSound);
            if (UIManager* hud = UIManager::instance.Get()) hud->ShowSuccessCanvas(kSuccessDelay);
        } else if (c >= initialTap) {
            // Repeated on each press of this phase, for every piece still attached.
            if (broken != nullptr)
                for (size_t i = 0; i < broken->ChildCount(); ++i)
                    if (PigPiece* piece = broken->Child(i)->GetComponent<PigPiece>())
                        piece->OpenVisual();
            if (Node* pig = pigTransform.Get()) pig->SetActive(false);
            for (int i = 0; i < perDrop; ++i)
                if (broken != nullptr && FirstPiece(*broken) != nullptr) DropPiece();
        }
        if (isActive) Play(tapSound);
        ++currentTapCount_;
    }
    // Each axis grows alike: 4 presses at perScale 0.05 add 0.2 to the base scale.
    const Vec3 target = currentScale_ + Vec3(static_cast<float>(currentTapCount_) * perScale);
    const float maxStep = GetEngine().GetClock().DeltaTime() * scaleSpeed;
    if (Node* pig = pigTransform.Get()) ScaleToward(*pig, target, maxStep);
    if (Node* broken = pigBrokenTransform.Get()) ScaleToward(*broken, target, maxStep);
}

void CoinPig::DropPiece() {
    Node* broken = pigBrokenTransform.Get();
    Node* pieceNode = broken != nullptr ? FirstPiece(*broken) : nullptr;
    if (pieceNode == nullptr) return;
    // Points from the pig's node to the piece, so the push goes outward and grows with distance.
    const Vec3 d = pieceNode->Position() - GetNode().Position();
    Rigidbody* body = pieceNode->AddComponent<Rigidbody>();
    body->AddForce(d * kPushPerUnit);
    if (PigPiece* piece = pieceNode->GetComponent<PigPiece>()) piece->DropAllCoins();
    // Detaching makes the next child the first piece; otherwise the burst loop would pick this one
    // again.
    pieceNode->SetParent(nullptr, true);
}

// Moves in a straight line by at most maxStep, measured over all three axes together, and lands
// exactly on the target instead of overshooting.
void CoinPig::ScaleToward(Node& node, Vec3 target, float maxStep) {
    const Vec3 from = node.LocalScale();
    const Vec3 offset = target - from;
    const float distance = glm::length(offset);
    node.SetLocalScale(
        distance <= maxStep || distance == 0.0f ? target : from + offset * (maxStep / distance));
}

// Only takes entries off the list and destroys no node. A coin not listed is ignored.
void CoinPig::RemoveCoin(const std::vector<Ref<Node>>& coin) {
    for (const Ref<Node>& removed : coin) {
        // By identity, so that a coin destroyed meanwhile still finds its own entry.
        auto it = std::find_if(coins.begin(), coins.end(), [&](const Ref<Node>& listed) {
            return listed.Id() == removed.Id();
        });
        if (it != coins.end()) coins.erase(it);
    }
}

}  // namespace boxpack
