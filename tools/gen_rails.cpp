// gen_rails RAILS.json ASSETS_DIR
//
// Builds the Game 4 levels from the compact descriptions in RAILS.json and writes them as
// template files ASSETS_DIR/templates/game4/LevelNN.json. A level is a railway through a grid
// of 4 columns by 3 rows (cells of 2.6 world units, centred on the build point): rail tiles
// that a tap turns (`RoadRotation`, a generous box collider over the whole cell), the route the
// locomotive follows once every tile lies straight (`Waypoints`: the entry of each tile, its
// middle and its exit, then the station), the train (the object tagged "Start", with the
// locomotive tagged "Player" inside) at the left, and the station with its finish trigger
// (`FinishLevelG4`) and a signal at the right. The locomotive is the generated mesh
// meshes/loco.mesh (tools/meshes.json); the rest are flat-shaded primitive meshes.
//
// The tool stops with a message naming the level when a description breaks what the game
// relies on: a path leaving the grid or crossing itself, a tile count that does not match the
// path, an unknown angle letter, an angle list without 0 (the tile could never lie straight),
// or a straight tile that may be turned by 180 degrees (it would look straight and count as
// wrong). A fault writes nothing. Output is identical on every run.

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

#include "tools/json_text.h"

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int kColumns = 4, kRows = 3;
constexpr float kCell = 2.6f;       // one tile; its collider covers all of it (260 px on screen)
constexpr float kRailY = 0.2f;      // top of a tile's plate
constexpr float kTrainSpeed = 3.5f; // world units per second
constexpr float kGauge = 0.42f;     // half the distance between the two rails
constexpr float kTrainY = 0.36f;    // the locomotive's wheels on the rails

struct Cell {
    int c, r;
    bool operator<(const Cell& o) const { return c != o.c ? c < o.c : r < o.r; }
};

/// Directions of travel: R (+x), U (+z, away from the camera), D (-z).
struct Dir {
    int dc, dr;
};
Dir dirOf(char m) {
    switch (m) {
    case 'R':
        return {1, 0};
    case 'U':
        return {0, 1};
    case 'D':
        return {0, -1};
    default:
        throw Fault(std::string("unknown move '") + m + "' (R, U or D)");
    }
}

float cellX(int c) { return (static_cast<float>(c) - (kColumns - 1) / 2.0f) * kCell; }
float cellZ(int r) { return (static_cast<float>(r) - (kRows - 1) / 2.0f) * kCell; }

json vec(float x, float y, float z) {
    auto r = [](float v) { return std::round(v * 1000.0f) / 1000.0f; };
    return json::array({r(x), r(y), r(z)});
}

using ld::tools::node;

/// A flat-shaded primitive at a local position, yaw and size.
json shape(const std::string& name, const std::string& mesh, const std::string& color, json pos, float yaw,
           json scale) {
    json t;
    t["position"] = std::move(pos);
    if (yaw != 0) t["rotation"] = json::array({0, yaw, 0});
    t["scale"] = std::move(scale);
    return node(name, t, json::array({{{"type", "MeshRenderer"}, {"mesh", mesh}, {"color", color}}}));
}

/// Points along a tile's track centre line, in the tile's frame, from its entry edge to its
/// exit edge (a straight line, or a quarter circle about the corner the two edges share).
std::vector<std::pair<float, float>> centreLine(Dir in, Dir out, int samples) {
    std::vector<std::pair<float, float>> pts;
    const float h = kCell / 2;
    const float ex = -in.dc * h, ez = -in.dr * h; // where the train comes in
    const float xx = out.dc * h, xz = out.dr * h; // where it leaves
    if (in.dc == out.dc && in.dr == out.dr) {
        for (int i = 0; i <= samples; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(samples);
            pts.emplace_back(ex + (xx - ex) * t, ez + (xz - ez) * t);
        }
        return pts;
    }
    const float cx = ex + xx, cz = ez + xz; // the shared corner
    const float a0 = std::atan2(ez - cz, ex - cx), a1 = std::atan2(xz - cz, xx - cx);
    float da = a1 - a0;
    if (da > 3.14159265f) da -= 6.2831853f;
    if (da < -3.14159265f) da += 6.2831853f;
    for (int i = 0; i <= samples; ++i) {
        const float a = a0 + da * static_cast<float>(i) / static_cast<float>(samples);
        pts.emplace_back(cx + h * std::cos(a), cz + h * std::sin(a));
    }
    return pts;
}

