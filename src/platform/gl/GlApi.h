#pragma once

// The one place the renderer takes OpenGL ES 3.0 from. Only what WebGL2 also offers is used:
// GLSL ES 3.00, vertex array objects, instanced draws, buffers for every vertex (no client-side
// arrays), depth textures with comparison, multisampled renderbuffers and framebuffer blits.
#include <GLES3/gl3.h>
