#include "platform/gl/GlRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/core/ErrorLog.h"
#include "platform/core/Scene.h"
#include "platform/gl/GlShaders.h"
#include "platform/gl/VertexLayout.h"
#include "platform/render/Camera.h"

namespace boxpack {

namespace {

const Vec3 kLightDirection = GlRenderer::LightDirection();
constexpr Vec3 kLightColor{0.62f, 0.6f, 0.56f};
constexpr Vec3 kSkyAmbient{0.5f, 0.52f, 0.58f};
constexpr Vec3 kGroundAmbient{0.34f, 0.32f, 0.3f};

// What glGetError says once the context is lost: GL_CONTEXT_LOST (OpenGL ES 3.2, robustness)
// and WebGL's CONTEXT_LOST_WEBGL.
constexpr GLenum kContextLost = 0x0507;
constexpr GLenum kContextLostWebGl = 0x9242;

bool SaysContextLost(GLenum error) {
    return error == kContextLost || error == kContextLostWebGl;
}

void* Offset(size_t bytes) {
    return reinterpret_cast<void*>(bytes);
}

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// CPU time of the calling thread, milliseconds (wall time where there is no such clock).
double ThreadCpuMilliseconds() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
#endif
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Replaces the whole contents of a buffer and leaves it bound to `target`. An element array
// binding goes into the vertex array bound at the time, so index uploads need the right one bound
// first.
template <class T>
void Upload(GLenum target, GLuint buffer, const std::vector<T>& data) {
    glBindBuffer(target, buffer);
    // Orphaning: a fresh store each frame, so the driver need not wait for the last frame.
    glBufferData(target, static_cast<GLsizeiptr>(data.size() * sizeof(T)), nullptr, GL_STREAM_DRAW);
    if (!data.empty())
        glBufferSubData(target, 0, static_cast<GLsizeiptr>(data.size() * sizeof(T)), data.data());
}

// Halves a picture by averaging 2 × 2 blocks (a side of 1 stays 1).
PixelImage HalfSize(const PixelImage& in) {
    // Each side is halved rounding down but stays at least 1, so 8 × 1 becomes 4 × 1, then 2 × 1,
    // then 1 × 1, as GL expects of the mip levels.
    PixelImage out{std::max(1, in.width / 2), std::max(1, in.height / 2), {}};
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // A side of 1 has no second pixel: the clamp reads the same one twice, and
                        // the sum still holds four samples.
                        const int sx = std::min(in.width - 1, x * 2 + dx);
                        const int sy = std::min(in.height - 1, y * 2 + dy);
                        sum += in.At(sx, sy)[c];
                    }
                // Adding 2 before dividing rounds to nearest: 10, 10, 11 and 11 sum to 42, and 44
                // / 4 is 11, where 42 / 4 would give 10. Four times 255 gives 1022 / 4, still 255.
                out.rgba[(static_cast<size_t>(y) * static_cast<size_t>(out.width) +
                          static_cast<size_t>(x)) *
                             4 +
                         static_cast<size_t>(c)] = static_cast<uint8_t>((sum + 2) / 4);
            }
    return out;
}

GLuint MakeTexture(const PixelImage& image, bool repeat) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The mip levels are made here rather than by glGenerateMipmap: a driver that draws on the
    // CPU (llvmpipe) compiles a shader for that, which costs more start-up time than the
    // averaging does.
    PixelImage level = image;
    // Ends at 1 × 1: the mipmapped filter below needs each level down to it, or the texture is
    // incomplete and samples as black.
    for (GLint n = 0;; ++n) {
        glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, level.width, level.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, level.rgba.data());
        if (level.width == 1 && level.height == 1) break;
        level = HalfSize(level);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return t;
}

}  // namespace

Vec3 GlRenderer::LightDirection() {
    // High, from the usual viewer's left and behind: shadows fall beside and behind what casts
    // them, and their length tells the height.
    return glm::normalize(Vec3(-0.45f, 1.0f, -0.55f));
}

GlRenderer::GlRenderer(ErrorLog& log) : log_(log) {}

