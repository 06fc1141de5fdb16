// The GL backend's shaders, GLSL ES 3.00.
#pragma once

namespace ld::shaders {

/// Lit meshes: colour times vertex colour times optional texture (offset and tiling), one
/// directional light.
inline constexpr const char* kMeshVertex = R"(#version 300 es
uniform mat4 u_mvp;
uniform mat4 u_model;
uniform mat3 u_normalMatrix;
uniform vec4 u_uvTransform; // xy tiling, zw offset
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_normal = u_normalMatrix * a_normal;
    v_color = a_color;
    // Mesh coordinates have v up from the picture's bottom edge; pictures are stored top row
    // first, so v turns over after the tiling and offset.
    vec2 uv = a_uv * u_uvTransform.xy + u_uvTransform.zw;
    v_uv = vec2(uv.x, 1.0 - uv.y);
    gl_Position = u_mvp * vec4(a_position, 1.0);
}
)";

inline constexpr const char* kMeshFragment = R"(#version 300 es
precision mediump float;
uniform vec4 u_color;
uniform sampler2D u_texture;
uniform float u_textured;
uniform float u_unlit;
uniform vec3 u_lightDirection; // towards the sun, world space
uniform vec3 u_sun;            // the sun's colour times its intensity
uniform vec3 u_ambient;        // light on every face
uniform float u_skyFill;       // extra light on faces turned up
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
    vec4 c = u_color * v_color;
    if (u_textured > 0.5) c *= texture(u_texture, v_uv);
    vec3 n = normalize(v_normal);
    // Faces shaded by how squarely they face the sun, over a strong ambient so that the sides
    // turned away stay bright, and a gentle sky-to-ground tint.
    float diffuse = max(dot(n, u_lightDirection), 0.0);
    vec3 light = u_ambient + u_skyFill * (0.5 + 0.5 * n.y) + u_sun * diffuse;
    if (u_unlit > 0.5) light = vec3(1.0);
    o_color = vec4(c.rgb * min(light, vec3(1.08)), c.a);
}
)";

/// Interface quads and particles. Per vertex: position, texture coordinate (sprites and text),
/// the point relative to the rect's centre in the element's own units,
/// colour, and two parameter vectors:
///   p = (kind, corner radius (ring width, text outline width), half width, half height)
///   q = fill (method, origin, amount, 0) for shapes and sprites; the outline colour for text.
/// Kinds: 0 rect, 1 rounded, 2 circle, 3 triangle, 4 star, 5 arrow, 6 heart, 7 ring, 8 restart,
/// 10 sprite, 11 text.
inline constexpr const char* kUiVertex = R"(#version 300 es
uniform mat4 u_matrix;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec2 a_local;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_p;
layout(location = 5) in vec4 a_q;
out vec2 v_uv;
out vec2 v_local;
out vec4 v_color;
flat out vec4 v_p;
flat out vec4 v_q;
void main() {
    v_uv = a_uv;
    v_local = a_local;
    v_color = a_color;
    v_p = a_p;
    v_q = a_q;
    gl_Position = u_matrix * vec4(a_position, 1.0);
}
)";

/// The interface's fragment shader, compiled once per batch class: the source follows a prefix
/// "#version 300 es", "#define UI_CLASS n" (0 plain shapes, 1 figures, 2 sprites, 3 text) and
/// "#define UI_FILL 0|1" (whether fill amounts apply). Each variant holds only its own path:
/// GPUs and software rasterisers alike then run nothing that the batch does not need.
/// UI_CLASS -1 (with UI_FILL 0) is the stand-in variant: plain shapes, figures and text, the
/// class from the uniform u_class, no fill amounts, no sprites. It draws the same pixels as the
/// variant of the batch's class, slower per pixel (a software rasteriser runs every path); the
/// windowed game draws its first frames with it while the class variants are compiled, one a
/// frame. Sprites and fills, which take big sampling and angle code, keep their own variants.
inline constexpr const char* kUiFragmentBody = R"(
precision highp float;
uniform sampler2D u_sprite;
uniform sampler2D u_font;
#if UI_CLASS < 0
uniform int u_class;
#endif
in vec2 v_uv;
in vec2 v_local;
in vec4 v_color;
flat in vec4 v_p;
flat in vec4 v_q;
out vec4 o_color;

float sdBox(vec2 p, vec2 b) {
    vec2 d = abs(p) - b;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}
