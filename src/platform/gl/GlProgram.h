#pragma once

#include <string>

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
    // -1 for a uniform the program does not have (setting it does nothing).
    GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }

private:
    GLuint id_ = 0;
};

}  // namespace boxpack
