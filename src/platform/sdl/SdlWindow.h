#pragma once

#include <memory>
#include <string>

#include "platform/core/Math.h"

struct SDL_Window;

namespace boxpack {

// The game's window with its OpenGL ES 3.0 context, over SDL2: resizable, high-DPI aware (the
// drawable may have more pixels than the window has screen units), current on the thread that
// opened it. One window at a time.
class SdlWindow {
public:
    struct Options {
        int width = 540;  // screen units (portrait by default)
        int height = 960;
        std::string title = "boxpack";
        bool hidden = false;  // for tests that need a context but no visible window
    };

    // Opens the window and its context; null with the reason when SDL has no display, or the
    // display offers no OpenGL ES 3.0 context.
    static std::unique_ptr<SdlWindow> Open(const Options& options, std::string* error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Window* Handle() const { return window_; }
    // The window's size in screen units, and its drawable size in pixels.
    Vec2 WindowSize() const;
    Vec2 DrawableSize() const;
    // Shows the frame drawn into the window's framebuffer.
    void Present();
    // Asks for a new size in screen units (tests; users drag the border).
    void Resize(int width, int height);
    // What the driver reports, e.g. "OpenGL ES 3.2 Mesa 22.3.6".
    const std::string& GlVersion() const { return version_; }
    const std::string& GlRenderer() const { return renderer_; }
    bool VsyncOn() const { return vsync_; }

private:
    SdlWindow() = default;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::string version_;
    std::string renderer_;
    bool vsync_ = false;
};

}  // namespace boxpack
