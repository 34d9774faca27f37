#pragma once

#include <string>
#include <vector>

namespace boxpack {

// Where sounds end up: the real device in the window build, a recorder headless.
class AudioDevice {
public:
    struct Played {
        double time;         // game time when it started
        std::string source;  // path of the source's node
        std::string sound;   // the sound's name
    };
    virtual ~AudioDevice() = default;
    // A source (by id) starts `sound` from its beginning; it replaces what that source played.
    virtual void Play(unsigned sourceId, const std::string& sound, double time,
                      const std::string& sourcePath) = 0;
    virtual void Stop(unsigned sourceId) = 0;
    virtual const std::vector<Played>& History() const = 0;

    // While muted nothing is heard: what plays falls silent at once and later plays stay
    // silent, though the history still records them. Unmuting lets the next plays be heard.
    void SetMuted(bool muted) {
        if (muted == muted_) return;
        muted_ = muted;
        MutedChanged();
    }
    bool Muted() const { return muted_; }

protected:
    // A back end silences what it plays here when Muted() turns true.
    virtual void MutedChanged() {}

private:
    bool muted_ = false;
};

// Plays nothing; keeps the list of what would have played.
class SilentAudioDevice : public AudioDevice {
public:
    void Play(unsigned, const std::string& sound, double time,
              const std::string& sourcePath) override {
        history_.push_back({time, sourcePath, sound});
    }
    void Stop(unsigned) override {}
    const std::vector<Played>& History() const override { return history_; }

private:
    std::vector<Played> history_;
};

}  // namespace boxpack
