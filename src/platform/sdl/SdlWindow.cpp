/*
 * Opens an SDL window with an OpenGL ES 3 context and wraps its sizes, buffer swap and resizing.
 * Open sets the context attributes, tries two ways of making the window and context, makes the
 * context current and only then asks the driver for its strings. The object owns both handles and
 * one start of SDL's video, all given back by the destructor, on a failed Open too.
 */
#include "platform/sdl/SdlWindow.h"

#include <SDL.h>

#include "platform/gl/GlApi.h"

namespace boxpack {

std::unique_ptr<SdlWindow> SdlWindow::Open(const Options& options, std::string* error) {
    // The message is built before the half-made window is destroyed, so SDL's error text is still
    // that of the failed call.
    const auto fail = [&](const std::string& what) -> std::unique_ptr<SdlWindow> {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("cannot start SDL's video");
    std::unique_ptr<SdlWindow> w(new SdlWindow());

    // SDL reads these attributes when it creates the window and context, so they have to be set
    // before the loop below.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The renderer draws into its own targets (multisampled there) and copies the result, so the
    // window's framebuffer needs neither depth nor samples.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    // On X11, EGL is the quicker way to an ES context (and the one the web build's WebGL2
    // resembles); where it fails, SDL's default (GLX) gets a second try.
    for (const char* egl : {"1", "0"}) {
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, egl);
        w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                      SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
        if (w->window_ != nullptr) w->context_ = SDL_GL_CreateContext(w->window_);
        if (w->context_ != nullptr) break;
        // The window goes with its failed context, as the next try needs one made under the other
        // hint. Nulling it lets the check after the loop see that both tries failed.
        if (w->window_ != nullptr) SDL_DestroyWindow(w->window_);
        w->window_ = nullptr;
    }
    if (w->window_ == nullptr) return fail("cannot open a window with an OpenGL ES 3.0 context");
    if (SDL_GL_MakeCurrent(w->window_, w->context_) != 0)
        return fail("cannot make the OpenGL ES context current");
    // A refused swap interval is no error: the window works without vsync, and VsyncOn reports it.
    w->vsync_ = SDL_GL_SetSwapInterval(1) == 0;
    // glGetString needs a current context. A null result becomes an empty string, which the
    // version check below refuses.
    const auto text = [](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s != nullptr ? s : "");
    };
    w->version_ = text(GL_VERSION);
    w->renderer_ = text(GL_RENDERER);
    // rfind from position 0 tests the start only: "OpenGL ES 3.2 Mesa" passes, "OpenGL ES 2.0"
    // does not.
    if (w->version_.rfind("OpenGL ES 3", 0) != 0) {
        if (error) *error = "the context is not OpenGL ES 3 but '" + w->version_ + "'";
        return nullptr;
    }
    return w;
}

SdlWindow::~SdlWindow() {
    // The context goes before the window it was made for, and the video subsystem last.
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Vec2 SdlWindow::WindowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 SdlWindow::DrawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void SdlWindow::Present() {
    SDL_GL_SwapWindow(window_);
}

void SdlWindow::Resize(int width, int height) {
    SDL_SetWindowSize(window_, width, height);
}

}  // namespace boxpack