// A rounded rect's corner radius, at most half its shorter side.
float cornerOf(vec2 b, float r) { return clamp(r, 0.0, min(b.x, b.y)); }
// r is a corner radius as cornerOf gives it; 0 makes it the plain box's distance.
float sdRounded(vec2 p, vec2 b, float r) { return sdBox(p, b - r) - r; }
float sdEllipse(vec2 p, vec2 b) {
    // Close to the true distance near the edge, which is all the edge blend needs.
    float k = length(p / b);
    return (k - 1.0) * min(b.x, b.y);
}
float sdTriangle(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
    vec2 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
    vec2 v0 = p - p0, v1 = p - p1, v2 = p - p2;
    vec2 pq0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
    vec2 pq1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
    vec2 pq2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
    float s = sign(e0.x * e2.y - e0.y * e2.x);
    vec2 d = min(min(vec2(dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                     vec2(dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
                 vec2(dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
    return -sqrt(d.x) * sign(d.y);
}
float sdStar5(vec2 p, float r, float rf) {
    const vec2 k1 = vec2(0.809016994375, -0.587785252292);
    const vec2 k2 = vec2(-k1.x, k1.y);
    p.x = abs(p.x);
    p -= 2.0 * max(dot(k1, p), 0.0) * k1;
    p -= 2.0 * max(dot(k2, p), 0.0) * k2;
    p.x = abs(p.x);
    p.y -= r;
    vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0.0, 1.0);
    float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
    return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}
float dot2(vec2 v) { return dot(v, v); }
float sdHeart(vec2 p) {
    p.x = abs(p.x);
    if (p.y + p.x > 1.0) return sqrt(dot2(p - vec2(0.25, 0.75))) - 0.35355339;
    return sqrt(min(dot2(p - vec2(0.0, 1.0)), dot2(p - 0.5 * max(p.x + p.y, 0.0)))) * sign(p.x - p.y);
}

// Plain shapes: cheap distances (rect, rounded, circle, ring). A rect is a rounded rect with no
// corner radius: one box distance for both.
float plainDistance(int kind, vec2 p, vec2 b, float r) {
    if (kind == 2) return sdEllipse(p, b);
    if (kind == 7) {
        float outer = min(b.x, b.y);
        float w = r > 0.0 ? min(r, outer) : outer * 0.3;
        return abs(length(p) - (outer - 0.5 * w)) - 0.5 * w;
    }
    return sdRounded(p, b, kind == 1 ? cornerOf(b, r) : 0.0);
}

// A circular arrow turning clockwise: a band round five sixths of a circle, open at the top,
// its head at the upper-left end pointing into the gap. s is the reach from the centre. The
// band only: its head is a triangle (figureDistance).
float sdRestartBand(vec2 p, float s) {
    float ra = 0.62 * s, rb = 0.13 * s;
    // An arc about the bottom (half-aperture 150 degrees) with round ends.
    vec2 q = vec2(abs(p.x), -p.y);
    const vec2 sc = vec2(0.5, -0.8660254);
    return ((sc.y * q.x > sc.x * q.y) ? length(q - sc * ra) : abs(length(q) - ra)) - rb;
}

// Figures: triangle, star, arrow, heart, restart. The triangle, the arrow's head and the restart's
// head are one triangle distance with the kind's corners: a program holds one copy of it (a
// software rasteriser compiles and runs every copy for every pixel).
float figureDistance(int kind, vec2 p, vec2 b) {
    if (kind == 4) {
        // A five-pointed star as large as fits, its points' box centred in the rect.
        float s = min(b.x / 0.9510565, 2.0 * b.y / 1.809017);
        return sdStar5(p + vec2(0.0, 0.0954915 * s), s, 0.5);
    }
    if (kind == 6) {
        float s = min(2.0 * b.x / 1.2071068, 2.0 * b.y / 1.1035534);
        return sdHeart(p / s + vec2(0.0, 0.5517767)) * s;
    }
    vec2 c0 = vec2(-b.x, -b.y), c1 = vec2(b.x, -b.y), c2 = vec2(0.0, b.y);
    float other = 0.0;
    if (kind == 8) {
        // The restart's head at the band's end at 120 degrees, along the clockwise tangent there.
        float s = min(b.x, b.y);
        vec2 e = vec2(-0.5, 0.8660254) * (0.62 * s);
        vec2 t = vec2(0.8660254, 0.5), n = vec2(-0.5, 0.8660254);
        c0 = e + n * 0.36 * s;
        c1 = e + t * 0.4 * s;
        c2 = e - n * 0.36 * s;
        other = sdRestartBand(p, s);
    } else if (kind == 5) {
        // An arrow pointing right: a shaft and a head.
        c0 = vec2(-0.05 * b.x, b.y);
        c1 = vec2(b.x, 0.0);
        c2 = vec2(-0.05 * b.x, -b.y);
        vec2 shaft = vec2(0.65 * b.x, 0.28 * b.y);
        other = sdRounded(p - vec2(-0.35 * b.x, 0.0), shaft, cornerOf(shaft, 0.12 * b.y));
    }
    float head = sdTriangle(p, c0, c1, c2);
    return kind == 8 || kind == 5 ? min(other, head) : head;
}

// Only the variants that take fill amounts or draw sprites compile those functions: the driver
// parses and optimises every function of a shader, called or not.
#if UI_FILL
bool outsideFill(vec2 uv) {
    int method = int(v_q.x + 0.5);
    if (method == 0) return false;
    float amount = v_q.z;
    if (amount >= 1.0) return false;
    if (amount <= 0.0) return true;
    int origin = int(v_q.y + 0.5);
    if (method == 1) return origin == 1 ? uv.x < 1.0 - amount : uv.x > amount;
    if (method == 2) return origin == 1 ? uv.y < 1.0 - amount : uv.y > amount;
    // Radial, clockwise from the origin side: 0 bottom, 1 right, 2 top, 3 left.
    vec2 o = origin == 1 ? vec2(1.0, 0.0) : origin == 2 ? vec2(0.0, 1.0) : origin == 3 ? vec2(-1.0, 0.0) : vec2(0.0, -1.0);
    vec2 v = uv - 0.5;
    float a = atan(-(o.x * v.y - o.y * v.x), dot(o, v));
    if (a < 0.0) a += 6.28318531;
    return a > amount * 6.28318531;
}

bool outsideOwnFill() { return outsideFill(v_local / max(2.0 * v_p.zw, vec2(1e-6)) + 0.5); }
#endif

// How far an edge blends, from a distance's change across the pixel.
float edgeWidth(float d) { return max(fwidth(d), 1e-4); }

// Text from the font's distance d (textDistance) and its edge width (edgeWidth).
float textDistance() { return texture(u_font, v_uv).r; }
vec4 textColor(float d, float aa) {
    float w = aa * 0.75;
    float fill = smoothstep(0.5 - w, 0.5 + w, d);
    vec4 c = v_color;
    if (v_q.a > 0.0) {
        float edge = 0.5 - v_p.y;
        float outline = smoothstep(edge - w, edge + w, d);
        vec3 rgb = mix(v_q.rgb, c.rgb, fill);
        float a = outline * mix(v_q.a, c.a, fill);
        return vec4(rgb, a);
    }
    return vec4(c.rgb, c.a * fill);
}

#if UI_CLASS == 2
vec4 spriteColor() {
    // Clamped to the outer texel centres: a picture's edge never blends with its opposite edge
    // (textures repeat, for the meshes' tiling and scrolling).
    vec2 inset = 0.5 / vec2(textureSize(u_sprite, 0));
    return v_color * texture(u_sprite, clamp(v_uv, inset, 1.0 - inset));
}
#endif

// A shape from its distance d (shapeDistance) and its edge width (edgeWidth).
vec4 shapeColor(float d, float aa) {
    float coverage = clamp(0.5 - d / aa, 0.0, 1.0);
    return vec4(v_color.rgb, v_color.a * coverage);
}

float shapeDistance(bool figure) {
    int kind = int(v_p.x + 0.5);
    return figure ? figureDistance(kind, v_local, v_p.zw) : plainDistance(kind, v_local, v_p.zw, v_p.y);
}

void main() {
#if UI_CLASS < 0
    // One distance and one edge width whatever the class: the text's and the shapes' edges share
    // their derivatives.
    bool text = u_class == 3;
    float d = text ? textDistance() : shapeDistance(u_class == 1);
    float aa = edgeWidth(d);
    o_color = text ? textColor(d, aa) : shapeColor(d, aa);
#elif UI_CLASS == 3
    float d = textDistance();
    o_color = textColor(d, edgeWidth(d));
#else
#if UI_FILL
    if (outsideOwnFill()) discard;
#endif
#if UI_CLASS == 2
    o_color = spriteColor();
#else
    float d = shapeDistance(UI_CLASS == 1);
    o_color = shapeColor(d, edgeWidth(d));
#endif
#endif
}
)";

/// Soft round shadows on the ground: per vertex the world position, the point within the disc
/// (-1..1 each way) and the disc's opacity at its centre and the share of its radius that fades.
inline constexpr const char* kShadowVertex = R"(#version 300 es
uniform mat4 u_matrix;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_disc;
layout(location = 2) in vec2 a_shade;
out vec2 v_disc;
flat out vec2 v_shade;
void main() {
    v_disc = a_disc;
    v_shade = a_shade;
    gl_Position = u_matrix * vec4(a_position, 1.0);
}
)";

inline constexpr const char* kShadowFragment = R"(#version 300 es
precision mediump float;
in vec2 v_disc;
flat in vec2 v_shade;
out vec4 o_color;
void main() {
    float r = length(v_disc);
    float a = v_shade.x * (1.0 - smoothstep(1.0 - v_shade.y, 1.0, r));
    // A cool dark blue rather than black: a shadow on a bright colour stays that colour, darker.
    o_color = vec4(0.08, 0.1, 0.22, a);
}
)";

/// Editor lines and the sky gradient: position and colour.
inline constexpr const char* kLineVertex = R"(#version 300 es
uniform mat4 u_matrix;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
out vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = u_matrix * vec4(a_position, 1.0);
}
)";

inline constexpr const char* kLineFragment = R"(#version 300 es
precision mediump float;
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

} // namespace ld::shaders