std::unique_ptr<GlRenderer> GlRenderer::Create(ErrorLog& log, std::string* error,
                                               ErrorChecks checks) {
    std::unique_ptr<GlRenderer> renderer = Prepare(log, checks);
    if (!renderer->Init(error)) return nullptr;
    return renderer;
}

std::unique_ptr<GlRenderer> GlRenderer::Prepare(ErrorLog& log, ErrorChecks checks) {
    std::unique_ptr<GlRenderer> renderer(new GlRenderer(log));
    renderer->errorChecks_ = checks;
    return renderer;
}

bool GlRenderer::Init(std::string* error) {
    if (!meshProgram_.Build("mesh", shaders::kMeshVertex, shaders::kMeshFragment, error) ||
        !shadowProgram_.Build("shadow", shaders::kShadowVertex, shaders::kShadowFragment, error) ||
        !lineProgram_.Build("line", shaders::kLineVertex, shaders::kLineFragment, error) ||
        !uiProgram_.Build("ui", shaders::kUiVertex, shaders::kUiFragment, error))
        return false;

    glGenBuffers(1, &instanceBuffer_);

    glGenVertexArrays(1, &lineArray_);
    glBindVertexArray(lineArray_);
    glGenBuffers(1, &lineVertices_);
    glGenBuffers(1, &lineIndices_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVertices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, lineIndices_);
    VertexLayout::ColorVertices().Enable();
    VertexLayout::ColorVertices().Point();

    glGenVertexArrays(1, &quadArray_);
    glBindVertexArray(quadArray_);
    glGenBuffers(1, &quadVertices_);
    glGenBuffers(1, &quadIndices_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVertices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);
    VertexLayout::UiVertices().Enable();
    VertexLayout::UiVertices().Point();
    glBindVertexArray(0);

    glGenTextures(1, &atlasTexture_);
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_.Width(), atlas_.Height(), 0, GL_RED,
                 GL_UNSIGNED_BYTE, atlas_.Pixels().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Untextured surfaces sample a white texture made like the others (mipmapped, repeating):
    // drivers that compile shaders per sampler state (llvmpipe) then need one variant, not two.
    whiteTexture_ = MakeTexture(*TextureLibrary::Make("white"), true);

    glGenTextures(1, &shadowTexture_);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowTarget_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (error) *error = "the shadow map's framebuffer is incomplete";
        return false;
    }

    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    samples_ = std::clamp(static_cast<int>(maxSamples), 1, kMaxSamples);

    meshProgram_.Use();
    glUniform1i(meshProgram_.Uniform("uTexture"), 0);
    glUniform1i(meshProgram_.Uniform("uShadowMap"), 1);
    glUniform1f(meshProgram_.Uniform("uShadowTexel"), 1.0f / kShadowMapSize);
    glUniform3fv(meshProgram_.Uniform("uLightDirection"), 1, &kLightDirection.x);
    glUniform3fv(meshProgram_.Uniform("uLightColor"), 1, &kLightColor.x);
    glUniform3fv(meshProgram_.Uniform("uSkyAmbient"), 1, &kSkyAmbient.x);
    glUniform3fv(meshProgram_.Uniform("uGroundAmbient"), 1, &kGroundAmbient.x);
    lineProgram_.Use();
    glUniform1i(lineProgram_.Uniform("uTexture"), 0);
    uiProgram_.Use();
    glUniform1i(uiProgram_.Uniform("uAtlas"), 0);
    glUseProgram(0);
    checkedFrame_ = false;
    if (errorChecks_ == ErrorChecks::EveryFrame) CheckErrors();
    // The programs and textures go to the GPU now, to be made while the scene loads, instead
    // of with the first frame's calls.
    glFlush();
    return true;
}

GlRenderer::~GlRenderer() {
    ReleaseObjects();
}

