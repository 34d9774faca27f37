/*
 * Plays the game in an SDL window drawn with OpenGL, from the command line to the exit code.
 * ParseArguments turns the arguments into Options; Run opens a runner from them, steps it until
 * the host has finished or the window is closed, then writes the files and statistics that were
 * asked for. Open has to succeed before Step, since it builds the host, the window and the
 * renderer in an order in which each relies on the ones before. The engine owns the renderer
 * behind a gate that reads the runner's drawing_ flag, so a step can advance the game without
 * drawing it.
 */
#include "platform/sdl/NativeRunner.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "platform/core/CommandLine.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Numbers.h"
#include "platform/core/UtcDate.h"
#include "platform/curl/CurlTransport.h"
#include "platform/gl/GlApi.h"
#include "platform/gl/GlRenderer.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/host/Host.h"
#include "platform/sdl/SdlAudioDevice.h"
#include "platform/sdl/SdlShareSheet.h"
#include "platform/sdl/SdlWindow.h"

namespace boxpack {

namespace {

// Both limits are themselves allowed, and apply to each side given to --size: 64x8192 passes,
// 63x720 does not.
constexpr int kMinimumSide = 64;
constexpr int kMaximumSide = 8192;

// Keeps the fraction, so short spans are not rounded away: 1500 microseconds give 1.5.
double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Milliseconds since the process started, from the start time Linux records (in clock ticks
// since boot); negative where that is not to be had.
double SinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: fields count from the last ')'.
    const size_t close = text.rfind(')');
    // Also the way out when the file cannot be opened: the text is then empty and holds no
    // parenthesis.
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // The first field after the name is number 3, so twenty reads leave field 22, the start time,
    // in `field`.
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field)) return -1.0;
    const double ticks = std::strtod(field.c_str(), nullptr);
    const long perSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    // The boot-time clock goes on counting while the machine sleeps, as the recorded start time
    // does, so the two can be subtracted.
    if (perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1.0;
    const double nowMs =
        static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
    // With 100 ticks a second, a start at tick 12000 is 120000 ms after boot; at 120350 ms the
    // process is 350 ms old. The result is no finer than one tick, here 10 ms.
    return nowMs - ticks * 1e3 / static_cast<double>(perSecond);
}

// The engine's draw goes to the window's renderer only on frames that are shown.
class GatedRenderer final : public Renderer {
public:
    // Keeps a reference to the flag, not a copy, so that Step can switch drawing frame by frame.
    // The flag must outlive this object; the runner sees to that by destroying the host, and the
    // engine with it, in its destructor's body, before its own members go.
    GatedRenderer(std::unique_ptr<GlRenderer> gl, const bool& drawing)
        : gl_(std::move(gl)), drawing_(drawing) {}
    void Draw(Scene& scene) override {
        if (drawing_) gl_->Draw(scene);
    }

private:
    std::unique_ptr<GlRenderer> gl_;
    const bool& drawing_;
};

}  // namespace

