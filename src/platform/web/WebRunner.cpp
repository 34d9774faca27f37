#include "platform/web/WebRunner.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/BuildList.h"
#include "platform/gl/GlRenderer.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/host/Host.h"
#include "platform/input/Input.h"
#include "platform/net/AnalyticsUploader.h"
#include "platform/render/Camera.h"
#include "platform/sim/StateDump.h"
#include "platform/storage/FileWriter.h"
#include "platform/ui/RectTransform.h"
#include "platform/web/FetchTransport.h"
#include "platform/web/WebAudioDevice.h"
#include "platform/web/WebHaptics.h"
#include "platform/web/WebShareSheet.h"
#include "platform/web/WebStorage.h"

namespace boxpack {

namespace {

constexpr const char* kCanvas = "#canvas";
// The sounds' samples made after each frame until all are: about a twelfth of a second,
// about half a millisecond natively and a few in the page at a budget phone's speed (a whole
// sound at once was up to 5 ms natively, a long task on a phone), so about fifty frames.
constexpr size_t kSoundSamplesPerFrame = 4096;

// The canvas's top-left in the viewport, CSS pixels (for events on the whole document).
EM_JS(void, CanvasOrigin, (double* x, double* y), {
    const rect = Module.canvas.getBoundingClientRect();
    HEAPF64[x >> 3] = rect.left;
    HEAPF64[y >> 3] = rect.top;
});

// The canvas's CSS size, as emscripten_get_element_css_size reads it (its bounding box), read
// again only after something may have changed it: every read makes the browser bring its layout
// up to date in the middle of the frame, which was the page's costliest call to the browser
// each frame (8 % of the page's frame on the level's first screen, in a profile at 4x CPU). A
// resize of the window marks it before the frame (so a turn of the phone shows in the same frame,
// as before); a change of the canvas's own box after it (a ResizeObserver), the next frame. Without
// a ResizeObserver it is read every frame.
EM_JS(void, CanvasCssSize, (double* width, double* height), {
    let size = Module.boxpackCanvasSize;
    if (!size) {
        size = Module.boxpackCanvasSize = {stale : true, watched : false};
        if (typeof ResizeObserver == 'function') {
            const mark = function() {
                size.stale = true;
            };
            new ResizeObserver(mark).observe(Module.canvas);
            window.addEventListener('resize', mark);
            size.watched = true;
        }
    }
    if (size.stale || !size.watched) {
        const rect = Module.canvas.getBoundingClientRect();
        size.width = rect.width;
        size.height = rect.height;
        size.stale = false;
    }
    HEAPF64[width >> 3] = size.width;
    HEAPF64[height >> 3] = size.height;
});

// No long-press menu on the canvas. `Module.boxpack` inspects the running game (the page's
// tests use it; see docs/web.md): dump() the world state as `boxpack sim --dump` writes it,
// screenPoint(path) where a node shows (a widget's centre, else its position) and
// worldPoint(x, y, z) where a world point shows, both in CSS pixels from the canvas's top-left
// (null when there is no such node or no camera); frameTimes() the frames' count, mean and
// longest time in ms since the last call, and the mean of it in the renderer's GL calls (draw);
// memoryBytes() the module's memory; resolution() the canvas's pixels and the 3D scene's scale.
EM_JS(void, PreparePage, (), {
    Module.canvas.addEventListener(
        'contextmenu', function(e) { e.preventDefault(); });
    const point = function(ok) {
        if (!ok) return null;
        const at = Module._boxpack_point_buffer() >> 3;
        return {x : HEAPF64[at], y : HEAPF64[at + 1]};
    };
    Module.boxpack = {dump : function(){return JSON.parse(UTF8ToString(Module._boxpack_dump())); },
        screenPoint : function(path) {
    const bytes = new TextEncoder().encode(path);
    const buffer = Module._boxpack_path_buffer();
    const room = Module._boxpack_path_capacity() - 1;
    if (bytes.length > room) return null;
    HEAPU8.set(bytes, buffer);
    HEAPU8[buffer + bytes.length] = 0;
    return point(Module._boxpack_screen_point());
        },
        worldPoint : function(x, y, z) {
    return point(Module._boxpack_world_point(x, y, z)); },
        frameTimes : function() {
    const count = Module._boxpack_take_frame_times();
    const at = Module._boxpack_point_buffer() >> 3;
    const listed = Module._boxpack_listed_frame_times() >> 2;
    return {
        count : count,
        mean : count > 0 ? HEAPF64[at] / count : 0,
        max : HEAPF64[at + 1],
        draw : count > 0 ? HEAPF64[at + 2] / count : 0,
        frames : Array.from(HEAPF32.subarray(listed, listed + HEAPF64[at + 3]))
    };
        },
        memoryBytes : function() {
    return HEAP8.length; },
        resolution : function() {
    const at = Module._boxpack_resolution() >> 3;
    return {width : HEAPF64[at], height : HEAPF64[at + 1], scene : HEAPF64[at + 2]}; }
};
});

WebRunner* current = nullptr;

// Room for the path screenPoint asks about, and the point it answers.
constexpr size_t kPathCapacity = 1024;
char pathBuffer[kPathCapacity];
double pointBuffer[4];
// The frames' times the last frameTimes() took.
std::vector<float> listedFrameTimes;

// The page's WebGL2 context, made early by web/page-pre.js (or now, if it has not run yet),
// registered with emscripten's GL layer as emscripten_webgl_create_context would: its handle,
// or 0 without WebGL2. The renderer uses WebGL2's core only, so no extension is enabled (that
// takes a round trip to the GPU process for each).
EM_JS(int, AdoptContext, (), {
    const gl = Module.boxpackMakeContext ? Module.boxpackMakeContext() : null;
    if (!gl) return 0;
    return GL.registerContext(
        gl, {majorVersion : 2, minorVersion : 0, enableExtensionsByDefault : false});
});

// Asks the page for a scene file of the build (web/page-pre.js writes it into the file system
// when it comes): `urgent`, a load waits for it (the page shows that, and a failure with a
// retry); else it is fetched ahead, in the background.
EM_JS(void, WantSceneFile, (const char* file, int urgent), {
    if (Module.boxpackWantScene) Module.boxpackWantScene(UTF8ToString(file), !!urgent);
});

// The page's safe-area insets (env(safe-area-inset-*): what a notch or a home indicator covers
// of a page that covers the whole screen), CSS pixels: left, top, right, bottom.
EM_JS(void, ReadSafeArea, (double* out), {
    let probe = Module.boxpackInsetProbe;
    if (!probe) {
        probe = document.createElement('div');
        probe.style.cssText = 'position:fixed;visibility:hidden;pointer-events:none;padding:' +
                              'env(safe-area-inset-top) env(safe-area-inset-right) ' +
                              'env(safe-area-inset-bottom) env(safe-area-inset-left)';
        document.body.appendChild(probe);
        Module.boxpackInsetProbe = probe;
    }
    const style = getComputedStyle(probe);
    const at = out >> 3;
    HEAPF64[at] = parseFloat(style.paddingLeft) || 0;
    HEAPF64[at + 1] = parseFloat(style.paddingTop) || 0;
    HEAPF64[at + 2] = parseFloat(style.paddingRight) || 0;
    HEAPF64[at + 3] = parseFloat(style.paddingBottom) || 0;
});

// A scene of the build starts loading (web/page-pre.js asks for lasting storage once there is
// progress to keep).
EM_JS(void, AnnounceScene, (), {
    if (Module.boxpackSceneStarted) Module.boxpackSceneStarted();
});

EM_JS(void, AnnounceFirstFrame, (), {
    if (Module.onFirstFrame) Module.onFirstFrame();
});

}  // namespace

WebRunner::WebRunner(Options options) : options_(std::move(options)) {
    current = this;
}

WebRunner::~WebRunner() {
    current = nullptr;
    emscripten_html5_remove_all_event_listeners();
    host_.reset();
    if (context_ > 0) emscripten_webgl_destroy_context(context_);
}

Engine& WebRunner::GetEngine() {
    return host_->GetEngine();
}

bool WebRunner::Start(std::string* error) {
    const auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    context_ = AdoptContext();
    if (context_ <= 0) return fail("this browser offers no WebGL2");
    emscripten_webgl_make_context_current(context_);

    Host::Options run;
    run.path = options_.path;
    run.dataDir = options_.dataDir;
    run.files = &WebStorage::Files();
    run.build = options_.build;
    // The page reads its boot scene alone: checking the whole build first would hold back its
    // first frame by a tenth of a second and more (docs/sim.md), and the build it serves is one
    // `boxpack check` and the native runners read whole.
    // The level scenes after the first are fetched as play reaches them (web/page-pre.js):
    // each load waits for its file (SceneFileReady).
    run.check = BuildLoader::Check::BootSceneFetchingRest;
    run.fixedFrameTime = options_.fixedFrameTime;
    run.frames = options_.frames;
    run.today = options_.today;
    // The log holds the game's diagnostics as well as its faults: the console's log, not its
    // errors.
    run.log = [](const std::string& line) { emscripten_log(EM_LOG_CONSOLE, "%s", line.c_str()); };
    run.transport = []() -> std::unique_ptr<HttpTransport> {
        return std::make_unique<FetchTransport>();
    };
    host_ = std::make_unique<Host>(std::move(run));
    host_->GetEngine().SetSceneGate(
        [this](int index, const std::string& file) { return SceneFileReady(index, file); });
    preparing_ =
        GlRenderer::Prepare(host_->GetEngine().GetErrorLog(), GlRenderer::ErrorChecks::FirstFrame);
    emscripten_set_timeout(&WebRunner::OnStartDrawing, 0, this);
    return true;
}

void WebRunner::OnStartDrawing(void* self) {
    static_cast<WebRunner*>(self)->StartDrawing();
}

void WebRunner::StartDrawing() {
    Engine& engine = host_->GetEngine();
    std::string why;
    if (!preparing_->Start(&why)) {
        preparing_.reset();
        if (options_.onFailure) options_.onFailure("the renderer cannot start: " + why);
        return;
    }
    renderer_ = preparing_.get();
    engine.SetRenderer(std::move(preparing_));
    if (!host_->Open(&why)) {
        if (options_.onFailure) options_.onFailure(why);
        return;
    }
    auto audio = std::make_unique<WebAudioDevice>(engine.GetErrorLog());
    audio_ = audio.get();
    engine.SetAudio(std::move(audio));
    MixerDevice::SetClipLengths(engine);
    engine.SetHaptics(std::make_unique<WebHaptics>());
    engine.SetShareSheet(std::make_unique<WebShareSheet>());

    PreparePage();
    UpdateCanvasSize();
    emscripten_set_timeout(&WebRunner::OnLoad, 0, this);
}

void WebRunner::OnLoad(void* self) {
    static_cast<WebRunner*>(self)->Load();
}

void WebRunner::Load() {
    std::string why;
    if (!host_->Load(&why)) {
        if (options_.onFailure) options_.onFailure(why);
        return;
    }

    emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, &WebRunner::OnTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, &WebRunner::OnTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, &WebRunner::OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, &WebRunner::OnTouch);
    emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, &WebRunner::OnMouse);
    // Moves and releases anywhere on the page, so a drag that leaves the canvas still ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE,
                                      &WebRunner::OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE,
                                    &WebRunner::OnMouse);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, &WebRunner::OnVisibility);
    emscripten_set_webglcontextlost_callback(kCanvas, this, EM_TRUE, &WebRunner::OnContextLost);
    emscripten_set_webglcontextrestored_callback(kCanvas, this, EM_TRUE,
                                                 &WebRunner::OnContextRestored);

    EmscriptenVisibilityChangeEvent visibility;
    Show(emscripten_get_visibility_status(&visibility) != EMSCRIPTEN_RESULT_SUCCESS ||
         !visibility.hidden);
}