/// Yaw in degrees of a direction in the x-z plane (forward +z, positive yaw towards +x).
float yawOf(float dx, float dz) { return std::atan2(dx, dz) * 57.29578f; }

json tile(const std::string& level, const std::string& name, const Cell& cell, Dir in, Dir out,
          const std::vector<int>& angles) {
    json parts = json::array();
    parts.push_back(
        shape("Plate", "roundedBox", "#E9C98B", vec(0, 0.1f, 0), 0, vec(kCell - 0.14f, 0.2f, kCell - 0.14f)));
    const bool straight = in.dc == out.dc && in.dr == out.dr;
    const int samples = straight ? 1 : 4;
    const auto line = centreLine(in, out, samples);
    for (int i = 0; i < samples; ++i) {
        const auto [x0, z0] = line[static_cast<std::size_t>(i)];
        const auto [x1, z1] = line[static_cast<std::size_t>(i + 1)];
        const float dx = x1 - x0, dz = z1 - z0, len = std::sqrt(dx * dx + dz * dz);
        const float nx = dz / len, nz = -dx / len; // across the track
        const float yaw = yawOf(dx, dz);
        const float mx = (x0 + x1) / 2, mz = (z0 + z1) / 2;
        for (int s = -1; s <= 1; s += 2) {
            const float g = kGauge * static_cast<float>(s);
            // Curved rails are longer on the outside; overlapping pieces hide the joints.
            parts.push_back(shape("Rail" + std::to_string(i) + (s < 0 ? "L" : "R"), "box", "#6B5B73",
                                  vec(mx + nx * g, kRailY + 0.09f, mz + nz * g), yaw,
                                  vec(0.12f, 0.14f, len * 1.08f + 0.1f)));
        }
    }
    // Sleepers across the track, evenly along it.
    const auto sleepers = centreLine(in, out, 8);
    for (int i = 1; i < 8; i += 2) {
        const auto [x0, z0] = sleepers[static_cast<std::size_t>(i - 1)];
        const auto [x1, z1] = sleepers[static_cast<std::size_t>(i + 1)];
        const auto [x, z] = sleepers[static_cast<std::size_t>(i)];
        parts.push_back(shape("Sleeper" + std::to_string(i / 2), "box", "#A0643C", vec(x, kRailY + 0.02f, z),
                              yawOf(x1 - x0, z1 - z0), vec(1.25f, 0.06f, 0.26f)));
    }
    json components = json::array(
        {{{"type", "RoadRotation"}, {"rotetitRoad", angles}, {"glowPlate", level + "/Tiles/" + name + "/Plate"}},
         {{"type", "BoxCollider"}, {"size", vec(kCell, 0.5f, kCell)}, {"center", vec(0, 0.25f, 0)}}});
    return node(name, {{"position", vec(cellX(cell.c), 0, cellZ(cell.r))}}, components, parts);
}