bool NativeRunner::ParseArguments(const std::vector<std::string>& args, Options& out,
                                  std::string* error) {
    // The process start is set by the caller beforehand and is no argument, so it survives the
    // reset to defaults; Open's and Step's start-up time is counted from it.
    const auto started = out.processStart;
    out = Options();
    out.processStart = started;
    // Handles one argument `a` with its value `v`, and returns an empty string when it is accepted
    // or the message to show when it is not.
    auto take = [&out](const std::string& a, const std::string& v) -> std::string {
        if (a == "--stats") {
            out.stats = true;
        } else if (a == "--data") {
            if (v.empty()) return "--data: expected a directory";
            out.dataDir = v;
        } else if (a == "--frames") {
            long long frames = 0;
            // The upper bound makes the narrowing to int below lossless.
            if (!ParseInt(v, 1, std::numeric_limits<int>::max(), frames))
                return "--frames: expected a whole number from 1, got " + Quoted(v);
            out.frames = static_cast<int>(frames);
            // A counted run also gets the host's fixed time per frame, the setting that decides
            // whether Step waits for the frame rate.
            out.fixedFrameTime = Host::kFixedFrameTime;
        } else if (a == "--input") {
            if (v.empty()) return "--input: expected a file name";
            out.inputPath = v;
        } else if (a == "--record") {
            if (v.empty()) return "--record: expected a file name";
            out.recordPath = v;
        } else if (a == "--frame-times") {
            if (v.empty()) return "--frame-times: expected a file name";
            out.frameTimesPath = v;
        } else if (a == "--date") {
            out.today = UtcDate::Parse(v);
            if (!out.today) return "--date: expected a date YYYY-MM-DD, got " + Quoted(v);
        } else if (a == "--screenshot") {
            if (v.empty()) return "--screenshot: expected a file name";
            out.screenshotPath = v;
        } else {
            // What is left is --size, the one listed option without a branch of its own. A new
            // option added to the list below needs its branch above this one, or it would be read
            // as a size. The text splits at the first 'x': 1280x720 gives width 1280 and height
            // 720.
            const size_t x = v.find('x');
            long long width = 0, height = 0;
            if (x == std::string::npos ||
                !ParseInt(std::string_view(v).substr(0, x), kMinimumSide, kMaximumSide, width) ||
                !ParseInt(std::string_view(v).substr(x + 1), kMinimumSide, kMaximumSide, height))
                return "--size: expected WIDTHxHEIGHT, each from " + std::to_string(kMinimumSide) +
                       " to " + std::to_string(kMaximumSide) + ", got " + Quoted(v);
            out.width = static_cast<int>(width);
            out.height = static_cast<int>(height);
        }
        return {};
    };
    if (!WalkArguments(args, {"--stats"},
                       {"--data", "--frames", "--screenshot", "--size", "--input", "--record",
                        "--frame-times", "--date"},
                       take, out.path, error))
        return false;
    // Filled in after the walk, so that a path given in the arguments wins.
    if (out.path.empty()) out.path = DefaultPath();
    return true;
}

// Both paths are relative to the current directory. The error-code overload makes a failed lookup
// count as no build file instead of throwing, and the example scene is returned without checking
// that it exists.
std::string NativeRunner::DefaultPath() {
    std::error_code ec;
    if (std::filesystem::is_regular_file("assets/build.json", ec)) return "assets/build.json";
    return "assets/examples/yard.json";
}

std::string NativeRunner::DefaultDataDirectory(std::string* error) {
    // The XDG rules: a relative XDG_DATA_HOME is to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        return (std::filesystem::path(xdg) / "boxpack").string();
    // The fallback when XDG_DATA_HOME is unset, empty or relative: a HOME of /home/me gives
    // /home/me/.local/share/boxpack.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return (std::filesystem::path(home) / ".local" / "share" / "boxpack").string();
    if (error) *error = "neither XDG_DATA_HOME nor HOME names a directory; give one with --data";
    return {};
}

NativeRunner::NativeRunner(Options options) : options_(std::move(options)) {}

NativeRunner::~NativeRunner() {
    // The scene and the renderer go while the context is still there.
    host_.reset();
    window_.reset();
}

