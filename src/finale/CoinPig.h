#pragma once

#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class AudioSource;

// The piggy bank of a level's finale. Its node starts inactive; once activated it drops 8.5
// units over 2 s and, `startTimer` seconds later, fills its pieces with coins and opens for
// taps anywhere on the screen: the first `initialTap` taps inflate it, the next
// `maximumTapCount` crack it (showing the coins, hiding the whole pig and knocking off up to
// `perDrop` pieces each), and one more bursts the rest and opens the success screen 3.5 s later.
// It keeps the node of every coin made for it in `coins`; the drop controller takes coins out
// of that list as placed boxes gather them.
class CoinPig final : public Component {
public:
    // Cracking taps, after the inflating ones.
    int maximumTapCount = 0;
    // Greatest change of the pig's local scale per second (a distance in scale space).
    float scaleSpeed = 0.0f;
    // The whole pig, hidden at the first cracking tap.
    Ref<Node> pigTransform;
    // Parent of the pieces; each child carries a PigPiece and a mesh.
    Ref<Node> pigBrokenTransform;
    // Coin templates, each with a Rigidbody and the tag "Coin"; at least one.
    std::vector<Template> coinPrefab;
    // Scale added on each axis per counted tap.
    float perScale = 0.0f;
    // Pieces knocked off per cracking tap.
    int perDrop = 0;
    // Taps that only inflate the pig.
    int initialTap = 0;
    // Detached from its parent (keeping its world pose) when tapping opens; may be unset.
    Ref<Node> pigWall;
    // Every coin made for the pig; a coin destroyed by a collecting volume stays listed (and
    // reads as absent).
    std::vector<Ref<Node>> coins;
    // Seconds from the pig's start to the opening of tapping.
    float startTimer = 2.0f;
    // Taps are taken and the pig's scale follows the tap count.
    bool isActive = false;
    // Played on the audio source of the pig's node, if it has one: a knock at every counted tap
    // but the last, the burst at the last. Optional.
    AudioClipRef tapSound;
    AudioClipRef burstSound;

    void Reflect(Reflector& r) override;
    // Pieces, coin templates and the pig's nodes must be set up (see the fields).
    std::string Validate() const override;
    // Takes the audio source on its node.
    void Awake() override;
    // Drops the pig into view and begins the wait for tapping.
    void Start() override;
    void Update() override;

    // The list `coins`.
    const std::vector<Ref<Node>>& GetCoins() const { return coins; }
    // Removes the first occurrence of each listed node from `coins`; nodes not listed there are
    // ignored.
    void RemoveCoin(const std::vector<Ref<Node>>& coin);

    // Taps counted so far.
    int CurrentTapCount() const { return currentTapCount_; }
    // The local scale of `pigTransform` when tapping opened.
    Vec3 CurrentScale() const { return currentScale_; }

private:
    Routine StartDelay();
    // Knocks the first piece off `pigBrokenTransform`: a new rigid body pushed away from the
    // pig's centre, its coins let fall, and the piece detached.
    void DropPiece();
    // Moves `node`'s local scale toward `target` by at most `maxStep`.
    static void ScaleToward(Node& node, Vec3 target, float maxStep);

    void Play(const AudioClipRef& sound);

    Ref<AudioSource> audioSource_;
    int currentTapCount_ = 0;
    Vec3 currentScale_{1.0f};
};

}  // namespace boxpack
