#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/FingerMap.h"
#include "platform/render/ResolutionGovernor.h"

struct EmscriptenTouchEvent;
struct EmscriptenMouseEvent;
struct EmscriptenVisibilityChangeEvent;

namespace boxpack {

class Engine;
class GlRenderer;
class Host;
class WebAudioDevice;

// The game in a web page: the host (Host, which keeps the progress store and the analytics
// queue in a WebStorage folder) on emscripten's browser interfaces: a WebGL2 context on the
// page's canvas `#canvas` driving the GL renderer, touch and mouse input, Web Audio through the
// mixer, frames on the browser's animation frames, and fetch for the upload to the build list's
// collector (what is left is handed to a beacon when the page is hidden).
//
// Input: every finger is a pointer of its own (FingerMap: the first finger is pointer 0), the
// mouse is pointer 0 (its left button the primary button, its right one the secondary); a
// cancelled touch is released where the finger was last. The canvas's touches do not scroll,
// zoom or select. The canvas is kept at its CSS size times the device pixel ratio, checked
// every frame (resizes and rotations included), up to a cap by pixel count; the 3D scene's
// resolution follows the frames' pace (ResolutionGovernor), the text and widgets stay at the
// canvas's. While the page is hidden no frame runs and
// the audio is suspended; when it shows again both go on where they were, the first frame
// after stepping one frame's time. A lost WebGL context (the GPU reset) stops the drawing, not
// the game; when the browser restores the context the renderer makes its objects again and the
// scene is drawn as it stands. The level scenes after the first are not in the page's first
// download: a load waits for its scene file (the engine's scene gate) while the page fetches
// it (web/page-pre.js), and the next few are fetched ahead while a level is played.
class WebRunner {
public:
    struct Options {
        std::string path;           // a build list or a scene file in the page's file system
        std::string dataDir;        // a mounted WebStorage folder
        std::string build = "dev";  // the game's build, named in every analytics event
        // Frames step this much game time whatever the time between them (0: the real time).
        float fixedFrameTime = 0.0f;
        // Frames to run, after which the game holds still on the last one (-1: no end), as
        // `boxpack play --frames` runs them (the page cannot close).
        int frames = -1;
        // Today's date (UtcDate day number) for the engine's clock; none: the page's clock.
        std::optional<int> today;
        // Told why the game cannot start when that is found after Start returned (a broken
        // file): the runner then runs no frame.
        std::function<void(const std::string&)> onFailure;
    };

    explicit WebRunner(Options options);
    ~WebRunner();
    WebRunner(const WebRunner&) = delete;
    WebRunner& operator=(const WebRunner&) = delete;

    // Makes the context, the engine and what the renderer needs no GL for; then, in tasks of
    // the page's own (so that the browser can draw and answer in between), the renderer's GL
    // objects and the engine's back ends, then loads the file and starts the frames. False
    // with the reason when the first part fails (no WebGL2); a later failure (the renderer's
    // shaders, a broken file) goes to Options::onFailure.
    bool Start(std::string* error);

    Engine& GetEngine();
    // Where the node at `path` shows (a widget's centre, else its position through the main
    // camera), and where a world point shows: CSS pixels from the canvas's top-left. Empty when
    // there is no such node or no camera.
    std::optional<Vec2> ScreenPoint(const std::string& path);
    std::optional<Vec2> WorldPoint(Vec3 world);

private:
    static int OnFrame(double time, void* self);
    static int OnTouch(int type, const EmscriptenTouchEvent* event, void* self);
    static int OnMouse(int type, const EmscriptenMouseEvent* event, void* self);
    static int OnVisibility(int type, const EmscriptenVisibilityChangeEvent* event, void* self);
    static int OnContextLost(int type, const void* reserved, void* self);
    static int OnContextRestored(int type, const void* reserved, void* self);

    static void OnStartDrawing(void* self);
    static void OnLoad(void* self);
    // The second and third parts of Start: the renderer's GL objects and the engine's
    // services, then the file.
    void StartDrawing();
    void Load();
    bool Frame(double time);
    void UpdateCanvasSize();
    // Feeds the time since the last frame and the page's work in that frame to the resolution
    // governor (the real time only: fixed frames, which pictures are taken of, keep the full
    // resolution).
    void GovernResolution(double time);
    // CSS pixels from the canvas's top-left to the engine's screen pixels (bottom-left, y up).
    Vec2 ToScreen(double cssX, double cssY) const;
    Vec2 ToCss(Vec2 screen) const;
    void Show(bool visible);
    // The engine's scene gate: whether a build scene's file is in the page's file system; if
    // not, the page is asked for it. When it is, the kScenesAhead scenes after it are asked for
    // in the background.
    bool SceneFileReady(int index, const std::string& file);
    static constexpr size_t kScenesAhead = 3;

    Options options_;
    int context_ = 0;
    std::unique_ptr<Host> host_;
    WebAudioDevice* audio_ = nullptr;        // owned by the host's engine
    GlRenderer* renderer_ = nullptr;         // owned by the host's engine
    std::unique_ptr<GlRenderer> preparing_;  // the renderer until it has started
    FingerMap fingers_;
    ResolutionGovernor resolution_;
    bool mouseDown_ = false;
    bool running_ = false;   // frames run (the page shows)
    bool looping_ = false;   // an animation-frame callback is asked for
    double lastTime_ = -1;   // the last frame's time, ms; negative: the next is a first frame
    double cssWidth_ = 0.0;  // the canvas's CSS size
    double cssHeight_ = 0.0;
    std::string waitingFor_;  // the scene file a load waits for; empty: none
    // The page's safe-area insets in CSS pixels (left, top, right, bottom), read with each new
    // CSS size and given to the engine in its pixels.
    double insetsCss_[4] = {};
    // The page's work in the last frame, all of it, ms.
    double lastWorkMilliseconds_ = 0.0;

public:
    // The wall time of the frames since the last reset (the engine's frame and the renderer's
    // calls; the page has one thread), for the measurements; of it, the renderer's draw after
    // gathering the scene (its GL calls, which WebGL hands to the GPU process); and each
    // frame's time, the first kMaxListedFrames of them (a measurement's percentiles).
    static constexpr size_t kMaxListedFrames = 1 << 16;
    struct FrameTimes {
        int count = 0;
        double totalMilliseconds = 0.0;
        double maxMilliseconds = 0.0;
        double drawMilliseconds = 0.0;
        std::vector<float> milliseconds;
    };
    FrameTimes TakeFrameTimes() { return std::exchange(frameTimes_, {}); }
    float SceneScale() const { return resolution_.SceneScale(); }

private:
    FrameTimes frameTimes_;
};

}  // namespace boxpack
