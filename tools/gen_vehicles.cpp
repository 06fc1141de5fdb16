// gen_vehicles VEHICLES.json ASSETS_DIR
//
// Builds the level pictures of the assembly games from the compact vehicle descriptions in
// VEHICLES.json and writes them as template files under ASSETS_DIR/templates/<game>/LevelNN.json.
//
// A vehicle is a list of shapes in picture pixels (origin at the picture's centre, y up). A
// shape marked "part": k is a draggable part in every game that asks for at least k parts;
// otherwise it is drawn as part of the body. Every part gets an outline (a soft shadow of its
// shape, where it belongs) and a home slot on the tray below the vehicle, where it waits at a
// size that fits the slot. Each game's levels are a list of vehicle names (with optional colour
// swaps); entry 0 of the list is the picture a level scene shows before the level key has its
// first value.
//
// The tool checks what the games rely on and stops with a message naming the vehicle when a
// description breaks it: exactly the game's number of parts, every part's home out of its own
// snap square, every shape inside the picture, known colours and shapes, no vehicle twice in a
// game. Output is identical on every run.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr float kSnapTolerance = 100.5f; // the parts' snap square, half side
constexpr float kMinGrab = 64;           // a part at home is at least this thick, for small fingers
constexpr float kGrabTarget = 140;       // a part at home takes touches over at least this much, each way

const std::set<std::string> kShapes = {"rect", "rounded", "circle", "triangle", "star", "arrow", "heart", "ring"};

struct Layout {
    float pictureWidth = 1200, pictureHeight = 1000; // the picture's rect, centred on the screen
    float pictureY = -20;                            // its centre, from the screen's centre
    float trayY = -370, trayWidth = 1300, trayHeight = 230;
    float slotSize = 200;     // a part at home fits in this square
    float vehicleMinY = -200; // lowest outline centre allowed
};

struct Game {
    std::string name;      // "game1"
    std::string partClass; // "DragDropUI"
    int parts = 0;
    bool outlineCounter = false; // LevelManagerGame1 on the picture root
    std::string partSum;         // the shared asset it writes into
    json levels;
};

class Generator {
public:
    explicit Generator(const json& doc) : doc_(doc) {
        for (auto& [k, v] : doc.at("colors").items()) colors_[k] = v.get<std::string>();
        if (doc.contains("layout")) {
            const json& l = doc["layout"];
            layout_.trayY = l.value("trayY", layout_.trayY);
            layout_.slotSize = l.value("slotSize", layout_.slotSize);
        }
    }

    /// Builds every level of every game, then writes them all; a fault writes nothing.
    /// Returns the number of files written.
    int run(const fs::path& assets) {
        std::vector<std::pair<fs::path, json>> files;
        for (auto& [gameName, g] : doc_.at("games").items()) {
            Game game;
            game.name = gameName;
            game.partClass = g.at("partClass").get<std::string>();
            game.parts = g.at("parts").get<int>();
            game.outlineCounter = g.value("outlineCounter", false);
            game.partSum = g.value("partSum", std::string());
            game.levels = g.at("levels");
            if (game.parts < 1) throw Fault(gameName + ": parts must be at least 1");
            std::set<std::string> seen;
            const fs::path dir = assets / "templates" / gameName;
            for (std::size_t i = 0; i < game.levels.size(); ++i) {
                const json& entry = game.levels[i];
                const std::string vehicle =
                    entry.is_string() ? entry.get<std::string>() : entry.at("vehicle").get<std::string>();
                // Entry 0 stands in before the level key has a value; it may repeat a vehicle.
                if (i > 0 && !seen.insert(vehicle).second)
                    throw Fault(gameName + " level " + std::to_string(i) + ": '" + vehicle +
                                "' is already a level of this game");
                std::map<std::string, std::string> swap;
                if (entry.is_object() && entry.contains("swap"))
                    for (auto& [a, b] : entry["swap"].items()) swap[a] = b.get<std::string>();
                char name[32];
                std::snprintf(name, sizeof name, "Level%02zu", i);
                files.emplace_back(dir / (std::string(name) + ".json"), picture(game, name, vehicle, swap));
            }
        }
        for (const auto& [path, t] : files) {
            fs::create_directories(path.parent_path());
            std::ofstream out(path);
            out << t.dump() << '\n'; // compact: read by the game, not by people
            if (!out) throw Fault("cannot write " + path.string());
        }
        return static_cast<int>(files.size());
    }

private:
    std::string color(const std::string& c, const std::map<std::string, std::string>& swap, const std::string& where) {
        std::string key = c;
        if (auto it = swap.find(key); it != swap.end()) key = it->second;
        if (!key.empty() && key[0] == '#') return key;
        auto it = colors_.find(key);
        if (it == colors_.end()) throw Fault(where + ": unknown colour '" + key + "'");
        return it->second;
    }

    // Fields at their defaults are left out (anchors and pivot at the centre, pictures that take
    // hits): the game reads less, the files say only what is particular.
    static json rect(float x, float y, float w, float h) {
        return {{"type", "RectTransform"}, {"size", {w, h}}, {"position", {x, y}}};
    }

