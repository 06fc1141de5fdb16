// gen_meshes MESHES.json ASSETS_DIR
//
// Builds the 3D meshes of the driving game (trucks, track tiles, obstacles, trap pieces, the
// coin and the garage stand) from the compact descriptions in MESHES.json and writes each as a
// mesh file ASSETS_DIR/meshes/<name>.mesh (format: engine/render/mesh_file.h).
//
// A mesh is a list of parts. A part is one shape of the engine's shape set, placed in the
// mesh's own space (left-handed, y up, z forward, units):
//   "shape"     box | roundedBox | cylinder | wedge | sphere
//   "size"      [x, y, z]: the part's extent along its own axes (a cylinder's axis is y; a
//               wedge rises towards +z)
//   "at"        [x, y, z]: where its centre goes (default 0, 0, 0)
//   "turn"      [x, y, z]: Euler degrees, the engine's order (z, then x, then y)
//   "color"     a name from "colors" or "#RRGGBB" / "#RRGGBBAA"
//   "radius"    roundedBox: the rounding in units (default 0.15)
//   "segments"  cylinder and sphere: segments around (default 16)
//   "mirror"    "x" | "z": the part again, mirrored through x = 0 (or z = 0)
//   "repeat"    {"count": n, "step": [dx, dy, dz], "turn": [x, y, z], "colors": [...]}: n copies,
//               copy i moved by i * step and then turned by i * turn about the mesh's origin,
//               coloured in turn from "colors" when given
//   "kind"      a name from "kinds": that part's fields first, this part's over them
// A part may also be {"mesh": "<other mesh>", "at", "turn", "size"}: that mesh's parts placed
// whole, "size" then scaling it along its axes (default 1, 1, 1), so a one-unit road can be laid
// as a shorter stretch of a tile.
// A mesh marked "includeOnly": true serves only as such a part and gets no file of its own.
//
// The tool stops with a message naming the mesh and the part when a description is wrong
// (unknown shape, colour, key or kind, a size not above zero, a repeat of no copies). Output is
// the same on every run.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/render/mesh_build.h"
#include "engine/render/mesh_file.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using ld::Color;
using ld::MeshData;
using ld::Vec3;
using Mat4 = glm::mat4;

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const std::set<std::string> kShapes = {"box", "roundedBox", "cylinder", "wedge", "sphere"};
const std::set<std::string> kPartKeys = {"shape",    "size",   "at",     "turn", "color", "radius",
                                         "segments", "mirror", "repeat", "kind", "mesh",  "name"};

class Generator {
public:
    explicit Generator(const json& doc) : doc_(doc) {
        if (!doc.contains("meshes") || !doc["meshes"].is_object()) throw Fault("the file has no \"meshes\" object");
        if (doc.contains("colors"))
            for (auto& [name, hex] : doc["colors"].items()) colors_[name] = parseHex(hex.get<std::string>(), name);
    }