void WebRunner::Show(bool visible) {
    if (visible && !running_) {
        running_ = true;
        lastTime_ = -1;
        resolution_.Interrupt();
        audio_->Resume();
        // A loop that has not reached its end yet goes on: a second one would step twice.
        if (!looping_) {
            looping_ = true;
            emscripten_request_animation_frame_loop(&WebRunner::OnFrame, this);
        }
    } else if (!visible && running_) {
        // The loop ends at its next callback, which does not run while the page is hidden.
        running_ = false;
        audio_->Pause();
        // No frame polls the upload while hidden, and the page may never come back.
        if (AnalyticsUploader* uploader = host_->Uploader()) uploader->Beacon();
        // Nothing waits in the writer between frames; should anything, it is written first.
        host_->GetEngine().GetFileWriter().Flush();
        WebStorage::Flush();
    }
}

bool WebRunner::SceneFileReady(int index, const std::string& file) {
    if (access(file.c_str(), F_OK) != 0) {
        if (file != waitingFor_) WantSceneFile(file.c_str(), 1);
        waitingFor_ = file;
        return false;
    }
    waitingFor_.clear();
    AnnounceScene();
    // The levels after this one are played next: fetched while it is played, they are there
    // when it is passed, offline too (the service worker keeps what the page fetched).
    // A scene apart from the build's order (a daily level): nothing after it to fetch ahead.
    if (index < 0) return true;
    const BuildList& build = host_->GetEngine().GetBuildList();
    const size_t end = std::min(build.scenes.size(), static_cast<size_t>(index) + 1 + kScenesAhead);
    for (size_t next = static_cast<size_t>(index) + 1; next < end; ++next)
        if (access(build.scenes[next].c_str(), F_OK) != 0)
            WantSceneFile(build.scenes[next].c_str(), 0);
    return true;
}