    static json image(const std::string& shape, const std::string& hex, float radius, bool hits) {
        json i = {{"type", "Image"}, {"color", hex}, {"shape", shape}};
        if (!hits) i["raycastTarget"] = false;
        if (shape == "rounded") i["cornerRadius"] = radius;
        return i;
    }

    static json object(const std::string& name, json components, json children = json::array(), float rot = 0,
                       float scale = 1) {
        json o = {{"name", name}, {"components", std::move(components)}};
        if (rot != 0 || scale != 1) {
            o["transform"] = json::object();
            if (rot != 0) o["transform"]["rotation"] = {0, 0, rot};
            if (scale != 1) o["transform"]["scale"] = {scale, scale, 1};
        }
        if (!children.empty()) o["children"] = std::move(children);
        return o;
    }

    /// A shape, expanded from its kind; details are placed in fractions of the shape's size.
    json expand(const json& s) {
        json out = json::object();
        if (s.contains("use")) {
            const std::string kind = s["use"].get<std::string>();
            const json& kinds = doc_.at("kinds");
            if (!kinds.contains(kind)) throw Fault("unknown kind '" + kind + "'");
            out = kinds[kind];
        }
        for (auto& [k, v] : s.items())
            if (k != "use") out[k] = v;
        return out;
    }

    json details(const json& shape, float w, float h, const std::map<std::string, std::string>& swap,
                 const std::string& where) {
        json children = json::array();
        if (!shape.contains("details")) return children;
        int n = 0;
        for (const json& d0 : shape["details"]) {
            const json d = expand(d0);
            const std::string sh = d.at("shape").get<std::string>();
            if (!kShapes.count(sh)) throw Fault(where + ": unknown shape '" + sh + "'");
            const auto at = d.at("at"), size = d.at("size");
            const float dw = size[0].get<float>() * w, dh = size[1].get<float>() * h;
            json comps = {rect(at[0].get<float>() * w, at[1].get<float>() * h, dw, dh),
                          image(sh, color(d.at("color").get<std::string>(), swap, where),
                                d.value("radius", 0.25f) * std::min(dw, dh), false)};
            children.push_back(object(d.value("name", "Detail" + std::to_string(++n)), comps,
                                      details(d, dw, dh, swap, where), d.value("rot", 0.0f)));
        }
        return children;
    }

    json picture(const Game& game, const std::string& name, const std::string& vehicleName,
                 const std::map<std::string, std::string>& swap) {
        const json& vehicles = doc_.at("vehicles");
        if (!vehicles.contains(vehicleName))
            throw Fault(game.name + " " + name + ": unknown vehicle '" + vehicleName + "'");
        const json& vehicle = vehicles[vehicleName];
        const std::string where = "vehicle '" + vehicleName + "'";

        struct Part {
            std::string name;
            int rank;
            json shape;
        };
        json body = json::array(), outlines = json::array();
        std::vector<Part> parts;
        std::set<int> ranks;
        std::set<std::string> names;
        int n = 0;
        for (const json& s0 : vehicle.at("shapes")) {
            const json s = expand(s0);
            const std::string sh = s.at("shape").get<std::string>();
            const std::string shapeName = s.value("name", "Shape" + std::to_string(++n));
            const std::string here = where + " shape '" + shapeName + "'";
            if (!kShapes.count(sh)) throw Fault(here + ": unknown shape '" + sh + "'");
            if (!names.insert(shapeName).second) throw Fault(here + ": two shapes share this name");
            const auto at = s.at("at"), size = s.at("size");
            const float x = at[0].get<float>(), y = at[1].get<float>();
            const float w = size[0].get<float>(), h = size[1].get<float>();
            if (std::abs(x) + w / 2 > layout_.pictureWidth / 2 || y + h / 2 > layout_.pictureHeight / 2 - 160 ||
                y < layout_.vehicleMinY)
                throw Fault(here + ": outside the picture");
            const int rank = s.value("part", 0);
            if (rank >= 1 && rank <= game.parts) {
                if (!ranks.insert(rank).second) throw Fault(here + ": part " + std::to_string(rank) + " appears twice");
                parts.push_back({shapeName, rank, s});
                // The outline: the part's shadow at its place, at the placed size (scale 1).
                json comps = {rect(x, y, w, h),
                              image(sh, color(vehicle.value("outline", std::string("outline")), swap, here),
                                    s.value("radius", 0.25f) * std::min(w, h), false)};
                outlines.push_back(object(shapeName, comps, json::array(), s.value("rot", 0.0f)));
                continue;
            }
            json comps = {rect(x, y, w, h), image(sh, color(s.at("color").get<std::string>(), swap, here),
                                                  s.value("radius", 0.25f) * std::min(w, h), false)};
            body.push_back(object(shapeName, comps, details(s, w, h, swap, here), s.value("rot", 0.0f)));
        }
        if (static_cast<int>(parts.size()) != game.parts)
            throw Fault(where + ": " + game.name + " needs parts 1 to " + std::to_string(game.parts) + ", found " +
                        std::to_string(parts.size()));

        // A child matches a part to its outline by the outline's shape alone: no two parts of a
        // picture may cast the same shadow (both wheels the same size, say).
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                const json& a = parts[i].shape;
                const json& b = parts[j].shape;
                if (a["shape"] == b["shape"] && a["size"] == b["size"] && a.value("rot", 0.0f) == b.value("rot", 0.0f))
                    throw Fault(where + ": parts '" + parts[i].name + "' and '" + parts[j].name +
                                "' have the same outline; give them different sizes so a child can tell them apart");
            }