    MeshData build(const std::string& name, int depth = 0) {
        if (depth > 4) throw Fault("mesh '" + name + "' includes meshes too deeply (a cycle?)");
        const json& meshes = doc_["meshes"];
        if (!meshes.contains(name)) throw Fault("unknown mesh '" + name + "'");
        const json& m = meshes[name];
        if (!m.contains("parts") || !m["parts"].is_array() || m["parts"].empty())
            throw Fault("mesh '" + name + "' has no parts");
        MeshData out;
        out.name = name;
        int index = 0;
        for (const json& raw : m["parts"]) {
            const std::string where = "mesh '" + name + "', part " + std::to_string(index++);
            try {
                addPart(out, resolve(raw), depth);
            } catch (const Fault& f) {
                throw Fault(where + ": " + f.what());
            } catch (const json::exception& e) {
                throw Fault(where + ": " + e.what());
            }
        }
        return out;
    }

private:
    static Color parseHex(const std::string& s, const std::string& what) {
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
            throw Fault("colour '" + what + "' is not #RRGGBB[AA]: " + s);
        auto byte = [&](std::size_t i) {
            const std::string h = s.substr(i, 2);
            if (h.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                throw Fault("colour '" + what + "' is not hexadecimal: " + s);
            return static_cast<float>(std::stoi(h, nullptr, 16)) / 255.0f;
        };
        return {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
    }

    Color color(const json& j) const {
        const std::string s = j.get<std::string>();
        if (!s.empty() && s[0] == '#') return parseHex(s, s);
        auto it = colors_.find(s);
        if (it == colors_.end()) throw Fault("unknown colour '" + s + "'");
        return it->second;
    }

    static Vec3 vec(const json& p, const char* key, Vec3 fallback) {
        if (!p.contains(key)) return fallback;
        const json& v = p[key];
        if (!v.is_array() || v.size() != 3) throw Fault(std::string("\"") + key + "\" must be [x, y, z]");
        return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    }

    static Mat4 turn(Vec3 deg) {
        const float k = 0.017453292f;
        const glm::quat q = glm::angleAxis(deg.y * k, Vec3(0, 1, 0)) * glm::angleAxis(deg.x * k, Vec3(1, 0, 0)) *
                            glm::angleAxis(deg.z * k, Vec3(0, 0, 1));
        return glm::mat4_cast(q);
    }

    /// The part with its kind's fields under it.
    json resolve(const json& raw) const {
        if (!raw.is_object()) throw Fault("a part must be an object");
        json p = raw;
        if (raw.contains("kind")) {
            const std::string k = raw["kind"].get<std::string>();
            if (!doc_.contains("kinds") || !doc_["kinds"].contains(k)) throw Fault("unknown kind '" + k + "'");
            p = doc_["kinds"][k];
            for (auto& [key, v] : raw.items()) p[key] = v;
        }
        for (auto& [key, v] : p.items())
            if (!kPartKeys.count(key)) throw Fault("unknown key '" + key + "'");
        return p;
    }

    /// The part's own shape at unit placement, and the scale that gives it its size.
    MeshData shape(const json& p, Vec3 size, Mat4& scale) const {
        const std::string s = p.value("shape", "");
        if (!kShapes.count(s)) throw Fault("unknown shape '" + s + "' (box, roundedBox, cylinder, wedge, sphere)");
        const int segments = p.value("segments", 16);
        if (segments < 3 || segments > 128) throw Fault("segments must be 3 to 128");
        scale = glm::scale(Mat4(1), size);
        if (s == "box") return ld::shapes::box();
        if (s == "wedge") return ld::shapes::wedge();
        if (s == "sphere") return ld::shapes::sphere(std::max(4, segments / 2), segments);
        if (s == "cylinder") {
            scale = glm::scale(Mat4(1), Vec3(size.x, size.y * 0.5f, size.z));
            return ld::shapes::cylinder(segments);
        }
        scale = Mat4(1); // a rounded box is built at its size, so that its rounding stays round
        return ld::shapes::roundedBox(size, p.value("radius", 0.15f), 2);
    }

    void addPart(MeshData& out, const json& p, int depth) {
        const Mat4 place = glm::translate(Mat4(1), vec(p, "at", Vec3(0))) * turn(vec(p, "turn", Vec3(0)));
        MeshData part;
        Mat4 scale(1);
        Color tint{};
        if (p.contains("mesh")) {
            part = build(p["mesh"].get<std::string>(), depth + 1);
            const Vec3 size = vec(p, "size", Vec3(1));
            if (!(size.x > 0 && size.y > 0 && size.z > 0)) throw Fault("every side of \"size\" must be above zero");
            scale = glm::scale(Mat4(1), size);
        } else {
            const Vec3 size = vec(p, "size", Vec3(1));
            if (!(size.x > 0 && size.y > 0 && size.z > 0)) throw Fault("every side of \"size\" must be above zero");
            part = shape(p, size, scale);
            if (!p.contains("color")) throw Fault("a shape needs a \"color\"");
            tint = color(p["color"]);
        }
        int count = 1;
        Vec3 step(0), stepTurn(0);
        std::vector<Color> cycle;
        if (p.contains("repeat")) {
            const json& r = p["repeat"];
            count = r.value("count", 0);
            if (count < 1 || count > 256) throw Fault("a repeat needs a count of 1 to 256");
            step = vec(r, "step", Vec3(0));
            stepTurn = vec(r, "turn", Vec3(0));
            if (r.contains("colors"))
                for (const json& c : r["colors"]) cycle.push_back(color(c));
        }
        std::vector<Mat4> mirrors = {Mat4(1)};
        if (p.contains("mirror")) {
            const std::string m = p["mirror"].get<std::string>();
            if (m == "x")
                mirrors.push_back(glm::scale(Mat4(1), Vec3(-1, 1, 1)));
            else if (m == "z")
                mirrors.push_back(glm::scale(Mat4(1), Vec3(1, 1, -1)));
            else
                throw Fault("mirror must be \"x\" or \"z\"");
        }
        for (int i = 0; i < count; ++i) {
            const float k = static_cast<float>(i);
            const Mat4 copy = turn(stepTurn * k) * glm::translate(Mat4(1), step * k);
            const Color c = cycle.empty() ? tint : cycle[static_cast<std::size_t>(i) % cycle.size()];
            for (const Mat4& mirror : mirrors) ld::shapes::append(out, part, mirror * copy * place * scale, c);
        }
    }

    const json& doc_;
    std::map<std::string, Color> colors_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_meshes MESHES.json ASSETS_DIR\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) throw Fault(std::string("cannot read ") + argv[1]);
        const json doc = json::parse(in);
        Generator gen(doc);
        const fs::path dir = fs::path(argv[2]) / "meshes";
        fs::create_directories(dir);
        int written = 0;
        for (auto& [name, m] : doc["meshes"].items()) {
            if (m.value("includeOnly", false)) continue;
            const MeshData mesh = gen.build(name);
            std::string error;
            if (!ld::writeMeshFile((dir / (name + ".mesh")).string(), mesh, error)) throw Fault(error);
            ++written;
        }
        std::printf("gen_meshes: %d meshes in %s\n", written, dir.string().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_meshes: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