// Exit code 2 stands for a path, data directory or input that cannot be used, 1 for a window or
// renderer that cannot start. `err` must outlive the runner: the host's log and OpenSound go on
// writing to it. After a failure, what was already made is released by the destructor.
bool NativeRunner::Open(std::ostream& err, std::string* error, int* exitCode) {
    const auto fail = [&](int code, const std::string& why) {
        if (error) *error = why;
        if (exitCode) *exitCode = code;
        return false;
    };
    dataDir_ = options_.dataDir;
    if (dataDir_.empty()) {
        std::string why;
        dataDir_ = DefaultDataDirectory(&why);
        if (dataDir_.empty()) return fail(2, why);
    }
    std::error_code ec;
    // The return value is false for a directory that is already there, so success is judged by the
    // error code and the check that follows.
    std::filesystem::create_directories(dataDir_, ec);
    if (ec || !std::filesystem::is_directory(dataDir_))
        return fail(2, "cannot make the data directory " + QuotedPath(dataDir_) +
                           (ec ? ": " + ec.message() : std::string()));

    Host::Options run;
    run.path = options_.path;
    run.dataDir = dataDir_;
    run.build = options_.build;
    run.fixedFrameTime = options_.fixedFrameTime;
    run.frames = options_.frames;
    run.today = options_.today;
    run.log = [&err](const std::string& line) { err << line << '\n'; };
    // A factory with its own copy of the build string, so it depends neither on options_ nor on
    // this call still running.
    run.transport = [build = options_.build]() -> std::unique_ptr<HttpTransport> {
        return std::make_unique<CurlTransport>("boxpack/" + build);
    };
    host_ = std::make_unique<Host>(std::move(run));
    std::string why;
    // Comes before the window, so that a path the host refuses ends the run without one appearing.
    // The scene waits for Load below, when the renderer and the screen size are in place.
    if (!host_->Open(&why)) return fail(2, why);
    if (!options_.inputPath.empty() && !host_->ReadInputScript(options_.inputPath, &why))
        return fail(2, why);
    SdlWindow::Options windowOptions;
    windowOptions.width = options_.width;
    windowOptions.height = options_.height;
    windowOptions.hidden = options_.hidden;
    // The window holds the GL context, so it has to exist before the renderer is created and go
    // after it.
    window_ = SdlWindow::Open(windowOptions, &why);
    if (!window_) return fail(1, why);

    Engine& engine = host_->GetEngine();
    auto renderer = GlRenderer::Create(engine.GetErrorLog(), &why);
    if (!renderer) return fail(1, "the renderer cannot start: " + why);
    // A plain pointer kept for the statistics and the screenshot; ownership passes to the engine
    // on the next line, so it is valid as long as host_ is.
    renderer_ = renderer.get();
    engine.SetRenderer(std::make_unique<GatedRenderer>(std::move(renderer), drawing_));
    // The sound device opens after the first frame (OpenSound): asking the system for one can
    // take a tenth of a second, most of all where there is none, and the picture need not wait.
    err_ = &err;
    soundPending_ = options_.sound;
    MixerDevice::SetClipLengths(engine);
    engine.SetShareSheet(std::make_unique<SdlShareSheet>());

    // Sets the real size before the scene loads, so that loading does not see a placeholder.
    UpdateScreenSize();
    if (!host_->Load(&why)) return fail(2, why);
    if (!options_.recordPath.empty()) host_->RecordInput(options_.recordPath);
    lastFrame_ = std::chrono::steady_clock::now();
    return true;
}

int NativeRunner::FramesRun() const {
    return host_ ? host_->FramesRun() : 0;
}
// Without a host there is nothing to save, which counts as success.
bool NativeRunner::SaveRecording(std::string* error) const {
    return !host_ || host_->SaveRecording(error);
}
bool NativeRunner::Finished() const {
    return host_ && host_->Finished();
}
// Unlike the three above, this and Uploader need the host that Open makes.
Engine& NativeRunner::GetEngine() {
    return host_->GetEngine();
}
AnalyticsUploader* NativeRunner::Uploader() {
    return host_->Uploader();
}

// Clearing the flag first makes this a single attempt: when no device opens, the game plays on
// silently after one message.
void NativeRunner::OpenSound() {
    soundPending_ = false;
    std::string why;
    Engine& engine = host_->GetEngine();
    if (auto audio = SdlAudioDevice::Open(engine.GetErrorLog(), &why))
        engine.SetAudio(std::move(audio));
    else
        *err_ << "boxpack play: no sound (" << why << ")\n";
}

void NativeRunner::UpdateScreenSize() {
    const Vec2 size = window_->DrawableSize();
    // At least one pixel a side, even when the drawable area is reported as empty.
    const int w = std::max(1, static_cast<int>(size.x)), h = std::max(1, static_cast<int>(size.y));
    // Every change of the screen size moves the scene's change epoch: only on a change.
    Engine& engine = host_->GetEngine();
    if (w != engine.ScreenWidth() || h != engine.ScreenHeight()) engine.SetScreenSize(w, h);
}