int WebRunner::OnFrame(double time, void* self) {
    return static_cast<WebRunner*>(self)->Frame(time) ? EM_TRUE : EM_FALSE;
}

bool WebRunner::Frame(double time) {
    if (!running_) {
        looping_ = false;
        return false;
    }
    const double frameStart = emscripten_get_now();
    // The governor first, so that a step of the canvas and the scene shows in the same frame.
    GovernResolution(time);
    UpdateCanvasSize();
    // After the frames asked for, the page holds still on the last one: it cannot close.
    if (host_->Finished()) return true;
    std::optional<double> sinceLastFrame;
    if (lastTime_ >= 0.0) sinceLastFrame = (time - lastTime_) / 1000.0;

    const bool first = host_->FramesRun() == 0;
    lastTime_ = time;
    const double start = emscripten_get_now();
    host_->Frame(sinceLastFrame);
    const double spent = emscripten_get_now() - start;
    ++frameTimes_.count;
    frameTimes_.totalMilliseconds += spent;
    frameTimes_.maxMilliseconds = std::max(frameTimes_.maxMilliseconds, spent);
    if (frameTimes_.milliseconds.size() < kMaxListedFrames)
        frameTimes_.milliseconds.push_back(static_cast<float>(spent));
    if (!renderer_->IsContextLost()) {
        const GlRenderer::Stats& drawn = renderer_->LastStats();
        frameTimes_.drawMilliseconds += drawn.drawWallMilliseconds - drawn.gatherMilliseconds;
    }
    if (first) AnnounceFirstFrame();
    // The sounds are made after the first frame, a slice a frame, rather than before it: none
    // can be heard before a gesture starts the output (which makes what is left). Then the
    // textures not shown yet, one a frame, so that none is made by a frame of play.
    if (!first && !audio_->SynthesizeSome(kSoundSamplesPerFrame)) renderer_->PrepareNextTexture();
    lastWorkMilliseconds_ = emscripten_get_now() - frameStart;
    return true;
}

