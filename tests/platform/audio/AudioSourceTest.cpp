/*
 * Checks that a source on a scene node turns its Play, Stop and clip changes into the right device
 * calls. The fixture swaps the engine's audio device for a recorder and hangs one source under
 * "Room/Speaker". Tests then drive the source, step time with Frames(), and compare either the
 * recorder's call list, which holds stops too, or the device's History(), which holds plays with
 * path and time. The last test covers how a clip is read from and written to JSON, and how the
 * source is reached by reflection.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/ComponentRegistry.h"
#include "support/DataContexts.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

// Records every call into the device, stops included.
class CallRecorder : public SilentAudioDevice {
public:
    std::vector<std::string> calls;
    void Play(unsigned id, const std::string& sound, double time,
              const std::string& path) override {
        // The base call keeps History() filled; without it only the call list would grow and the
        // checks on path and time would have nothing to read.
        SilentAudioDevice::Play(id, sound, time, path);
        calls.push_back("play " + std::to_string(id) + " " + sound);
    }
    void Stop(unsigned id) override { calls.push_back("stop " + std::to_string(id)); }
};

class AudioSourceTest : public EngineFixture {
protected:
    // Not owned: the engine holds the recorder after SetUp(). Don't read this pointer once a test
    // has handed the engine another device.
    CallRecorder* device = nullptr;
    AudioSource* source = nullptr;

    void SetUp() override {
        auto recorder = std::make_unique<CallRecorder>();
        // Taken before the move, since the unique_ptr is null afterwards.
        device = recorder.get();
        engine.SetAudio(std::move(recorder));
        // The inner call runs first and makes the parent, which gives the path "Room/Speaker" that
        // the tests expect.
        Node* speaker = scene.CreateNode("Speaker", scene.CreateNode("Room"));
        source = speaker->AddComponent<AudioSource>();
    }

    // Clips are shared by name within an engine, so setting the length here changes it for every
    // holder of that name. The default of 0.0 stands for an unknown length, and such a sound plays
    // until it is stopped.
    AudioClipRef Clip(const std::string& name, double length = 0.0) {
        AudioClipRef clip = AudioClip::Get(engine, name);
        clip->SetLength(length);
        return clip;
    }
    std::string Id() const { return std::to_string(source->Id().index); }
};

TEST_F(AudioSourceTest, StopSetPlayGoesThroughTheDeviceWithPathSoundAndTime) {
    source->SetClip(Clip("pop"));
    // Six frames of 0.25 s put the first play at 1.5 s; the two after it put the second at 2.0 s.
    Frames(6, 0.25f);
    source->Play();
    Frames(2, 0.25f);
    source->Stop();
    source->SetClip(Clip("ding"));
    source->Play();

    const auto& history = device->History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].source, "Room/Speaker");
    EXPECT_EQ(history[0].sound, "pop");
    EXPECT_DOUBLE_EQ(history[0].time, 1.5);
    EXPECT_EQ(history[1].sound, "ding");
    EXPECT_DOUBLE_EQ(history[1].time, 2.0);
    // One stop sits between the two plays. SetClip() adds no entry of its own, and the second
    // Play() adds no second stop because the source is already silent.
    EXPECT_EQ(device->calls, (std::vector<std::string>{"play " + Id() + " pop", "stop " + Id(),
                                                       "play " + Id() + " ding"}));
}

TEST_F(AudioSourceTest, PlayingEndsWhenTheClipsLengthHasPassed) {
    source->SetClip(Clip("chime", 0.5));
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    // Half of the 0.5 s clip has passed. A step of 0.25 is exact in binary, so the next frame
    // lands on the end with no rounding, and the end itself already counts as not playing.
    Frames(1, 0.25f);
    EXPECT_TRUE(source->IsPlaying());
    Frames(1, 0.25f);  // exactly at the end
    EXPECT_FALSE(source->IsPlaying());

    // Sounds run in real time: a paused game does not hold them.
    engine.GetClock().SetTimeScale(0.0f);
    source->Play();
    // 0.75 s of real time passes the 0.5 s length although scaled time stands still.
    Frames(3, 0.25f);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, PlayingStopsOnStopOrRunsOnWhenTheLengthIsUnknown) {
    source->SetClip(Clip("hum"));
    source->Play();
    Frames(120);
    EXPECT_TRUE(source->IsPlaying());
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    source->Stop();  // stopping a silent source tells the device nothing more
    EXPECT_EQ(device->calls, (std::vector<std::string>{"play " + Id() + " hum", "stop " + Id()}));
}

TEST_F(AudioSourceTest, ChangingTheClipLeavesWhatPlaysAlone) {
    source->SetClip(Clip("long", 2.0));
    source->Play();
    source->SetClip(Clip("short", 0.1));
    // 0.5 s is past the new clip's 0.1 s but well inside the old one's 2.0 s, so still playing
    // means the length of the started clip counts, not that of the clip now set.
    Frames(1, 0.5f);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(device->History().size(), 1u);
}

TEST_F(AudioSourceTest, NothingPlaysWithoutAClipOrOnAnInactiveSource) {
    source->Play();
    EXPECT_TRUE(engine.GetErrorLog().Contains(
        "AudioSource at 'Room/Speaker': Play() with no clip set; nothing plays"));

    source->SetClip(Clip("pop"));
    // Switching off the parent, not the speaker's own node, shows that a source is also held
    // silent by an inactive ancestor. The parent is switched on again before the source is
    // disabled, so each refusal has a single cause.
    source->GetNode().Parent()->SetActive(false);
    source->Play();
    source->GetNode().Parent()->SetActive(true);
    source->SetEnabled(false);
    source->Play();

    EXPECT_TRUE(device->History().empty());
    EXPECT_FALSE(source->IsPlaying());
    // One line for each refused Play(): no clip, inactive parent, disabled source.
    EXPECT_EQ(engine.GetErrorLog().Lines().size(), 3u);
}

TEST_F(AudioSourceTest, PlayClipStopsSetsAndPlaysAndANullClipOnlyStops) {
    source->PlayClip(Clip("chime"));
    // Unlike Play() with no clip set, which logs an error, a null clip here ends the current sound
    // quietly.
    source->PlayClip(nullptr);
    EXPECT_EQ(device->calls, (std::vector<std::string>{"play " + Id() + " chime", "stop " + Id()}));
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(engine.GetErrorLog().Lines().empty()) << "an unset sound is not a fault";
}

// The muted state has to pass from the old device to the new one in both directions; the second
// half rules out a state that, once muted, sticks.
TEST_F(AudioSourceTest, ADeviceGivenLaterKeepsTheMutedChoice) {
    engine.GetAudio().SetMuted(true);
    engine.SetAudio(std::make_unique<CallRecorder>());
    EXPECT_TRUE(engine.GetAudio().Muted());
    engine.GetAudio().SetMuted(false);
    engine.SetAudio(std::make_unique<CallRecorder>());
    EXPECT_FALSE(engine.GetAudio().Muted());
}

TEST_F(AudioSourceTest, DestroyingAPlayingSourceStopsItsSound) {
    source->SetClip(Clip("pop"));
    source->Play();
    scene.Destroy(&source->GetNode());
    EXPECT_EQ(device->calls, (std::vector<std::string>{"play " + Id() + " pop", "stop " + Id()}));
}

TEST_F(AudioSourceTest, ClipFieldReadsASoundNameSharedPerEngine) {
    TestReadContext ctx(engine);
    const FieldCodec& codec = CodecOf<AudioClipRef>();
    AudioClipRef clip;
    ASSERT_TRUE(codec.Read("pop", &clip, ctx));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Name(), "pop");
    EXPECT_EQ(clip, AudioClip::Get(engine, "pop"));
    struct NoNodes : WriteContext {
        std::string NodePath(const Node& node) override { return node.Path(); }
    } out;
    EXPECT_EQ(codec.Write(&clip, out), "pop");

    // JSON null is a valid value meaning no clip, and it is written back as null. A number is
    // refused.
    EXPECT_TRUE(codec.Read(nullptr, &clip, ctx));
    EXPECT_TRUE(codec.IsNull(&clip));
    EXPECT_EQ(codec.Write(&clip, out), nullptr);
    EXPECT_FALSE(codec.Read("", &clip, ctx));
    EXPECT_NE(ctx.Error().find("empty sound name"), std::string::npos);
    EXPECT_FALSE(codec.Read(3, &clip, ctx));

    // The source's reflected field and callable methods, as scene data and buttons use them.
    ASSERT_TRUE(ReadReflected(
        {{"clip", "ding"}}, [&](Reflector& r) { source->Reflect(r); }, ctx));
    // Compares references, not names: reading the field must yield the engine's shared clip.
    EXPECT_EQ(source->Clip(), AudioClip::Get(engine, "ding"));
    EXPECT_TRUE(CallMethod(*source, "Play"));
    ASSERT_EQ(device->History().size(), 1u);
    EXPECT_EQ(device->History()[0].sound, "ding");
    EXPECT_EQ(ComponentRegistry::Instance().NameOf(typeid(AudioSource)), "AudioSource");
}

}  // namespace
}  // namespace boxpack::test