// Runs one frame in a fixed order: events, screen size, engine, presenting, sound, waiting.
// Returns false once the window is asked to close, before another engine frame runs. With `draw`
// false the engine still advances, but nothing is drawn, presented or counted as shown.
bool NativeRunner::Step(bool draw) {
    const auto frameStart = std::chrono::steady_clock::now();
    SDL_Event event;
    // Empties the queue so the frame sees the input up to now. A quit does not break the loop; the
    // events behind it are still handled.
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            quit_ = true;
        } else if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_RESIZED)
                UpdateScreenSize();
        } else {
            // SDL gives pointer positions in window units while the engine's screen is in drawable
            // pixels, which differ on dense displays, so both sizes are passed.
            input_.Handle(event, host_->GetEngine().GetInput(), window_->WindowSize(),
                          window_->DrawableSize());
        }
    }
    if (quit_) return false;
    UpdateScreenSize();

    // Stays empty for the first frame, which has no frame before it. Later it runs from start to
    // start, so it includes the wait at the end of the previous step.
    std::optional<double> sinceLastFrame;
    if (host_->FramesRun() > 0)
        sinceLastFrame = std::chrono::duration<double>(frameStart - lastFrame_).count();
    lastFrame_ = frameStart;
    // Set before the engine's frame, because the gate reads it during that call.
    drawing_ = draw;
    const auto engineStart = std::chrono::steady_clock::now();
    host_->Frame(sinceLastFrame);
    // The engine's time covers the whole host frame, drawing included; the draw's time leaves out
    // gathering the scene, so 7 ms of drawing with 1 ms of gathering records 6. An undrawn frame
    // records 0, since the renderer's last statistics belong to an earlier one.
    if (!options_.frameTimesPath.empty()) {
        const GlRenderer::Stats& drawn = renderer_->LastStats();
        frameTimes_.push_back({Milliseconds(std::chrono::steady_clock::now() - engineStart),
                               draw ? drawn.drawWallMilliseconds - drawn.gatherMilliseconds : 0.0});
    }
    drawing_ = true;

    if (draw) {
        double finish = 0.0;
        // Waiting for the GL to finish stalls the CPU, so it is done just when the statistics want
        // that time on its own.
        if (options_.stats) {
            const auto finishStart = std::chrono::steady_clock::now();
            glFinish();
            finish = Milliseconds(std::chrono::steady_clock::now() - finishStart);
        }
        window_->Present();
        ++shown_;
        // Taken before the sound opens and before the wait below, so neither counts in the
        // start-up or whole-frame times.
        const auto frameEnd = std::chrono::steady_clock::now();
        if (shown_ == 1) {
            stats_.startupMilliseconds = Milliseconds(frameEnd - options_.processStart);
            stats_.startupSinceExecMilliseconds = SinceProcessStart();
        }
        if (options_.stats) Measure(finish, Milliseconds(frameEnd - frameStart));
    }

    if (soundPending_) OpenSound();

    if (options_.fixedFrameTime <= 0.0f) {
        // Vsync may already have waited; this keeps to the frame rate where it does not.
        const int fps = host_->GetEngine().GetClock().TargetFrameRate();
        // A rate of 0 or less falls back to 60. The deadline counts from the frame's start: at 60
        // a second, 10 ms of work leaves about 6.7 ms to sleep, and after 20 ms the deadline has
        // passed and there is no sleep.
        const auto period = std::chrono::duration<double>(1.0 / (fps > 0 ? fps : 60));
        const auto due =
            frameStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        std::this_thread::sleep_until(due);
    }
    return true;
}

bool NativeRunner::WriteFrameTimes(const std::string& path) const {
    std::ofstream file(path);
    file << "frame,engine_ms,draw_ms\n";
    for (size_t i = 0; i < frameTimes_.size(); ++i)
        file << i + 1 << ',' << frameTimes_[i].engine << ',' << frameTimes_[i].draw << '\n';
    // Closing flushes the last rows, so a full disk shows in the stream's state; a failed opening
    // shows there as well.
    file.close();
    return static_cast<bool>(file);
}