void WebRunner::GovernResolution(double time) {
    if (options_.frames >= 0 || lastTime_ < 0.0) return;
    if (resolution_.AddFrame(time - lastTime_, lastWorkMilliseconds_))
        renderer_->SetSceneScale(resolution_.SceneScale());
}

void WebRunner::UpdateCanvasSize() {
    double w = 0.0, h = 0.0;
    CanvasCssSize(&w, &h);
    // A turn of the phone moves the notch: the insets are read again with every new size.
    const bool resized = w != cssWidth_ || h != cssHeight_;
    cssWidth_ = w;
    cssHeight_ = h;
    resolution_.SetDisplay(w, h, emscripten_get_device_pixel_ratio());
    const auto [pw, ph] = resolution_.Surface();
    int cw = 0, ch = 0;
    emscripten_get_canvas_element_size(kCanvas, &cw, &ch);
    if (cw != pw || ch != ph) emscripten_set_canvas_element_size(kCanvas, pw, ph);
    Engine& engine = host_->GetEngine();
    // Every change of the screen size moves the scene's change epoch: only on a change.
    const bool surfaced = pw != engine.ScreenWidth() || ph != engine.ScreenHeight();
    if (surfaced) engine.SetScreenSize(pw, ph);
    if (resized) ReadSafeArea(insetsCss_);
    if ((resized || surfaced) && w > 0.0 && h > 0.0) {
        const double sx = pw / w, sy = ph / h;
        engine.SetSafeAreaInsets(
            {static_cast<float>(insetsCss_[0] * sx), static_cast<float>(insetsCss_[1] * sy),
             static_cast<float>(insetsCss_[2] * sx), static_cast<float>(insetsCss_[3] * sy)});
    }
}

