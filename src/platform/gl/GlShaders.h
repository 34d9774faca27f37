#pragma once

// The renderer's shaders, GLSL ES 3.00 (the same text runs on WebGL2).
namespace boxpack::shaders {

// Lit, instanced meshes: a directional light with a shadow map, a sky / ground ambient, an
// optional texture, a clipping plane per instance, the material's side and edge shades (faces
// darker as they turn sideways, a line along the edges of the mesh's bounds), and a rim on
// transparent surfaces so that previews and markers stand out. EdgeShade(share, width) is 1 inside
// a face and down to 1 - share within `width` world units of an edge of the mesh's bounds: on a
// face the distance to the bounds along its own axis is 0, so the middle one of the three distances
// is the distance to the face's nearest edge.
inline constexpr const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec3 aNormal0;
layout(location = 8) in vec3 aNormal1;
layout(location = 9) in vec3 aNormal2;
layout(location = 10) in vec4 aColor;
layout(location = 11) in vec4 aUvTransform;
layout(location = 12) in vec4 aPlane;
layout(location = 13) in vec4 aShade;
uniform mat4 uViewProjection;
uniform mat4 uShadowMatrix;
uniform vec3 uBoundsCentre;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vPlane;
out vec3 vShadow;
out vec3 vLocal;
out vec3 vScale;
out vec4 vShade;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
    vUv = aUv * aUvTransform.xy + aUvTransform.zw;
    vColor = aColor;
    vPlane = aPlane;
    vLocal = aPosition - uBoundsCentre;
    vScale = vec3(length(aModel0.xyz), length(aModel1.xyz), length(aModel2.xyz));
    vShade = aShade;
    vec4 s = uShadowMatrix * world;
    vShadow = s.xyz / s.w;
    gl_Position = uViewProjection * world;
}
)";

inline constexpr const char* kMeshFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform float uShadowBias;
uniform float uShadowsOn;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uCameraPosition;
uniform float uTransparent;
uniform float uAlphaScale;
uniform vec3 uBoundsHalf;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vPlane;
in vec3 vShadow;
in vec3 vLocal;
in vec3 vScale;
in vec4 vShade;
out vec4 fragColor;

float Lit(float ndotl) {
    if (uShadowsOn < 0.5 || ndotl <= 0.0) return 1.0;
    vec3 p = vShadow;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    // Steeper surfaces need more bias to stay clear of their own shadow.
    float bias = uShadowBias * (1.0 + 2.0 * sqrt(1.0 - ndotl * ndotl) / max(ndotl, 0.2));
    float sum = 0.0;
    for (int x = -1; x <= 1; x += 2)
        for (int y = -1; y <= 1; y += 2)
            sum += texture(uShadowMap, vec3(p.xy + vec2(x, y) * 0.75 * uShadowTexel, p.z - bias));
    return sum * 0.25;
}

float EdgeShade(float s, float w) {
    if (s * w <= 0.0) return 1.0;
    vec3 d = max((uBoundsHalf - abs(vLocal)) * vScale, 0.0);
    float m = d.x + d.y + d.z - min(d.x, min(d.y, d.z)) - max(d.x, max(d.y, d.z));
    float b = max(fwidth(m), 1e-4);
    return 1.0 - s * (1.0 - smoothstep(w - b, w + b, m));
}

void main() {
    if (dot(vPlane.xyz, vPlane.xyz) > 0.0 && dot(vPlane.xyz, vWorld) + vPlane.w < 0.0) discard;
    vec4 texel = texture(uTexture, vUv);
    if (uTransparent < 0.5 && texel.a < 0.5) discard;
    vec4 base = vColor * texel;
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndotl = max(dot(n, uLightDirection), 0.0);
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    vec3 rgb = base.rgb * (ambient + uLightColor * ndotl * Lit(ndotl));
    rgb *= (1.0 - vShade.x * (1.0 - abs(n.y))) * EdgeShade(vShade.y, vShade.z);
    float alpha = 1.0;
    if (uTransparent > 0.5) {
        float rim = pow(1.0 - abs(dot(n, normalize(uCameraPosition - vWorld))), 2.0);
        rgb += vec3(rim * 0.3);
        alpha = clamp(base.a + rim * 0.35, 0.0, 1.0) * uAlphaScale;
    }
    fragColor = vec4(rgb, alpha);
}
)";

// Depth only, from the light; the clipping plane cuts shadows too.
inline constexpr const char* kShadowVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 12) in vec4 aPlane;
uniform mat4 uLightViewProjection;
out vec3 vWorld;
out vec4 vPlane;
void main() {
    vec4 world = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vPlane = aPlane;
    gl_Position = uLightViewProjection * world;
}
)";

inline constexpr const char* kShadowFragment = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec4 vPlane;
void main() {
    if (dot(vPlane.xyz, vPlane.xyz) > 0.0 && dot(vPlane.xyz, vWorld) + vPlane.w < 0.0) discard;
}
)";

// Unlit line strips with a moving texture; opaque lines cut out where the texture is clear.
inline constexpr const char* kLineVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* kLineFragment = R"(#version 300 es
precision highp float;
uniform sampler2D uTexture;
uniform float uCutout;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    vec4 c = vColor * texture(uTexture, vUv);
    if (uCutout > 0.5) {
        if (c.a < 0.5) discard;
        c.a = 1.0;
    }
    fragColor = c;
}
)";

// Widgets and labels from the distance-field atlas, with the radial fill cut per fragment
// and text outlines drawn as the glyphs with their edge moved outward.
inline constexpr const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aFill;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vFill;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vFill = aFill;
    gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* kUiFragment = R"(#version 300 es
precision highp float;
uniform sampler2D uAtlas;
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec4 vFill;
out vec4 fragColor;
const float kTurn = 6.2831853;
void main() {
    float d = texture(uAtlas, vUv).r;
    float w = max(fwidth(d) * 0.7, 0.5 / 255.0);
    // Without a sweep, the fill's y moves the edge outward (a text's outline).
    float edge = vFill.x > 0.5 ? 0.5 : 0.5 - vFill.y;
    float a = smoothstep(edge - w, edge + w, d);
    if (vFill.x > 0.5) {
        // The sweep starts at the bottom, right, top or left and runs clockwise (angles fall)
        // or counter-clockwise.
        vec2 p = vLocal - 0.5;
        float start = vFill.y < 0.5 ? -0.25 : vFill.y < 1.5 ? 0.0 : vFill.y < 2.5 ? 0.25 : 0.5;
        float turns = fract((start - atan(p.y, p.x) / kTurn) * vFill.z);
        float pixel = max(fwidth(vLocal.x) + fwidth(vLocal.y), 1e-5);
        float arc = length(p) * kTurn;
        a *= clamp((vFill.w - turns) * arc / pixel + 0.5, 0.0, 1.0);
        a *= clamp(turns * arc / pixel + 0.5, 0.0, 1.0);
    }
    fragColor = vec4(vColor.rgb, vColor.a * a);
}
)";

}  // namespace boxpack::shaders