// GL ignores a deletion of name 0, so this works after an Init that stopped early and when it has
// run before, as at destruction after a lost context.
void GlRenderer::ReleaseObjects() {
    FreeTargets();
    meshes_.Clear();
    for (GlProgram* program : {&meshProgram_, &shadowProgram_, &lineProgram_, &uiProgram_})
        program->Release();
    glDeleteFramebuffers(1, &shadowTarget_);
    glDeleteTextures(1, &shadowTexture_);
    glDeleteTextures(1, &atlasTexture_);
    glDeleteTextures(1, &whiteTexture_);
    // A name the library does not have is stored here as the white texture, already deleted above;
    // GL ignores names that are no longer textures.
    for (auto& [name, texture] : textures_) glDeleteTextures(1, &texture);
    textures_.clear();
    glDeleteBuffers(1, &instanceBuffer_);
    glDeleteVertexArrays(1, &lineArray_);
    glDeleteBuffers(1, &lineVertices_);
    glDeleteBuffers(1, &lineIndices_);
    glDeleteVertexArrays(1, &quadArray_);
    glDeleteBuffers(1, &quadVertices_);
    glDeleteBuffers(1, &quadIndices_);
    shadowTarget_ = shadowTexture_ = atlasTexture_ = whiteTexture_ = instanceBuffer_ = 0;
    lineArray_ = lineVertices_ = lineIndices_ = quadArray_ = quadVertices_ = quadIndices_ = 0;
    drawn_ = resolved_ = false;
}

void GlRenderer::ContextLost() {
    if (lost_) return;
    lost_ = true;
    // The names die with the context; deleting them frees the back end's records of them
    // (a lost WebGL context ignores the calls themselves).
    ReleaseObjects();
}

bool GlRenderer::ContextRestored(std::string* error) {
    if (!lost_) return true;
    // What the lost context still reports (WebGL's CONTEXT_LOST_WEBGL) is not this context's.
    for (int n = 0; n < 16 && glGetError() != GL_NO_ERROR; ++n) {
    }
    // Cleared before Init, because the error check there may find the new context lost and set it
    // again.
    lost_ = false;
    if (!Init(error)) {
        // Whatever Init made before failing is deleted, and the renderer counts as lost, so Draw
        // keeps skipping and a later call may try again.
        ReleaseObjects();
        lost_ = true;
        return false;
    }
    // Init returns true even when its error check found a loss, so the flag has the last word.
    if (lost_ && error) *error = "the context was lost again";
    return !lost_;
}

void GlRenderer::FreeTargets() {
    glDeleteFramebuffers(1, &drawTarget_);
    glDeleteRenderbuffers(1, &drawColor_);
    glDeleteRenderbuffers(1, &drawDepth_);
    glDeleteFramebuffers(1, &resolveTarget_);
    glDeleteRenderbuffers(1, &resolveColor_);
    drawTarget_ = drawColor_ = drawDepth_ = resolveTarget_ = resolveColor_ = 0;
    width_ = height_ = 0;
}

// Makes the draw and resolve targets for this size, or keeps those there are when it has not
// changed, so the cost falls on the first frame and on resizes.
void GlRenderer::EnsureTargets(int width, int height) {
    if (width == width_ && height == height_ && drawTarget_ != 0) return;
    FreeTargets();
    const auto storage = [&](GLuint& buffer, GLenum format, int samples) {
        glGenRenderbuffers(1, &buffer);
        glBindRenderbuffer(GL_RENDERBUFFER, buffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, format, width,
                                         height);
    };
    glGenFramebuffers(1, &drawTarget_);
    glBindFramebuffer(GL_FRAMEBUFFER, drawTarget_);
    // No alpha: the picture is opaque, and an RGB target matches the usual window
    // framebuffer, which lets the samples resolve straight into it (see Present).
    storage(drawColor_, GL_RGB8, samples_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, drawColor_);
    storage(drawDepth_, GL_DEPTH_COMPONENT24, samples_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, drawDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE && samples_ > 1) {
        // Some contexts list samples they cannot give for this format: draw without.
        samples_ = 1;
        // With samples_ at 1 the test above cannot pass again, so this calls itself once at most.
        // The lower count stays for later sizes.
        FreeTargets();
        EnsureTargets(width, height);
        return;
    }
    glGenFramebuffers(1, &resolveTarget_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveTarget_);
    // One sample a pixel, since glReadPixels cannot read a multisampled framebuffer, and the same
    // format as the draw target, which a multisample resolve demands.
    storage(resolveColor_, GL_RGB8, 1);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    width_ = width;
    height_ = height;
    drawn_ = false;
}

