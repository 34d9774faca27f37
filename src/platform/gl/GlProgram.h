#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/gl/GlApi.h"

namespace boxpack {

// A linked shader program. Needs the GL context current for its whole life; moving is not
// offered, so the program is destroyed exactly once.
class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // Compiles both stages and links them; false with the driver's log in `error`.
    bool Build(const char* name, const char* vertexSource, const char* fragmentSource,
               std::string* error);
    // Deletes the program (Id() is 0 after); Build may make it again.
    void Release();
    GLuint Id() const { return id_; }
    void Use() const { glUseProgram(id_); }
    // -1 for a uniform the program does not have (setting it does nothing). `name` is a
    // string literal: GL is asked once per name's address (the renderer asks every frame, and
    // a browser's glGetUniformLocation decodes the name and looks it up in script each time).
    GLint Uniform(const char* name) const;

private:
    GLuint id_ = 0;
    mutable std::vector<std::pair<const char*, GLint>> uniforms_;
};

}  // namespace boxpack