        // Home slots on the tray, left to right in the order the parts appear in the picture.
        std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
            return a.shape["at"][0].get<float>() < b.shape["at"][0].get<float>();
        });
        const std::string root = name;
        json partObjects = json::array(), partTop = json::array();
        const float slotWidth = (layout_.trayWidth - 100) / static_cast<float>(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const json& s = parts[i].shape;
            const std::string here = where + " part '" + parts[i].name + "'";
            const float tx = s["at"][0].get<float>(), ty = s["at"][1].get<float>();
            const float w = s["size"][0].get<float>(), h = s["size"][1].get<float>();
            const float hx = -(layout_.trayWidth - 100) / 2 + slotWidth * (static_cast<float>(i) + 0.5f);
            const float hy = layout_.trayY;
            const float fit = std::min(1.0f, std::min(slotWidth - 20, layout_.slotSize) / std::max(w, h));
            // Two decimals: a plain number in the file, the same on every machine.
            const float scale = std::floor(fit * 100) / 100;
            if (std::min(w, h) * scale < kMinGrab)
                throw Fault(here + ": too thin to pick up at home (" +
                            std::to_string(std::lround(std::min(w, h) * scale)) + " pixels; make it at least " +
                            std::to_string(std::lround(kMinGrab / scale)) + " thick)");
            if (std::abs(hx - tx) <= kSnapTolerance && std::abs(hy - ty) <= kSnapTolerance)
                throw Fault(here + ": its home slot lies inside its own snap square");
            const std::string outlinePath = root + "/Outlines/" + parts[i].name;
            json partImage =
                image(s.at("shape").get<std::string>(), color(s.at("color").get<std::string>(), swap, here),
                      s.value("radius", 0.25f) * std::min(w, h), true);
            // A thin part still takes a finger over kGrabTarget pixels each way, short of its
            // neighbours' slots (the tray has room above and below).
            const float padX =
                std::floor(std::max(0.0f, std::min(kGrabTarget / scale - w, (slotWidth - 10) / scale - w) / 2));
            const float padY = std::floor(std::max(0.0f, (kGrabTarget / scale - h) / 2));
            if (padX > 0 || padY > 0) partImage["hitPadding"] = {padX, padY};
            json comps = {rect(hx, hy, w, h), partImage, {{"type", game.partClass}, {"partTop", outlinePath}}};
            partObjects.push_back(
                object(parts[i].name, comps, details(s, w, h, swap, here), s.value("rot", 0.0f), scale));
            partTop.push_back(outlinePath);
        }

        json tray = object("Tray", {rect(0, layout_.trayY, layout_.trayWidth, layout_.trayHeight),
                                    image("rounded", color("tray", swap, where), 60, false)});
        json rootComps = {{{"type", "RectTransform"},
                           {"anchorMin", {0.5, 0.5}},
                           {"anchorMax", {0.5, 0.5}},
                           {"pivot", {0.5, 0.5}},
                           {"size", {layout_.pictureWidth, layout_.pictureHeight}},
                           {"position", {0, layout_.pictureY}}}};
        if (game.outlineCounter)
            rootComps.push_back({{"type", "LevelManagerGame1"}, {"_partTop", partTop}, {"partSum", game.partSum}});
        json children = {object("Body", {rect(0, 0, layout_.pictureWidth, layout_.pictureHeight)}, body),
                         object("Outlines", {rect(0, 0, layout_.pictureWidth, layout_.pictureHeight)}, outlines), tray,
                         object("Parts", {rect(0, 0, layout_.pictureWidth, layout_.pictureHeight)}, partObjects)};
        return {{"object", object(root, rootComps, children)}};
    }

    const json& doc_;
    std::map<std::string, std::string> colors_;
    Layout layout_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_vehicles VEHICLES.json ASSETS_DIR\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) throw Fault(std::string("cannot read ") + argv[1]);
        json doc;
        try {
            doc = json::parse(in);
        } catch (const nlohmann::json::parse_error& e) {
            throw Fault(std::string(argv[1]) + ": " + e.what());
        }
        Generator g(doc);
        const int n = g.run(argv[2]);
        std::printf("gen_vehicles: %d level pictures\n", n);
    } catch (const Fault& e) {
        std::fprintf(stderr, "gen_vehicles: %s: %s\n", argv[1], e.what());
        return 1;
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "gen_vehicles: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
