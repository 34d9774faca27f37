#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/SdlInput.h"

namespace boxpack {

class AnalyticsUploader;
class Engine;
class GlRenderer;
class Host;
class SdlWindow;

// The game in a window, behind `boxpack play`: the host (Host, which keeps the progress store
// and the analytics queue in the user's data directory) with the native back ends: SDL2 window
// and input, the OpenGL ES 3 renderer, SDL2 audio, and libcurl for the upload to the build
// list's collector. It runs frames until the window closes or the frames asked for have run.
class NativeRunner {
public:
    struct Options {
        std::string path;     // a build list or a scene file
        std::string dataDir;  // empty: DefaultDataDirectory()
        int frames = -1;      // frames to run, then the window closes; -1: until it is closed
        std::string screenshotPath;  // empty: none; else the last frame as PNG
        int width = 540;             // the window, screen units
        int height = 960;
        bool stats = false;  // measure and print start-up and per-frame costs
        // Frames step this much game time, as fast as they draw (0: real time, paced to the
        // engine's target frame rate, 60 when it has none). --frames sets 1/60.
        float fixedFrameTime = 0.0f;
        bool hidden = false;  // no visible window (tests)
        // False: no audio output is opened, so nothing asks the system for a sound device
        // (pictures drawn offscreen); the engine's silent device records what would play.
        bool sound = true;
        std::string build = "dev";  // the game's build, named in every analytics event
        std::optional<int> today;   // --date YYYY-MM-DD (UTC); none: the system clock's
        // A scripted input file (as `boxpack sim --input` reads it: screen points in the
        // window's drawable pixels, or world points), queued before the frames it names, and
        // its frame times; empty: none.
        std::string inputPath;
        // Where to write the player's pointer input at the end, as an input script that
        // `--input` plays again in a window of the same size (Host::Options::recordPath); empty:
        // nothing is recorded.
        std::string recordPath;
        // Where to write each frame's wall time in the engine's frame (its draw included) and,
        // of it, in the renderer's draw after gathering the scene (its GL calls), ms, one line
        // a frame; empty: nowhere.
        std::string frameTimesPath;
        // When the process started, for the start-up time.
        std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
    };

    // What --stats reports. Per-frame figures are means over the frames after the first (the
    // first one pays for the driver's shader compilation); the first frame's are apart.
    struct Stats {
        double startupMilliseconds = 0.0;  // main() to the first frame shown
        // The process's start (as the system recorded it, to 10 ms) to the first frame shown;
        // negative when the system does not say.
        double startupSinceExecMilliseconds = -1.0;
        double firstFrameMilliseconds = 0.0;  // the first frame's draw, wall time
        int frames = 0;
        int maxDrawCalls = 0;
        double meanDrawCalls = 0.0;
        double meanGatherMilliseconds = 0.0;     // walking the scene into the draw list
        double meanSubmitCpuMilliseconds = 0.0;  // this thread's CPU time in the draw
        double maxSubmitCpuMilliseconds = 0.0;
        double meanDrawWallMilliseconds = 0.0;  // the draw's wall time, driver waits included
        double meanFinishMilliseconds = 0.0;    // waiting for the GL to finish after the draw
        double meanFrameMilliseconds = 0.0;     // a whole frame: events, engine, draw, present
    };

    // Parses `play` arguments (without the "play" word). False with a message on bad ones.
    static bool ParseArguments(const std::vector<std::string>& args, Options& out,
                               std::string* error);
    // The file `play` opens without one: assets/build.json if there is one, else the example
    // scene (relative to the current directory).
    static std::string DefaultPath();
    // $XDG_DATA_HOME/boxpack, else ~/.local/share/boxpack; empty with the reason when neither
    // variable is usable.
    static std::string DefaultDataDirectory(std::string* error);

    // Runs `play` to the end; returns the exit code: 0 done; 1 no window or OpenGL ES 3 context,
    // or the screenshot or the frame times could not be written; 2 bad arguments, a broken
    // file (the input script's too), or a data
    // directory that cannot be made. Messages and the error log go to `err`, statistics to `out`.
    static int Run(const Options& options, std::ostream& out, std::ostream& err);

    explicit NativeRunner(Options options);
    ~NativeRunner();
    NativeRunner(const NativeRunner&) = delete;
    NativeRunner& operator=(const NativeRunner&) = delete;

    // Opens the data directory, window and renderer, and loads the file; the audio output
    // (unless `sound` is off) opens at the end of the first frame, so a sound started in that
    // frame is not heard. False with the reason; `exitCode` says which kind of failure it was.
    // `err` must outlive the runner.
    bool Open(std::ostream& err, std::string* error, int* exitCode = nullptr);
    // One frame: window events in, the engine's frame, the picture shown (after the first, the
    // audio output is opened). False once the
    // window was asked to close (the frame is then not run). With `draw` false the frame runs
    // but is neither drawn nor shown (the window and ReadPixels keep the last drawn picture).
    bool Step(bool draw = true);
    int FramesRun() const;
    // Whether the frames asked for have run.
    bool Finished() const;

    Engine& GetEngine();
    // The analytics upload; null when the build names no collector.
    AnalyticsUploader* Uploader();
    SdlWindow& Window() { return *window_; }
    GlRenderer& Renderer() { return *renderer_; }
    const Stats& GetStats() const { return stats_; }
    // Writes the frames' engine times (frameTimesPath) as CSV: frame,engine_ms,draw_ms. False
    // when the file cannot be written.
    bool WriteFrameTimes(const std::string& path) const;
    // Writes the recorded input (recordPath); true with nothing to do. False with the reason.
    bool SaveRecording(std::string* error) const;
    const std::string& DataDirectory() const { return dataDir_; }

private:
    void UpdateScreenSize();
    // Opens the audio output and gives it to the engine; says so on err_ when there is none.
    void OpenSound();

    Options options_;
    std::string dataDir_;
    // The window owns the GL context, which the renderer in the engine needs until it goes:
    // declared first, destroyed last.
    std::unique_ptr<SdlWindow> window_;
    std::unique_ptr<Host> host_;
    GlRenderer* renderer_ = nullptr;  // owned by the host's engine
    SdlInput input_;
    std::ostream* err_ = nullptr;  // Open's message stream
    bool soundPending_ = false;    // the audio output is still to be opened
    struct FrameTime {
        double engine = 0.0;  // the engine's frame, ms
        double draw = 0.0;    // of it, the renderer's draw after gathering the scene
    };
    std::vector<FrameTime> frameTimes_;  // frameTimesPath only
    bool quit_ = false;
    bool drawing_ = true;  // whether the engine's draw of this frame reaches the renderer
    int shown_ = 0;        // frames drawn and shown; the statistics are over these
    std::chrono::steady_clock::time_point lastFrame_;
    void Measure(double finishMilliseconds, double frameMilliseconds);

    Stats stats_;
    // Sums over the frames after the first.
    double gatherSum_ = 0.0, submitSum_ = 0.0, drawWallSum_ = 0.0, finishSum_ = 0.0,
           frameSum_ = 0.0, drawCallSum_ = 0.0;
};

}  // namespace boxpack