// Gives the texture for a name, made on first use. Making one binds it to the active unit, so
// callers select unit 0 first.
GLuint GlRenderer::Texture(const std::string& name) {
    if (name.empty()) return whiteTexture_;
    if (auto it = textures_.find(name); it != textures_.end()) return it->second;
    // The draw list lets only the library's names through.
    const auto image = TextureLibrary::Make(name);
    const GLuint t = image ? MakeTexture(*image, true) : whiteTexture_;
    textures_[name] = t;
    return t;
}

bool GlRenderer::PrepareNextTexture() {
    if (lost_) return false;
    for (const std::string& name : TextureLibrary::Names()) {
        if (textures_.contains(name)) continue;
        Texture(name);
        return true;
    }
    return false;
}

// Three indices make a triangle: 36 indices drawn for 10 instances count as 120.
void GlRenderer::CountDraw(GLsizei indices, GLsizei instances) {
    ++stats_.drawCalls;
    stats_.triangles += indices / 3 * instances;
}

void GlRenderer::BindInstances(GlMeshCache::Buffers& buffers, uint32_t first) {
    // A vertex array keeps its attributes' buffer and offsets, and the instance buffer stays
    // the same object when its data is uploaded again each frame: a mesh drawn with the same
    // instances as before (its shadow and its colour, and frame after frame while the scene
    // keeps its order) is not pointed again. Each call is a round of WebGL's checks in a browser.
    if (buffers.pointedAt == first) return;
    buffers.pointedAt = first;
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    VertexLayout::MeshInstances().Point(first * sizeof(MeshInstance));
}