// Expects shown_ to include this frame already. The first frame is kept apart and enters neither
// means nor maxima, so after three frames the sums hold two and n is 2. The early return also
// keeps n from being 0.
void NativeRunner::Measure(double finishMilliseconds, double frameMilliseconds) {
    const GlRenderer::Stats& s = renderer_->LastStats();
    stats_.frames = shown_;
    if (shown_ == 1) {
        stats_.firstFrameMilliseconds = s.drawWallMilliseconds;
        return;
    }
    gatherSum_ += s.gatherMilliseconds;
    submitSum_ += s.submitCpuMilliseconds;
    drawWallSum_ += s.drawWallMilliseconds;
    finishSum_ += finishMilliseconds;
    frameSum_ += frameMilliseconds;
    drawCallSum_ += s.drawCalls;
    stats_.maxDrawCalls = std::max(stats_.maxDrawCalls, s.drawCalls);
    stats_.maxSubmitCpuMilliseconds =
        std::max(stats_.maxSubmitCpuMilliseconds, s.submitCpuMilliseconds);
    const double n = shown_ - 1;
    stats_.meanGatherMilliseconds = gatherSum_ / n;
    stats_.meanSubmitCpuMilliseconds = submitSum_ / n;
    stats_.meanDrawWallMilliseconds = drawWallSum_ / n;
    stats_.meanFinishMilliseconds = finishSum_ / n;
    stats_.meanFrameMilliseconds = frameSum_ / n;
    stats_.meanDrawCalls = drawCallSum_ / n;
}

// Returns Open's code if that fails, otherwise 0, or 1 when an output could not be written. One
// failed output does not stop the others from being tried.
int NativeRunner::Run(const Options& options, std::ostream& out, std::ostream& err) {
    NativeRunner runner(options);
    std::string error;
    int code = 1;
    if (!runner.Open(err, &error, &code)) {
        err << "boxpack play: " << error << '\n';
        return code;
    }
    // Closing the window leaves the loop just as finishing does, so the recording, frame times,
    // screenshot and statistics are still produced.
    while (!runner.Finished())
        if (!runner.Step()) break;

    int result = 0;
    if (!runner.SaveRecording(&error)) {
        err << "boxpack play: " << error << '\n';
        result = 1;
    }
    if (!options.frameTimesPath.empty() && !runner.WriteFrameTimes(options.frameTimesPath)) {
        err << "boxpack play: cannot write the frame times to "
            << QuotedPath(options.frameTimesPath) << "\n";
        result = 1;
    }
    if (!options.screenshotPath.empty()) {
        const PixelImage picture = runner.Renderer().ReadPixels();
        if (!picture.WritePng(options.screenshotPath, &error)) {
            err << "boxpack play: cannot write the screenshot: " << error << '\n';
            result = 1;
        }
    }
    if (options.stats) {
        const Stats& s = runner.GetStats();
        SdlWindow& w = runner.Window();
        const Engine& engine = runner.GetEngine();
        out << "renderer: " << w.GlVersion() << " (" << w.GlRenderer() << "), "
            << runner.Renderer().Samples() << " samples per pixel, " << engine.ScreenWidth()
            << " x " << engine.ScreenHeight() << " pixels\n"
            << "start-up to the first frame shown: " << s.startupMilliseconds << " ms from main, ";
        if (s.startupSinceExecMilliseconds >= 0.0)
            out << s.startupSinceExecMilliseconds << " ms from the process's start\n";
        else
            out << "the process's start unknown\n";
        // The frame count includes the first frame, though the maxima, like the means, do not.
        out << "first frame's draw: " << s.firstFrameMilliseconds << " ms\n"
            << "frames: " << s.frames << " (the means below leave out the first)\n"
            << "draw calls per frame: mean " << s.meanDrawCalls << ", max " << s.maxDrawCalls
            << "\n"
            << "CPU submission per frame (this thread's CPU time in the draw): mean "
            << s.meanSubmitCpuMilliseconds << " ms, max " << s.maxSubmitCpuMilliseconds
            << " ms; of it gathering the scene " << s.meanGatherMilliseconds << " ms\n"
            << "draw per frame, wall time: mean " << s.meanDrawWallMilliseconds
            << " ms; then waiting for the GL to finish: mean " << s.meanFinishMilliseconds
            << " ms\n"
            << "whole frame: mean " << s.meanFrameMilliseconds << " ms\n";
    }
    return result;
}

}  // namespace boxpack
