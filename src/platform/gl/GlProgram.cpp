/*
 * Compiles and links a pair of shaders into one program and remembers where its uniforms are.
 * Build works on a new program and replaces the held one only after linking succeeds, so a failed
 * build leaves the earlier program in use. Locations belong to one linked program, so Build and
 * Release both empty the remembered list.
 */
#include "platform/gl/GlProgram.h"

namespace boxpack {

namespace {

std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The length counts the closing zero and is 0 when there is no log; one zero byte at least
    // keeps the text terminated.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
    return text.data();
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
    return text.data();
}

// Returns 0 on failure, with the log read before the shader is deleted.
GLuint Compile(GLenum stage, const char* source, std::string* log) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    *log = ShaderLog(shader);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

GlProgram::~GlProgram() {
    Release();
}

void GlProgram::Release() {
    if (id_ != 0) glDeleteProgram(id_);
    id_ = 0;
    uniforms_.clear();
}

GLint GlProgram::Uniform(const char* name) const {
    // Compares addresses, not text. A location of -1 is remembered too, so a missing uniform is
    // also looked up once.
    for (const auto& [known, location] : uniforms_)
        if (known == name) return location;
    const GLint location = glGetUniformLocation(id_, name);
    uniforms_.emplace_back(name, location);
    return location;
}

bool GlProgram::Build(const char* name, const char* vertexSource, const char* fragmentSource,
                      std::string* error) {
    std::string log;
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, &log);
    if (vs == 0) {
        if (error) *error = std::string(name) + " vertex shader: " + log;
        return false;
    }
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, &log);
    if (fs == 0) {
        glDeleteShader(vs);
        if (error) *error = std::string(name) + " fragment shader: " + log;
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked for deletion here and goes when the program does, so both
    // link outcomes need no further clean-up of shaders.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        if (error) *error = std::string(name) + " program: " + ProgramLog(program);
        glDeleteProgram(program);
        return false;
    }
    if (id_ != 0) glDeleteProgram(id_);
    id_ = program;
    uniforms_.clear();
    return true;
}

}  // namespace boxpack