void GlRenderer::DrawShadows(const Mat4& lightViewProjection) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget_);
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    shadowProgram_.Use();
    glUniformMatrix4fv(shadowProgram_.Uniform("uLightViewProjection"), 1, GL_FALSE,
                       &lightViewProjection[0][0]);
    for (const MeshBatch& batch : list_.shadowCasters) {
        auto& buffers = meshes_.Get(batch.mesh);
        BindInstances(buffers, batch.first);
        glDrawElementsInstanced(GL_TRIANGLES, buffers.indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(batch.count));
        CountDraw(buffers.indexCount, static_cast<GLsizei>(batch.count));
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void GlRenderer::DrawMeshes(std::span<const MeshBatch> batches, bool transparent) {
    glUniform1f(meshProgram_.Uniform("uTransparent"), transparent ? 1.0f : 0.0f);
    const GLint boundsCentre = meshProgram_.Uniform("uBoundsCentre");
    const GLint boundsHalf = meshProgram_.Uniform("uBoundsHalf");
    // Texture unit 0 and the winding are set once here, then only where a batch changes them.
    glActiveTexture(GL_TEXTURE0);
    GLuint boundTexture = 0;
    GLenum frontFace = 0;
    bool first = true;
    for (const MeshBatch& batch : batches) {
        auto& buffers = meshes_.Get(batch.mesh);
        BindInstances(buffers, batch.first);
        const Vec3 centre = batch.bounds.Center();
        const Vec3 half = (batch.bounds.max - batch.bounds.min) * 0.5f;
        glUniform3fv(boundsCentre, 1, &centre.x);
        glUniform3fv(boundsHalf, 1, &half.x);
        const GLuint texture = Texture(batch.texture);
        if (first || texture != boundTexture) glBindTexture(GL_TEXTURE_2D, texture);
        boundTexture = texture;
        // The camera's view mirrors z, so outward faces wind clockwise on the screen; a
        // mirroring transform turns them back.
        const GLenum face = batch.mirrored ? GL_CCW : GL_CW;
        if (first || face != frontFace) glFrontFace(face);
        frontFace = face;
        first = false;
        glDrawElementsInstanced(GL_TRIANGLES, buffers.indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(batch.count));
        CountDraw(buffers.indexCount, static_cast<GLsizei>(batch.count));
        stats_.instances += static_cast<int>(batch.count);
    }
}

// Runs after the normal transparent pass and relies on its program, blending and switched-off
// depth writes. That pass left the depth buffer unchanged, so the reversed test picks the
// fragments it rejected for depth.
void GlRenderer::DrawHiddenParts() {
    // Only where an opaque surface stands in front: the visible part is drawn already.
    glDepthFunc(GL_GREATER);
    for (const MeshBatch& batch : list_.transparent) {
        if (batch.showThrough <= 0.0f) continue;
        glUniform1f(meshProgram_.Uniform("uAlphaScale"), batch.showThrough);
        DrawMeshes(std::span(&batch, 1), true);
    }
    glUniform1f(meshProgram_.Uniform("uAlphaScale"), 1.0f);
    glDepthFunc(GL_LEQUAL);
}

void GlRenderer::DrawLines(const Mat4& viewProjection) {
    if (list_.lines.empty()) return;
    lineProgram_.Use();
    glUniformMatrix4fv(lineProgram_.Uniform("uViewProjection"), 1, GL_FALSE, &viewProjection[0][0]);
    // Bound before the uploads: the index buffer's binding belongs to the vertex array.
    glBindVertexArray(lineArray_);
    Upload(GL_ARRAY_BUFFER, lineVertices_, list_.lineVertices);
    Upload(GL_ELEMENT_ARRAY_BUFFER, lineIndices_, list_.lineIndices);
    glDisable(GL_CULL_FACE);
    for (const LineBatch& batch : list_.lines) {
        glUniform1f(lineProgram_.Uniform("uCutout"), batch.transparent ? 0.0f : 1.0f);
        // Blending stays on for the rest of the loop once a transparent batch has turned it on, so
        // opaque batches have to come first in the list.
        if (batch.transparent) {
            glEnable(GL_BLEND);
            glDepthMask(GL_FALSE);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, Texture(batch.texture));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.indexCount), GL_UNSIGNED_INT,
                       Offset(batch.firstIndex * sizeof(uint32_t)));
        CountDraw(static_cast<GLsizei>(batch.indexCount), 1);
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

// Draws a run of the quad indices, which Draw must have uploaded already: labels and screen quads
// share the buffers and differ in range, matrix and depth state.
void GlRenderer::DrawQuads(const Mat4& matrix, uint32_t firstIndex, uint32_t count) {
    if (count == 0) return;
    uiProgram_.Use();
    glUniformMatrix4fv(uiProgram_.Uniform("uMatrix"), 1, GL_FALSE, &matrix[0][0]);
    glBindVertexArray(quadArray_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlasTexture_);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                   Offset(firstIndex * sizeof(uint32_t)));
    CountDraw(static_cast<GLsizei>(count), 1);
}

