// gen_icon PICTURE.json OUT_DIR SIZE...
//
// Draws the application icon from one of the main menu's pictures (an interface template of
// rect transforms and shaped images, such as assets/templates/shell/Game1Icon.json) and writes
// it as OUT_DIR/little-depot-<SIZE>.png for every SIZE: the same shapes, colours and distances
// the interface renderer draws (its signed distances, here on the CPU), four by four samples a
// pixel, on a transparent ground. The root element fills the icon. Output is identical on every
// run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb_image_write.h>

namespace {

using json = nlohmann::json;

// Serves for points, offsets and half sizes alike, with y upwards. Only draw turns y over, for the
// rows of the file.
struct V2 {
    double x = 0, y = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double len(V2 a) { return std::sqrt(dot(a, a)); }
V2 vabs(V2 a) { return {std::fabs(a.x), std::fabs(a.y)}; }
double sgn(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

// The interface renderer's signed distances (negative inside), in the element's own pixels.
double sdBox(V2 p, V2 b) {
    // Each part of d is how far p lies past that edge. The first term counts outside the box, the
    // second inside. With b = {4, 2}, the point {7, 6} gives d = {3, 4} and distance 5, while {3,
    // 0} gives d = {-1, -2} and distance -1.
    const V2 d = vabs(p) - b;
    return len({std::max(d.x, 0.0), std::max(d.y, 0.0)}) + std::min(std::max(d.x, d.y), 0.0);
}
double sdRounded(V2 p, V2 b, double r) {
    // The radius may not exceed the shorter half side, or the inner box would get a negative size.
    // For b = {4, 2} a radius of 5 becomes 2, which gives a bar with round ends. Half sizes must
    // not be negative, since clamp needs its bounds in order.
    r = std::clamp(r, 0.0, std::min(b.x, b.y));
    return sdBox(p, b - V2{r, r}) - r;
}
// Exact for a circle. For other ellipses only the outline is exact: with b = {4, 2} the point {6,
// 0} gives 1 though it lies 2 away, so the soft edge is wider along the long axis. Neither half
// size may be zero.
double sdEllipse(V2 p, V2 b) { return (len({p.x / b.x, p.y / b.y}) - 1.0) * std::min(b.x, b.y); }
double sdTriangle(V2 p, V2 p0, V2 p1, V2 p2) {
    const V2 e[3] = {p1 - p0, p2 - p1, p0 - p2};
    const V2 v[3] = {p - p0, p - p1, p - p2};
    // The sign of the winding, so that corners given in either direction have a positive inside
    // below.
    const double s = sgn(e[0].x * e[2].y - e[0].y * e[2].x);
    double dist = 1e30, side = 1e30;
    for (int i = 0; i < 3; ++i) {
        // The offset from p to the nearest point of this edge. The clamp stops at the corners, and
        // no edge may have zero length because its squared length is the divisor.
        const V2 pq = v[i] - e[i] * std::clamp(dot(v[i], e[i]) / dot(e[i], e[i]), 0.0, 1.0);
        dist = std::min(dist, dot(pq, pq));
        // The smallest of the three stays positive only when p is on the inner side of all the
        // edges. The squared distances wait for a single root at the end.
        side = std::min(side, s * (v[i].x * e[i].y - v[i].y * e[i].x));
    }
    return -std::sqrt(dist) * sgn(side);
}
// r is the radius of the tips, and rf is the radius of the inner corners as a fraction of r. The
// star's symmetry lets mirroring bring p next to one edge, so that only this edge is measured.
double sdStar5(V2 p, double r, double rf) {
    const V2 k1{0.809016994375, -0.587785252292};
    const V2 k2{-k1.x, k1.y};
    p.x = std::fabs(p.x);
    // The max leaves points already on the wanted side of the mirror line where they are; the
    // others are reflected across it.
    p = p - k1 * (2.0 * std::max(dot(k1, p), 0.0));
    p = p - k2 * (2.0 * std::max(dot(k2, p), 0.0));
    p.x = std::fabs(p.x);
    p.y -= r;
    // With the tip now at the origin, ba * r leads from it to the neighbouring inner corner, which
    // is why h below runs from 0 to r.
    const V2 ba = V2{-k1.y, k1.x} * rf - V2{0, 1};
    const double h = std::clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
    return len(p - ba * h) * sgn(p.y * ba.x - p.x * ba.y);
}

double shapeDistance(const std::string& shape, V2 p, V2 b, double r) {
    if (shape == "rounded") return sdRounded(p, b, r);
    if (shape == "circle") return sdEllipse(p, b);
    if (shape == "ring") {
        const double outer = std::min(b.x, b.y);
        // The corner radius serves as the ring's width here, 30% of the outer radius when none is
        // given. With half size 10 and no radius, w is 3 and the band runs from 7 to 10.
        const double w = r > 0 ? std::min(r, outer) : outer * 0.3;
        return std::fabs(len(p) - (outer - 0.5 * w)) - 0.5 * w;
    }
    if (shape == "triangle") return sdTriangle(p, {-b.x, -b.y}, {b.x, -b.y}, {0, b.y});
    if (shape == "star") {
        // The largest star that fits the box: its tips reach 0.951 s to each side and its height
        // is 1.809 s. It extends further above its middle than below, so the shift in the next
        // line centres its bounds in the box.
        const double s = std::min(b.x / 0.9510565, 2.0 * b.y / 1.809017);
        return sdStar5(p + V2{0, 0.0954915 * s}, s, 0.5);
    }
    if (shape == "rect") return sdBox(p, b);
    // An unknown kind surfaces at the first sample drawn, before an image is written.
    throw std::runtime_error("gen_icon: the shape '" + shape + "' is not drawn by the icon tool");
}

struct Colour {
    double r = 1, g = 1, b = 1, a = 1;
};

Colour parseColour(const json& c) {
    if (c.is_array() && c.size() >= 3)
        return {c[0].get<double>(), c[1].get<double>(), c[2].get<double>(), c.size() > 3 ? c[3].get<double>() : 1.0};
    const std::string s = c.get<std::string>();
    if (s.size() != 7 && s.size() != 9) throw std::runtime_error("gen_icon: colour '" + s + "' is not #RRGGBB[AA]");
    // Two hex digits scaled to 0..1, so #FF8000 reads as 1, 0.502 and 0. Colours given as arrays
    // are taken as they are.
    auto byte = [&](std::size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16) / 255.0; };
    return {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0};
}

// A shaped image placed in icon space: its centre, half size, rotation and what it draws.
struct Shape {
    // The centre is in icon space, but the half size stays along the element's own axes. Frames
    // turn and move without scaling, so lengths agree in both.
    V2 centre, half;
    double cosA = 1, sinA = 0, radius = 0;
    std::string kind;
    Colour colour;
};

// A frame of the element tree: where an element's own origin (its pivot) sits in icon space.
struct Frame {
    V2 origin;
    double cosA = 1, sinA = 0;
    V2 toIcon(V2 local) const { return origin + V2{local.x * cosA - local.y * sinA, local.x * sinA + local.y * cosA}; }
};

V2 vec2(const json& c, const char* key, V2 fallback) {
    if (!c.contains(key)) return fallback;
    return {c[key][0].get<double>(), c[key][1].get<double>()};
}

// Returns the first component of the type, or null. The pointer leads into the document, which
// must outlive it.
const json* component(const json& object, const char* type) {
    if (!object.contains("components")) return nullptr;
    for (const auto& c : object["components"])
        if (c.value("type", "") == type) return &c;
    return nullptr;
}

// Walks one element: its rect within the parent's (rect min, size), then its image, then children.
void collect(const json& object, const Frame& parent, V2 parentMin, V2 parentSize, std::vector<Shape>& out) {
    // An inactive element takes its whole subtree with it.
    if (!object.value("active", true)) return;
    const json* rt = component(object, "RectTransform");
    const V2 aMin = rt ? vec2(*rt, "anchorMin", {0.5, 0.5}) : V2{0.5, 0.5};
    const V2 aMax = rt ? vec2(*rt, "anchorMax", {0.5, 0.5}) : V2{0.5, 0.5};
    const V2 pivot = rt ? vec2(*rt, "pivot", {0.5, 0.5}) : V2{0.5, 0.5};
    const V2 sizeDelta = rt ? vec2(*rt, "size", {0, 0}) : V2{0, 0};
    const V2 position = rt ? vec2(*rt, "position", {0, 0}) : V2{0, 0};
    // The share of the parent between the anchors plus a fixed amount: in a parent 200 wide,
    // anchors 0 and 1 with size -20 give 180. Equal anchors leave the fixed amount alone.
    const V2 size{parentSize.x * (aMax.x - aMin.x) + sizeDelta.x, parentSize.y * (aMax.y - aMin.y) + sizeDelta.y};
    const V2 lo = parentMin + V2{aMin.x * parentSize.x, aMin.y * parentSize.y};
    const V2 hi = parentMin + V2{aMax.x * parentSize.x, aMax.y * parentSize.y};
    // Where the pivot lands in the parent's own coordinates. If the parent spans -100 to 100,
    // anchors 0 and 1, pivot 0.5 and position 10 give 10.
    const V2 ref = lo + V2{(hi.x - lo.x) * pivot.x, (hi.y - lo.y) * pivot.y} + position;
    double degrees = 0;
    if (object.contains("transform") && object["transform"].contains("rotation"))
        degrees = object["transform"]["rotation"][2].get<double>();
    const double a = degrees * 3.14159265358979323846 / 180.0;
    Frame frame;
    frame.origin = parent.toIcon(ref);
    // The sum formulas for cosine and sine add this element's turn to its parents', so children
    // inherit it.
    frame.cosA = parent.cosA * std::cos(a) - parent.sinA * std::sin(a);
    frame.sinA = parent.sinA * std::cos(a) + parent.cosA * std::sin(a);
    // Measured from the pivot, the origin of this frame, so the rect turns about its pivot and the
    // children are laid out in the same coordinates.
    const V2 rectMin{-pivot.x * size.x, -pivot.y * size.y};
    if (const json* image = component(object, "Image")) {
        Shape s;
        s.centre = frame.toIcon(rectMin + size * 0.5);
        s.half = size * 0.5;
        s.cosA = frame.cosA;
        s.sinA = frame.sinA;
        s.radius = image->value("cornerRadius", 0.0);
        s.kind = image->value("shape", std::string("rect"));
        s.colour = parseColour(image->value("color", json("#FFFFFF")));
        // The order of this list is the painting order: an element goes in before its children,
        // and later siblings cover earlier ones.
        out.push_back(s);
    }
    if (object.contains("children"))
        for (const auto& child : object["children"]) collect(child, frame, rectMin, size, out);
}

// Coverage of one shape at an icon-space point, with a one-sample soft edge.
double coverage(const Shape& s, V2 p, double sampleSize) {
    const V2 d = p - s.centre;
    // Turns the offset the opposite way to the shape, so the distance can be taken along the
    // shape's own axes.
    const V2 local{d.x * s.cosA + d.y * s.sinA, -d.x * s.sinA + d.y * s.cosA};
    const double dist = shapeDistance(s.kind, local, s.half, s.radius);
    // The outline itself counts as half covered, with full and no cover half a sample to either
    // side. With samples 0.5 apart, a distance of 0.1 gives 0.3.
    return std::clamp(0.5 - dist / sampleSize, 0.0, 1.0);
}

std::vector<std::uint8_t> draw(const std::vector<Shape>& shapes, V2 iconMin, double iconSize, int pixels) {
    constexpr int kSamples = 4;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pixels) * pixels * 4, 0);
    // Icon units per pixel, so an icon 512 wide drawn at 128 pixels has a unit of 4 and samples 1
    // apart.
    const double unit = iconSize / pixels;
    for (int y = 0; y < pixels; ++y) {
        for (int x = 0; x < pixels; ++x) {
            double acc[4] = {0, 0, 0, 0}; // premultiplied colour, then alpha
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Top row first in the file; y up in the picture.
                    const V2 p{iconMin.x + (x + (sx + 0.5) / kSamples) * unit,
                               iconMin.y + iconSize - (y + (sy + 0.5) / kSamples) * unit};
                    double c[4] = {0, 0, 0, 0};
                    for (const Shape& s : shapes) {
                        const double a = coverage(s, p, unit / kSamples) * s.colour.a;
                        if (a <= 0) continue;
                        // Lays the shape over what is already there, with colour multiplied by
                        // alpha. White at half cover over opaque red gives 1, 0.5, 0.5 and alpha
                        // 1.
                        c[0] = s.colour.r * a + c[0] * (1 - a);
                        c[1] = s.colour.g * a + c[1] * (1 - a);
                        c[2] = s.colour.b * a + c[2] * (1 - a);
                        c[3] = a + c[3] * (1 - a);
                    }
                    for (int k = 0; k < 4; ++k) acc[k] += c[k];
                }
            }
            const double n = kSamples * kSamples;
            const double alpha = acc[3] / n;
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * pixels + x) * 4];
            // PNG keeps colour apart from alpha, so the sum is divided by the summed alpha. A
            // pixel half covered by opaque red sums to 8 and 8, which stores red 255 and alpha
            // 128. An empty pixel would divide by zero and gets 0 instead.
            for (int k = 0; k < 3; ++k)
                out[k] =
                    static_cast<std::uint8_t>(std::lround(alpha > 0 ? std::clamp(acc[k] / acc[3], 0.0, 1.0) * 255 : 0));
            out[3] = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
        }
    }
    return rgba;
}