json train(const Cell& start) {
    // The toy locomotive of the train meshes (tools/meshes.json), at the size of a tile.
    json look = node("Look", {{"position", vec(0, -0.12f, 0)}, {"scale", vec(0.6f, 0.6f, 0.6f)}},
                     json::array({{{"type", "MeshRenderer"}, {"meshFile", "meshes/loco.mesh"}}}));
    json body = json::array({look});
    json loco =
        node("Locomotive", json::object(),
             json::array({{{"type", "MoveParavozRails"}, {"maxSpeedBall", kTrainSpeed}, {"distanceThreshold", 0.15f}},
                          {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                          {{"type", "BoxCollider"}, {"size", vec(1.2f, 1.4f, 2.0f)}, {"center", vec(0, 0.8f, 0)}}}),
             body);
    loco["tag"] = "Player";
    json t = node("Train",
                  {{"position", vec(cellX(start.c), kTrainY, cellZ(start.r))}, {"rotation", json::array({0, 90, 0})}},
                  json::array(), json::array({loco}));
    t["tag"] = "Start";
    return t;
}

/// The engine shed the train waits in until every tile lies straight.
json shed(const Cell& at) {
    json parts = json::array();
    parts.push_back(
        shape("Floor", "roundedBox", "#C9D6DF", vec(0, 0.1f, 0), 0, vec(kCell - 0.14f, 0.2f, kCell - 0.14f)));
    for (int s = -1; s <= 1; s += 2)
        parts.push_back(shape(s < 0 ? "WallNear" : "WallFar", "roundedBox", "#E84A5F",
                              vec(-0.1f, 1.0f, 0.95f * static_cast<float>(s)), 0, vec(2.2f, 1.8f, 0.3f)));
    parts.push_back(shape("BackWall", "roundedBox", "#E84A5F", vec(-1.1f, 1.0f, 0), 0, vec(0.3f, 1.8f, 2.2f)));
    parts.push_back(shape("Roof", "roundedBox", "#FFB627", vec(-0.1f, 2.0f, 0), 0, vec(2.5f, 0.3f, 2.5f)));
    parts.push_back(shape("Star", "sphere", "#FFF4B0", vec(1.17f, 2.0f, 0), 0, vec(0.3f, 0.3f, 0.3f)));
    return node("Shed", {{"position", vec(cellX(at.c), 0, cellZ(at.r))}}, json::array(), parts);
}

json station(const Cell& at) {
    json parts = json::array();
    parts.push_back(
        shape("Platform", "roundedBox", "#C9D6DF", vec(0, 0.1f, 0), 0, vec(kCell - 0.14f, 0.2f, kCell - 0.14f)));
    parts.push_back(shape("House", "roundedBox", "#FFF1D6", vec(0.1f, 0.8f, 1.05f), 0, vec(1.8f, 1.2f, 0.7f)));
    parts.push_back(shape("HouseRoof", "roundedBox", "#4D9DE0", vec(0.1f, 1.5f, 1.05f), 0, vec(2.1f, 0.22f, 0.95f)));
    parts.push_back(shape("Door", "box", "#A0643C", vec(0.1f, 0.65f, 0.69f), 0, vec(0.4f, 0.7f, 0.04f)));
    parts.push_back(shape("SignalPole", "cylinder", "#3A4452", vec(-0.95f, 0.9f, -0.9f), 0, vec(0.12f, 0.8f, 0.12f)));
    parts.push_back(shape("SignalBox", "roundedBox", "#2B2D42", vec(-0.95f, 1.75f, -0.9f), 0, vec(0.4f, 0.6f, 0.3f)));
    parts.push_back(shape("SignalGreen", "sphere", "#4CB944", vec(-0.95f, 1.62f, -1.06f), 0, vec(0.2f, 0.2f, 0.08f)));
    parts.push_back(shape("SignalRed", "sphere", "#7A2E3A", vec(-0.95f, 1.9f, -1.06f), 0, vec(0.2f, 0.2f, 0.08f)));
    json components = json::array(
        {{{"type", "FinishLevelG4"}},
         {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec(1.0f, 2.0f, 1.0f)}, {"center", vec(0, 1, 0)}}});
    return node("Finish", {{"position", vec(cellX(at.c), 0, cellZ(at.r))}}, components, parts);
}

