#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/FingerMap.h"

struct EmscriptenTouchEvent;
struct EmscriptenMouseEvent;
struct EmscriptenVisibilityChangeEvent;

namespace boxpack {

class AnalyticsUploader;
class Engine;
class FetchTransport;
class GlRenderer;
class WebAudioDevice;

// The game in a web page, on emscripten's browser interfaces: a WebGL2 context on the page's
// canvas `#canvas` driving the GL renderer, touch and mouse input, Web Audio through the mixer,
// the progress store and the analytics queue in a WebStorage folder, frames on the browser's
// animation frames. When the build list names an analytics collector, the queue goes to it
// through fetch, polled after every frame, and what is left is handed to a beacon when the page
// is hidden.
//
// Input: every finger is a pointer of its own (FingerMap: the first finger is pointer 0), the
// mouse is pointer 0 (its left button the primary button, its right one the secondary); a
// cancelled touch is released where the finger was last. The canvas's touches do not scroll,
// zoom or select. The canvas is kept at its CSS size times the device pixel ratio, checked
// every frame (resizes and rotations included). While the page is hidden no frame runs and
// the audio is suspended; when it shows again both go on where they were, the first frame
// after stepping one frame's time. A lost WebGL context (the GPU reset) stops the drawing, not
// the game; when the browser restores the context the renderer makes its objects again and the
// scene is drawn as it stands.
class WebRunner {
public:
    struct Options {
        std::string path;           // a build list or a scene file in the page's file system
        std::string dataDir;        // a mounted WebStorage folder
        std::string build = "dev";  // the game's build, named in every analytics event
        // Frames step this much game time whatever the time between them (0: the real time).
        float fixedFrameTime = 0.0f;
        // Frames to run before the game holds still on the last one (-1: no end), for pictures.
        int frames = -1;
    };

    explicit WebRunner(Options options);
    ~WebRunner();
    WebRunner(const WebRunner&) = delete;
    WebRunner& operator=(const WebRunner&) = delete;

    // Makes the context, the renderer, the engine and its back ends, loads the file and starts
    // the frames. False with the reason (no WebGL2, a broken file).
    bool Start(std::string* error);

    Engine& GetEngine() { return *engine_; }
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

    bool Frame(double time);
    void UpdateCanvasSize();
    // CSS pixels from the canvas's top-left to the engine's screen pixels (bottom-left, y up).
    Vec2 ToScreen(double cssX, double cssY) const;
    Vec2 ToCss(Vec2 screen) const;
    void Show(bool visible);

    Options options_;
    int context_ = 0;
    // Reads the engine's analytics queue: goes before the engine.
    std::unique_ptr<FetchTransport> transport_;
    std::unique_ptr<AnalyticsUploader> uploader_;
    std::unique_ptr<Engine> engine_;
    WebAudioDevice* audio_ = nullptr;  // owned by the engine
    GlRenderer* renderer_ = nullptr;   // owned by the engine
    FingerMap fingers_;
    bool mouseDown_ = false;
    bool running_ = false;   // frames run (the page shows)
    bool looping_ = false;   // an animation-frame callback is asked for
    double lastTime_ = -1;   // the last frame's time, ms; negative: the next is a first frame
    double cssWidth_ = 0.0;  // the canvas's CSS size
    double cssHeight_ = 0.0;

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

private:
    FrameTimes frameTimes_;
};

}  // namespace boxpack