Vec2 WebRunner::ToScreen(double cssX, double cssY) const {
    const float w = static_cast<float>(host_->GetEngine().ScreenWidth());
    const float h = static_cast<float>(host_->GetEngine().ScreenHeight());
    const float sx = cssWidth_ > 0.0 ? w / static_cast<float>(cssWidth_) : 1.0f;
    const float sy = cssHeight_ > 0.0 ? h / static_cast<float>(cssHeight_) : 1.0f;
    return {static_cast<float>(cssX) * sx, h - static_cast<float>(cssY) * sy};
}

int WebRunner::OnTouch(int type, const EmscriptenTouchEvent* event, void* userData) {
    auto* self = static_cast<WebRunner*>(userData);
    Input& input = self->host_->GetEngine().GetInput();
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& touch = event->touches[i];
        if (!touch.isChanged) continue;
        const Vec2 at = self->ToScreen(touch.targetX, touch.targetY);
        const int64_t finger = touch.identifier;
        switch (type) {
            case EMSCRIPTEN_EVENT_TOUCHSTART:
                input.Queue(PointerAction::Press(at, self->fingers_.Down(finger, at)));
                break;
            case EMSCRIPTEN_EVENT_TOUCHMOVE:
                if (auto pointer = self->fingers_.Moved(finger, at))
                    input.Queue(PointerAction::Move(at, *pointer));
                break;
            case EMSCRIPTEN_EVENT_TOUCHEND:
                if (auto lifted = self->fingers_.Up(finger))
                    input.Queue(PointerAction::Release(at, lifted->pointer));
                break;
            case EMSCRIPTEN_EVENT_TOUCHCANCEL:
                // The browser took the touch over: the finger is lifted where it last was.
                if (auto lifted = self->fingers_.Up(finger))
                    input.Queue(PointerAction::Release(lifted->at, lifted->pointer));
                break;
            default:
                break;
        }
    }
    // Handled: no scrolling, zooming, or mouse events made up from the touches (a cancel
    // cannot be refused).
    return type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? EM_FALSE : EM_TRUE;
}

int WebRunner::OnMouse(int type, const EmscriptenMouseEvent* event, void* userData) {
    auto* self = static_cast<WebRunner*>(userData);
    double left = 0.0, top = 0.0;
    CanvasOrigin(&left, &top);
    const Vec2 at = self->ToScreen(event->clientX - left, event->clientY - top);
    Input& input = self->host_->GetEngine().GetInput();
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        input.Queue(PointerAction::Move(at));
        return EM_FALSE;
    }
    PointerButton button;
    if (event->button == 0)
        button = PointerButton::Primary;
    else if (event->button == 2)
        button = PointerButton::Secondary;
    else
        return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        self->mouseDown_ = true;
        input.Queue(PointerAction::Press(at, 0, button));
        return EM_TRUE;
    }
    // A release outside the canvas of a press that did not start on it is not ours.
    if (!self->mouseDown_) return EM_FALSE;
    if (button == PointerButton::Primary) self->mouseDown_ = false;
    input.Queue(PointerAction::Release(at, 0, button));
    return EM_FALSE;
}

std::optional<Vec2> WebRunner::ScreenPoint(const std::string& path) {
    Node* node = host_->GetEngine().GetScene().Find(path);
    if (node == nullptr) return std::nullopt;
    if (RectTransform* rect = node->GetComponent<RectTransform>())
        return ToCss(rect->ScreenRect().Center());
    return WorldPoint(node->Position());
}

std::optional<Vec2> WebRunner::WorldPoint(Vec3 world) {
    const Camera* camera = Camera::Main(host_->GetEngine().GetScene());
    if (camera == nullptr) return std::nullopt;
    const Vec3 at = camera->WorldToScreenPoint(world);
    return ToCss(Vec2(at.x, at.y));
}