json level(const json& d, const std::map<char, std::vector<int>>& angles, const std::string& name) {
    const int row = d.at("row").get<int>();
    const std::string path = d.at("path").get<std::string>();
    const std::string tiles = d.at("tiles").get<std::string>();
    std::vector<Cell> cells{{0, row}};
    std::vector<Dir> moves{{1, 0}}; // into tile 0 from the start, on the left
    for (char m : path) {
        const Dir dm = dirOf(m);
        cells.push_back({cells.back().c + dm.dc, cells.back().r + dm.dr});
        moves.push_back(dm);
    }
    moves.push_back({1, 0}); // out of the last tile to the station
    std::set<Cell> seen;
    for (const Cell& c : cells) {
        if (c.c < 0 || c.c >= kColumns || c.r < 0 || c.r >= kRows)
            throw Fault("the path leaves the grid at column " + std::to_string(c.c) + ", row " + std::to_string(c.r));
        if (!seen.insert(c).second)
            throw Fault("the path crosses itself at column " + std::to_string(c.c) + ", row " + std::to_string(c.r));
    }
    if (tiles.size() != cells.size())
        throw Fault("the path has " + std::to_string(cells.size()) + " tiles but tiles gives " +
                    std::to_string(tiles.size()));
    const Cell start{cells.front().c - 1, cells.front().r};
    const Cell finish{cells.back().c + 1, cells.back().r};
    if (seen.count(finish)) throw Fault("the station's cell is a tile");

    json tileNodes = json::array();
    json waypoints = json::array();
    auto waypoint = [&](float x, float z) {
        waypoints.push_back(node("W" + std::to_string(waypoints.size()), {{"position", vec(x, kTrainY, z)}}));
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto it = angles.find(tiles[i]);
        if (it == angles.end()) throw Fault(std::string("unknown angle letter '") + tiles[i] + "'");
        const Dir in = moves[i], out = moves[i + 1];
        const bool straight = in.dc == out.dc && in.dr == out.dr;
        bool hasZero = false;
        for (int a : it->second) {
            hasZero = hasZero || a == 0;
            if (straight && a == 180)
                throw Fault("tile " + std::to_string(i) + " is straight and may turn by 180 (it would look straight)");
        }
        if (!hasZero) throw Fault("tile " + std::to_string(i) + "'s angles have no 0: it could never lie straight");
        tileNodes.push_back(tile(name, "Tile" + std::to_string(i), cells[i], in, out, it->second));
        const float x = cellX(cells[i].c), z = cellZ(cells[i].r);
        const auto line = centreLine(in, out, 2);
        for (std::size_t k = 0; k < (i + 1 == cells.size() ? 3u : 2u); ++k)
            waypoint(x + line[k].first, z + line[k].second);
    }
    waypoint(cellX(finish.c), cellZ(finish.r));
    json route =
        node("Route", json::object(), json::array({{{"type", "Waypoints"}, {"waypointSize", 0.3f}}}), waypoints);

    json children = json::array(
        {node("Tiles", json::object(), json::array(), tileNodes), route, train(start), shed(start), station(finish)});
    return {{"object", node(name, json::object(), json::array(), children)}};
}

void run(const fs::path& in, const fs::path& out) {
    std::ifstream f(in);
    if (!f) throw Fault("cannot read " + in.string());
    const json desc = json::parse(f);
    std::map<char, std::vector<int>> angles;
    for (auto& [k, v] : desc.at("angles").items()) {
        if (k.size() != 1) throw Fault("angle letters are single characters, got '" + k + "'");
        angles[k[0]] = v.get<std::vector<int>>();
        if (angles[k[0]].empty()) throw Fault("angle letter '" + k + "' has an empty list");
    }
    const json& levels = desc.at("levels");
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Level%02zu", i);
        try {
            const json* d = &levels[i];
            if (d->contains("copy")) d = &levels.at(d->at("copy").get<std::size_t>());
            files.emplace_back(std::string(name) + ".json", ld::tools::levelText(level(*d, angles, name)));
        } catch (const std::exception& e) {
            throw Fault(std::string(name) + ": " + e.what());
        }
    }
    ld::tools::writeLevelFiles(out / "templates" / "game4", files);
}

} // namespace

int main(int argc, char** argv) { return ld::tools::generatorMain(argc, argv, "gen_rails", "RAILS.json", run); }