void GlRenderer::Draw(Scene& scene) {
    if (lost_) return;
    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = ThreadCpuMilliseconds();
    stats_ = {};
    list_.Build(scene, atlas_, log_);
    stats_.gatherMilliseconds = Since(started);
    const int screenWidth = list_.screenWidth, screenHeight = list_.screenHeight;
    const bool scaled = sceneScale_ < 1.0f;
    if (scaled)
        EnsureTargets(std::max(1, static_cast<int>(std::lround(screenWidth * sceneScale_))),
                      std::max(1, static_cast<int>(std::lround(screenHeight * sceneScale_))));
    else
        EnsureTargets(screenWidth, screenHeight);

    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);

    const bool world = list_.camera != nullptr;
    Mat4 shadowMatrix(1.0f);
    bool shadows = false;
    float shadowBias = 0.0f;
    if (world) {
        Upload(GL_ARRAY_BUFFER, instanceBuffer_, list_.instances);
        if (!list_.shadowCasters.empty() && !list_.shadowBounds.empty) {
            // An orthographic view from the light that just holds every opaque mesh.
            const Bounds& b = list_.shadowBounds;
            const Vec3 centre = b.Center();
            const float radius = std::max(glm::length(b.max - b.min) * 0.5f, 0.01f);
            const Mat4 lightView = glm::lookAt(centre + kLightDirection * (radius * 2.0f), centre,
                                               Vec3(0.0f, 0.0f, 1.0f));
            Bounds inLight;
            for (int i = 0; i < 8; ++i)
                inLight.Add(
                    Vec3(lightView * Vec4((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                                          (i & 4) ? b.max.z : b.min.z, 1.0f)));
            const float margin = radius * 0.02f + 0.01f;
            const Mat4 lightProjection = glm::ortho(
                inLight.min.x - margin, inLight.max.x + margin, inLight.min.y - margin,
                inLight.max.y + margin, -inLight.max.z - margin, -inLight.min.z + margin);
            const Mat4 lightViewProjection = lightProjection * lightView;
            // About a texel of the map, in the map's depth units.
            const float texel =
                std::max(inLight.max.x - inLight.min.x, inLight.max.y - inLight.min.y) /
                kShadowMapSize;
            const float depthRange = inLight.max.z - inLight.min.z + 2.0f * margin;
            shadowBias = texel / depthRange;
            const Mat4 toTexture =
                glm::translate(Mat4(1.0f), Vec3(0.5f)) * glm::scale(Mat4(1.0f), Vec3(0.5f));
            shadowMatrix = toTexture * lightViewProjection;
            DrawShadows(lightViewProjection);
            shadows = true;
        }
    }

    glBindFramebuffer(GL_FRAMEBUFFER, drawTarget_);
    glViewport(0, 0, width_, height_);
    const Color bg = list_.background;
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (world) {
        const Mat4 viewProjection = list_.projection * list_.view;
        meshProgram_.Use();
        glUniformMatrix4fv(meshProgram_.Uniform("uViewProjection"), 1, GL_FALSE,
                           &viewProjection[0][0]);
        glUniformMatrix4fv(meshProgram_.Uniform("uShadowMatrix"), 1, GL_FALSE, &shadowMatrix[0][0]);
        glUniform3fv(meshProgram_.Uniform("uCameraPosition"), 1, &list_.cameraPosition.x);
        glUniform1f(meshProgram_.Uniform("uShadowsOn"), shadows ? 1.0f : 0.0f);
        glUniform1f(meshProgram_.Uniform("uShadowBias"), shadowBias);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowTexture_);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        DrawMeshes(list_.opaque, false);

        DrawLines(viewProjection);

        if (!list_.transparent.empty()) {
            meshProgram_.Use();
            glEnable(GL_BLEND);
            glDepthMask(GL_FALSE);
            glEnable(GL_CULL_FACE);
            glUniform1f(meshProgram_.Uniform("uAlphaScale"), 1.0f);
            DrawMeshes(list_.transparent, true);
            DrawHiddenParts();
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    glDisable(GL_CULL_FACE);
    glBindVertexArray(quadArray_);
    Upload(GL_ARRAY_BUFFER, quadVertices_, list_.quadVertices);
    Upload(GL_ELEMENT_ARRAY_BUFFER, quadIndices_, list_.quadIndices);
    glEnable(GL_BLEND);
    if (world && list_.labelIndexCount > 0) {
        glDepthMask(GL_FALSE);
        DrawQuads(list_.projection * list_.view, 0, list_.labelIndexCount);
        glDepthMask(GL_TRUE);
    }
    const Mat4 screen = glm::ortho(0.0f, static_cast<float>(screenWidth), 0.0f,
                                   static_cast<float>(screenHeight), -1.0f, 1.0f);
    if (world && list_.planeIndexCount > 0) {
        // Widgets on a scene plane: in the scene's target and depth, so what is nearer the
        // camera stays over them; they write their depth, so a plane hides the planes beyond
        // it that come after it.
        DrawQuads(screen, list_.labelIndexCount, list_.planeIndexCount);
    }
    glDisable(GL_DEPTH_TEST);
    resolved_ = false;
    // A scaled scene goes up to the window's size first; the widgets and the text are then
    // drawn over it at the window's own resolution, as sharp as ever.
    if (scaled) PresentScene(screenWidth, screenHeight);
    const uint32_t widgets = list_.labelIndexCount + list_.planeIndexCount;
    DrawQuads(screen, widgets, static_cast<uint32_t>(list_.quadIndices.size()) - widgets);
    glDisable(GL_BLEND);
    glBindVertexArray(0);

    if (scaled)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    else
        Present();
    scaledFrame_ = scaled;
    drawn_ = !lost_;

    meshes_.Sweep();
    if (Checking()) {
        CheckErrors();
        checkedFrame_ = true;
    }
    stats_.submitCpuMilliseconds = ThreadCpuMilliseconds() - cpuStarted;
    stats_.drawWallMilliseconds = Since(started);
}

// Shows the draw target in the window. The direct resolve is tried with error checks while
// Checking() holds, and the answer is kept in directPresent_; a frame without checks relies on it.
void GlRenderer::Present() {
    // Resolving the samples straight into the window's framebuffer needs the two formats to be
    // the same, which only trying tells; where they differ, resolve into a target of our own
    // and copy that.
    if (directPresent_ && !Checking()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawTarget_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    if (directPresent_) {
        // Clears older errors away, so that the one read after the blit belongs to the blit.
        CheckErrors();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawTarget_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        const GLenum e = glGetError();
        // A lost context says nothing about the formats, so directPresent_ stays as it is.
        if (e == GL_NO_ERROR || SaysContextLost(e)) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            if (e != GL_NO_ERROR) ContextLost();
            return;
        }
        directPresent_ = false;
    }
    Resolve();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveTarget_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlRenderer::SetSceneScale(float scale) {
    sceneScale_ = std::isfinite(scale) ? std::clamp(scale, kLeastSceneScale, 1.0f) : 1.0f;
}

void GlRenderer::PresentScene(int width, int height) {
    GLuint source = drawTarget_;
    if (samples_ > 1) {
        // Only a target of one sample a pixel can be copied to another size.
        Resolve();
        source = resolveTarget_;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
}

// Brings the samples down to one a pixel in the resolve target; source and destination rectangles
// are the same, which a multisample blit requires.
void GlRenderer::Resolve() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawTarget_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveTarget_);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    resolved_ = true;
}

PixelImage GlRenderer::ReadPixels() {
    PixelImage image;
    if (!drawn_) return image;
    // The draw target keeps the last frame until the next Draw; a scaled frame is whole only
    // in the window's framebuffer.
    if (!resolved_ && !scaledFrame_) Resolve();
    const int width = scaledFrame_ ? list_.screenWidth : width_;
    const int height = scaledFrame_ ? list_.screenHeight : height_;
    image.width = width;
    image.height = height;
    std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scaledFrame_ ? 0 : resolveTarget_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // OpenGL's rows run bottom to top.
    image.rgba.resize(rows.size());
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(
            rows.begin() + static_cast<long>(static_cast<size_t>(y) * stride), stride,
            image.rgba.begin() + static_cast<long>(static_cast<size_t>(height - 1 - y) * stride));
    return image;
}

// Reads GL's errors until none is left, logging a code only the first time it is seen, so an error
// that comes back each frame does not fill the log.
void GlRenderer::CheckErrors() {
    bool lost = false;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        // The browser tells of a lost context with an event too, but only after frames that
        // may already have drawn into it.
        if (SaysContextLost(e)) {
            // A lost context can go on reporting errors, so the loop ends here and the objects are
            // released below.
            lost = true;
            break;
        }
        if (!reportedErrors_.insert(e).second) continue;
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", e);
        log_.Write(std::string("Renderer: OpenGL error ") + code);
    }
    if (lost) ContextLost();
}

}  // namespace boxpack
