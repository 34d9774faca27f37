#include "hud/HapticCues.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bot/LevelBot.h"
#include "placement/PlaceableObject.h"
#include "platform/audio/AudioDevice.h"
#include "platform/input/Haptics.h"
#include "supply/SliderObject.h"
#include "support/ShippedBuildFixture.h"

namespace boxpack::test {
namespace {

// A back end that writes down every pulse with the game time it was asked for.
class RecordingHaptics final : public Haptics {
public:
    struct Pulse {
        int milliseconds;
        double time;
    };
    RecordingHaptics(const Engine& engine, std::vector<Pulse>& pulses)
        : engine_(engine), pulses_(pulses) {}
    void Vibrate(int milliseconds) override {
        pulses_.push_back({milliseconds, engine_.GetClock().Time()});
    }

private:
    const Engine& engine_;
    std::vector<Pulse>& pulses_;
};

// Level 1 of the shipped build (two 2 x 2 boxes, the limit one box high) played by the bot: a
// placement, a drop on top of it that the lid strikes back, the placement beside it that passes
// the layer, the pig and the coin flight.
class HapticCuesTest : public ShippedBuildFixture {
protected:
    std::vector<RecordingHaptics::Pulse> pulses;
    bot::LevelBot bot{engine};

    void SetUp() override {
        ShippedBuildFixture::SetUp();
        engine.SetHaptics(std::make_unique<RecordingHaptics>(engine, pulses));
    }

    PlaceableObject& Shown() {
        const Node* box = Get<SliderObject>("Level/Conveyor/Pivot/Stack 2x2")->currentObject.Get();
        return *box->GetComponent<PlaceableObject>();
    }
    void DropOver(float x) {
        Vec2 pointer(0.0f);
        PlaceableObject& box = Shown();
        ASSERT_TRUE(bot.Grab(box, pointer) && bot.Aim(box, Vec3(x, 0.0f, 0.0f), pointer) &&
                    bot.Release(pointer) && bot.Run(150))
            << bot.Failure();
    }
    // The level played through; the sounds heard meanwhile, by name.
    std::map<std::string, int> Play() {
        const size_t before = engine.GetAudio().History().size();
        LoadLevelScene(kFirstLevelScene, 0);
        EXPECT_TRUE(bot.Run(12) && bot.TapToPlay()) << bot.Failure();
        DropOver(-1.0f);
        DropOver(-1.0f);
        DropOver(1.0f);
        EXPECT_TRUE(bot.TapPigToSuccess() && bot.WaitForCoinFlight()) << bot.Failure();
        std::map<std::string, int> heard;
        const auto& history = engine.GetAudio().History();
        for (size_t i = before; i < history.size(); ++i) ++heard[history[i].sound];
        return heard;
    }
};

TEST_F(HapticCuesTest, PickUpPlacementStrikeAndCoinsArePulsedAndAlsoHeard) {
    const std::map<std::string, int> heard = Play();
    using C = HapticCues;
    const std::vector<int> play = {C::kPickUpMilliseconds, C::kPlacementMilliseconds,
                                   C::kPickUpMilliseconds, C::kStrikeMilliseconds,
                                   C::kPickUpMilliseconds, C::kPlacementMilliseconds};
    ASSERT_GT(pulses.size(), play.size());
    for (size_t i = 0; i < play.size(); ++i) EXPECT_EQ(pulses[i].milliseconds, play[i]) << i;
    // Then the coins, as they reach their stars: ticks at least 0.1 s apart.
    for (size_t i = play.size(); i < pulses.size(); ++i) {
        EXPECT_EQ(pulses[i].milliseconds, C::kCoinMilliseconds) << i;
        if (i > play.size()) {
            EXPECT_GE(pulses[i].time - pulses[i - 1].time, C::kCoinSpacingSeconds - 1e-6) << i;
        }
    }
    // Every cue comes with a sound: the hold sound for the three pick-ups, the drop's for the
    // placements, the lid's at the strike, the star's tick for the coins.
    const auto count = [&heard](const char* sound) {
        const auto it = heard.find(sound);
        return it != heard.end() ? it->second : 0;
    };
    EXPECT_GE(count("hold"), 3);
    EXPECT_GE(count("drop_success"), 2);
    EXPECT_GE(count("lid_close"), 1);
    EXPECT_GE(count("coin_star"), 1);
}

TEST_F(HapticCuesTest, TurnedOffNothingIsPulsedAndEverythingIsStillHeard) {
    engine.GetStore().SetInt("HapticsOff", 1);
    const std::map<std::string, int> heardOff = Play();
    EXPECT_TRUE(pulses.empty()) << pulses.size() << " pulses";
    engine.GetStore().SetInt("HapticsOff", 0);
    const std::map<std::string, int> heardOn = Play();
    EXPECT_FALSE(pulses.empty());
    // The sounds that come with the cues are the same (the coins' number varies from play to
    // play: they fall as the physics has them).
    for (const char* sound : {"hold", "drop_success", "lid_close"})
        EXPECT_EQ(heardOff.at(sound), heardOn.at(sound)) << sound;
    EXPECT_GE(heardOff.at("coin_star"), 1);
}

}  // namespace
}  // namespace boxpack::test
