#pragma once

#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class AudioSource;

class Button;
class Image;
class Scene;
class Text;

// The heads-up display of a level scene: level, gold and move labels with their pulses, the
// undo-button gate, three stars filled one coin at a time, the fail and success screens, praise
// popups, the okay and cross marks, tap texts and the coin flight that ends a level. It refers to
// the interface's nodes and owns none of them. One per scene: a second copy removes itself when
// created; others reach it through `instance`.
class UIManager final : public Component {
public:
    // Every coin books this much of the star being filled and adds it to the star's fill.
    static constexpr float kStarFillPerCoin = 0.03f;

    // Carries the tap-hint spawner; inactive until the piggy bank activates it. May be unset.
    Ref<Node> tapTapShow;
    // The HUD of the running scene; absent once its scene is unloaded.
    static Ref<UIManager> instance;
    // The end screens, inactive until opened.
    Ref<Node> failCanvas;
    Ref<Node> successCanvas;
    // "LEVEL n", the total gold, the gold won in this level, the moves left.
    Ref<Text> currentLevel;
    // More labels that show "LEVEL n" (the end screens'); each optional.
    std::vector<Ref<Text>> screenLevels;
    Ref<Text> totalGoldCount;
    Ref<Text> finalGoldCount;
    Ref<Text> moveCountText;
    // The praise popups; at least one.
    std::vector<Ref<Node>> feedbacks;
    // Template of the tap text; unset makes GenerateTapText do nothing.
    Template tapText;
    // The three stars in order (at least three); each image's parent node is the star's visual.
    std::vector<Ref<Image>> stars;
    // The world point each box of the coin flight flies to.
    Ref<Node> moveWorldPos;
    // The okay and cross marks and their filling rings.
    Ref<Node> feedbackOkay;
    Ref<Image> feedbackOkayFill;
    Ref<Node> feedbackCross;
    Ref<Image> feedbackCrossFill;
    // The in-play HUD group; shrunk and hidden when an end screen opens.
    Ref<Node> mainGameplay;
    // The star being filled, 0 to 2, and what has been booked on it so far.
    int starIndex = 0;
    float tempFilledAmount = 0.0f;
    // The undo button (its press is bound in the level data) and whether the undo steps allow
    // an undo.
    Ref<Button> backButton;
    bool backButtonIntractable = false;
    // Sounds of the reward, each optional: a tick on `coinSource` as each coin reaches its star,
    // and on `screenSource` a sparkle when a star is full and a tune when an end screen opens.
    Ref<AudioSource> coinSource;
    Ref<AudioSource> screenSource;
    AudioClipRef coinStarSound;
    AudioClipRef starFullSound;
    AudioClipRef successSound;
    AudioClipRef failSound;

    void Reflect(Reflector& r) override;
    // At least three stars and one praise popup, none of them unset.
    std::string Validate() const override;
    void Awake() override;
    // Puts the coin target at the first star.
    void Start() override;

    // --- labels ---
    // "LEVEL " and the number, on the level label and the end screens'.
    void UpdateLevel(int _level);
    // Shows `text` where the level number shows (a daily level's date, its streak).
    void UpdateLevelLabel(const std::string& text);
    void UpdateTotalGoldCount(int _stackCount);
    // The gold won in the level, with a pulse.
    void UpdateFinalGoldCount(int _stackCount);
    // The moves left, with a pulse.
    void UpdateMoveCount(int newCount);
    // The English ordinal of `num` ("1st", "12th", "23rd"); 0 and negatives have no suffix.
    static std::string AddOrdinal(int num);

    // --- the undo-button gate ---
    // The button can be pressed exactly when `stepCount` (undo steps held) is above 0.
    void CheckBackButton(int stepCount);
    // Hides the button for the rest of the scene.
    void DisableBackButton();
    // A move began: the button goes off until the moves in flight are over.
    void MoveStart();
    // A move ended: the button comes back when no other move is in flight and an undo is
    // allowed.
    void MoveEnd();

    // --- stars and pulses ---
    // Pulses `t` to 1.2 and back, `time` seconds each way, starting after `delay` seconds.
    void HighLight(Node* t, float time, float delay);
    // Books one coin on the current star (moving on to the next star when it is full), fills it
    // and adds the coin's gold after `delay` seconds, and returns the coin target's world
    // position, moved under that star.
    Vec3 FillStar(float delay);
    // The stars the coins booked so far have filled, 0 to 3.
    int StarsEarned() const;
    // Whether the coin flight of this scene has ended (every coin in its star): then
    // StarsEarned is the level's.
    bool CoinFlightOver() const { return flightOver_; }

    // --- end screens ---
    // Opens the fail screen after `time` seconds (a later frame for 0) and reports the failed
    // level at once.
    void ShowFailCanvas(float time);
    // Opens the success screen after `time` seconds and reports the completed level at once.
    void ShowSuccessCanvas(float time);

    // --- feedback and reward effects ---
    // A random praise popup grows, tilts both ways and shrinks away (1.5 s).
    void OpenRandomFeedback();
    // The okay mark (`isOkay`) or the cross mark pops up with its ring filling over 1 s.
    void FeedbackMove(bool isOkay);
    // A copy of the tap text pops up at world position `pos`, tilted at random, and goes.
    void GenerateTapText(Vec3 pos);
    // The coin flight: the placed boxes, highest first, fly to `moveWorldPos` and shoot their
    // coins into the stars. Launch it with StartRoutine; it ends by itself.
    Routine MoveObjectList();

    // Scene check: a scene with a HUD must hold the drop controller on its first active node
    // tagged "HolderController" (the coin flight finds it there).
    static std::string CheckScene(const Scene& scene);

private:
    void ResetStars();
    Routine FillDelay(Ref<Image> image, float delay);
    Routine SetActiveDelayer(Ref<Node> go, float time);
    // Moves the coin target in front of the main camera, under `stackingUI_`.
    void PlaceCoinTarget();
    // Restarts a label's pulse: from scale 1 to `to` and back, `time` seconds each way.
    void PulseLabel(Text* label, float to, float time);
    // Whether the player asked for reduced motion (ReducedMotionToggle says what it leaves out).
    bool ReducedMotion();

    // The coin target, a world-space marker moved to the star being filled (set in the data).
    Ref<Node> stackVisual_;
    // The star node the coin target follows.
    Ref<Node> stackingUI_;
    // World units in front of the main camera at which the coin target is placed.
    float cameraZ_ = 0.0f;
    // Moves begun and ended in this scene.
    int startCount_ = 0;
    int endCount_ = 0;
    // Set when the coin flight ends.
    bool flightOver_ = false;
    // Game time of the last coin's haptic cue.
    double lastCoinCue_ = -1.0;
};

}  // namespace boxpack