Vec2 WebRunner::ToCss(Vec2 screen) const {
    const float w = static_cast<float>(host_->GetEngine().ScreenWidth());
    const float h = static_cast<float>(host_->GetEngine().ScreenHeight());
    return {w > 0.0f ? screen.x * static_cast<float>(cssWidth_) / w : 0.0f,
            h > 0.0f ? (h - screen.y) * static_cast<float>(cssHeight_) / h : 0.0f};
}

int WebRunner::OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void* userData) {
    static_cast<WebRunner*>(userData)->Show(!event->hidden);
    return EM_FALSE;
}

int WebRunner::OnContextLost(int, const void*, void* userData) {
    auto* self = static_cast<WebRunner*>(userData);
    emscripten_log(EM_LOG_CONSOLE | EM_LOG_WARN,
                   "boxpack: the WebGL context is lost; the picture comes back when the "
                   "browser restores it");
    self->renderer_->ContextLost();
    // Handled: refusing the default is what lets the browser restore the context.
    return EM_TRUE;
}

int WebRunner::OnContextRestored(int, const void*, void* userData) {
    auto* self = static_cast<WebRunner*>(userData);
    emscripten_webgl_make_context_current(self->context_);
    std::string why;
    if (!self->renderer_->ContextRestored(&why)) {
        emscripten_log(EM_LOG_CONSOLE | EM_LOG_ERROR,
                       "boxpack: the WebGL context came back, but the renderer cannot start: %s",
                       why.c_str());
        return EM_TRUE;
    }
    // The scene as it stands, now: a page holding still on its last frame draws no other.
    self->host_->GetEngine().GetRenderer().Draw(self->host_->GetEngine().GetScene());
    return EM_TRUE;
}

}  // namespace boxpack

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* boxpack_dump() {
    static std::string text;
    if (boxpack::current == nullptr) return "null";
    text = boxpack::DumpWorld(boxpack::current->GetEngine()).dump();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE char* boxpack_path_buffer() {
    return boxpack::pathBuffer;
}

EMSCRIPTEN_KEEPALIVE int boxpack_path_capacity() {
    return static_cast<int>(boxpack::kPathCapacity);
}

EMSCRIPTEN_KEEPALIVE double* boxpack_point_buffer() {
    return boxpack::pointBuffer;
}

static int Answer(std::optional<boxpack::Vec2> point) {
    if (!point) return 0;
    boxpack::pointBuffer[0] = point->x;
    boxpack::pointBuffer[1] = point->y;
    return 1;
}

EMSCRIPTEN_KEEPALIVE int boxpack_screen_point() {
    if (boxpack::current == nullptr) return 0;
    boxpack::pathBuffer[boxpack::kPathCapacity - 1] = 0;
    return Answer(boxpack::current->ScreenPoint(boxpack::pathBuffer));
}

EMSCRIPTEN_KEEPALIVE int boxpack_take_frame_times() {
    if (boxpack::current == nullptr) return 0;
    auto times = boxpack::current->TakeFrameTimes();
    boxpack::pointBuffer[0] = times.totalMilliseconds;
    boxpack::pointBuffer[1] = times.maxMilliseconds;
    boxpack::pointBuffer[2] = times.drawMilliseconds;
    boxpack::pointBuffer[3] = static_cast<double>(times.milliseconds.size());
    boxpack::listedFrameTimes = std::move(times.milliseconds);
    return times.count;
}

EMSCRIPTEN_KEEPALIVE double* boxpack_resolution() {
    if (boxpack::current == nullptr) return boxpack::pointBuffer;
    const boxpack::Engine& engine = boxpack::current->GetEngine();
    boxpack::pointBuffer[0] = engine.ScreenWidth();
    boxpack::pointBuffer[1] = engine.ScreenHeight();
    boxpack::pointBuffer[2] = boxpack::current->SceneScale();
    return boxpack::pointBuffer;
}

EMSCRIPTEN_KEEPALIVE const float* boxpack_listed_frame_times() {
    return boxpack::listedFrameTimes.data();
}

EMSCRIPTEN_KEEPALIVE int boxpack_world_point(float x, float y, float z) {
    if (boxpack::current == nullptr) return 0;
    return Answer(boxpack::current->WorldPoint(boxpack::Vec3(x, y, z)));
}
}