void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& rgba, int pixels) {
    // stb writes through a callback so that the bytes (and so the file) depend on the pixels only.
    std::vector<unsigned char> bytes;
    // Captures nothing, so it converts to the plain function pointer stb takes; the vector travels
    // through ctx. Appending keeps the bytes in order however many calls there are.
    auto sink = [](void* ctx, void* data, int n) {
        auto* b = static_cast<std::vector<unsigned char>*>(ctx);
        b->insert(b->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + n);
    };
    if (!stbi_write_png_to_func(sink, &bytes, pixels, pixels, 4, rgba.data(), pixels * 4))
        throw std::runtime_error("gen_icon: cannot encode " + file.string());
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("gen_icon: cannot write " + file.string());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: gen_icon PICTURE.json OUT_DIR SIZE...\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) throw std::runtime_error(std::string("gen_icon: cannot read ") + argv[1]);
        const json doc = json::parse(in);
        // Accepts a template that wraps its root in "object" as well as a bare element.
        const json& root = doc.contains("object") ? doc["object"] : doc;
        const json* rt = component(root, "RectTransform");
        const V2 size = rt ? vec2(*rt, "size", {0, 0}) : V2{0, 0};
        if (size.x <= 0 || size.y <= 0) throw std::runtime_error("gen_icon: the picture's root has no size");
        std::vector<Shape> shapes;
        // The root's parent is an empty rect at the origin, so its anchors have no effect. With a
        // centred pivot and no position it lies around the origin, where iconMin expects it.
        collect(root, Frame{}, {0, 0}, {0, 0}, shapes);
        // The root's own rect, square, is the icon.
        const double side = std::max(size.x, size.y);
        // The longer side sets the square: a picture of 200 by 100 starts at -100, -100 and keeps
        // 50 units free above and below.
        const V2 iconMin{-0.5 * side, -0.5 * side};
        std::filesystem::create_directories(argv[2]);
        for (int i = 3; i < argc; ++i) {
            const int pixels = std::atoi(argv[i]);
            // atoi yields 0 for text that is no number, which this range rejects too. Sizes are
            // handled in turn, so files written before a bad one remain.
            if (pixels < 8 || pixels > 1024) throw std::runtime_error(std::string("gen_icon: size ") + argv[i]);
            const auto rgba = draw(shapes, iconMin, side, pixels);
            writeFile(std::filesystem::path(argv[2]) / ("little-depot-" + std::to_string(pixels) + ".png"), rgba,
                      pixels);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
