// gen_dispatch DISPATCH.json ASSETS_DIR
//
// Builds the Game 5 levels from the compact descriptions in DISPATCH.json and writes them as
// template files ASSETS_DIR/templates/game5/LevelNN.json. A level is two to four trains on the
// ground around the build point (world units, x to the right, z away from the camera). Each
// train is a locomotive (`MoveParavozRailsG5`, tagged "Train", a kinematic body with a solid box
// and a generous trigger box that takes the finger and meets other trains) with its wagons
// behind it (`MoveVagon`, each with its look variants), its route (`WaypointsG5`: the corners of
// its path rounded into arcs, the last point its end), the track under all of it, and a signal
// in the train's colour with a buffer stop at the end. Level 1 also carries the tap tutorial
// (`TutorialLevel` with three hints, each a glowing disc under a train).
//
// The tool stops with a message naming the level when a description breaks what the game
// relies on: fewer than two or more than four trains, a path with fewer than two points or a
// zero-length leg, a turn too sharp for the corner radius, a point off the board, an unknown
// colour or wagon look, more wagons than allowed, or tutorial hints that do not name three
// trains. A fault writes nothing. Output is identical on every run.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

constexpr float kPi = 3.14159265f;
constexpr float kSpeed = 3.0f;      // world units per second
constexpr float kCorner = 3.0f;     // radius of a rounded corner
constexpr float kArcStep = 15.0f;   // degrees between waypoints on a corner
constexpr float kLocoHalf = 1.2f;   // half the locomotive's length
constexpr float kWagonHalf = 0.95f; // half a wagon's length
constexpr float kCoupling = 0.5f;   // gap between two vehicles of a train
constexpr int kMaxWagons = 2;
constexpr float kBoardX = 9.5f, kBoardNear = -5.0f, kBoardFar = 4.5f;
constexpr float kRailY = 0.06f;

struct P {
    float x, z;
};
P operator+(P a, P b) { return {a.x + b.x, a.z + b.z}; }
P operator-(P a, P b) { return {a.x - b.x, a.z - b.z}; }
P operator*(P a, float s) { return {a.x * s, a.z * s}; }
float len(P a) { return std::sqrt(a.x * a.x + a.z * a.z); }
P unit(P a) { return a * (1.0f / len(a)); }

json vec(float x, float y, float z) {
    auto r = [](float v) { return std::round(v * 1000.0f) / 1000.0f + 0.0f; };
    return json::array({r(x), r(y), r(z)});
}

using ld::tools::node;

/// A flat-shaded primitive at a local position, rotation and size.
json shape(const std::string& name, const std::string& mesh, const std::string& color, json pos, json scale,
           json rotation = json()) {
    json t;
    t["position"] = std::move(pos);
    if (!rotation.is_null()) t["rotation"] = std::move(rotation);
    t["scale"] = std::move(scale);
    return node(name, t, json::array({{{"type", "MeshRenderer"}, {"mesh", mesh}, {"color", color}}}));
}

/// Yaw in degrees of a direction on the ground (forward +z, positive yaw towards +x).
float yawOf(P d) { return std::atan2(d.x, d.z) * 180.0f / kPi; }

/// The path with its corners rounded: the points a train drives through, start first.
float turnAt(const std::vector<P>& path, std::size_t i) {
    if (i == 0 || i + 1 >= path.size()) return 0;
    const P a = unit(path[i] - path[i - 1]), b = unit(path[i + 1] - path[i]);
    return std::acos(std::clamp(a.x * b.x + a.z * b.z, -1.0f, 1.0f));
}

std::vector<P> roundCorners(const std::vector<P>& path) {
    std::vector<float> cuts(path.size(), 0.0f);
    for (std::size_t i = 1; i + 1 < path.size(); ++i) cuts[i] = kCorner * std::tan(turnAt(path, i) / 2);
    std::vector<P> out{path.front()};
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        const P a = unit(path[i] - path[i - 1]), b = unit(path[i + 1] - path[i]);
        const float turn = turnAt(path, i);
        if (turn < 1e-3f) continue; // no corner
        if (turn > kPi * 0.76f) throw Fault("path point " + std::to_string(i) + " turns back too sharply");
        const float cut = kCorner * std::tan(turn / 2);
        if (cut + cuts[i - 1] > len(path[i] - path[i - 1]) || cut + cuts[i + 1] > len(path[i + 1] - path[i]))
            throw Fault("path point " + std::to_string(i) + ": the legs are too short for corners of radius 3");
        const P from = path[i] - a * cut;
        const float side = a.x * b.z - a.z * b.x; // which way it turns
        const P normal = side > 0 ? P{-a.z, a.x} : P{a.z, -a.x};
        const P centre = from + normal * kCorner;
        const int steps = std::max(2, static_cast<int>(std::ceil(turn * 180.0f / kPi / kArcStep)));
        const float a0 = std::atan2(from.z - centre.z, from.x - centre.x);
        for (int s = 0; s <= steps; ++s) {
            const float ang = a0 + (side > 0 ? 1.0f : -1.0f) * turn * static_cast<float>(s) / static_cast<float>(steps);
            out.push_back({centre.x + kCorner * std::cos(ang), centre.z + kCorner * std::sin(ang)});
        }
    }
    out.push_back(path.back());
    return out;
}

/// Sleepers and two rails from a to b.
void track(json& parts, const std::string& prefix, P a, P b) {
    const P d = b - a;
    const float l = len(d);
    if (l < 1e-4f) return;
    const P m = (a + b) * 0.5f;
    const P n = P{d.z, -d.x} * (1.0f / l);
    const float yaw = yawOf(d);
    parts.push_back(shape(prefix + "Bed", "box", "#E9C98B", vec(m.x, kRailY / 2, m.z), vec(1.5f, kRailY, l + 0.1f),
                          json::array({0, yaw, 0})));
    for (int s = -1; s <= 1; s += 2)
        parts.push_back(shape(
            prefix + (s < 0 ? "RailL" : "RailR"), "box", "#6B5B73",
            vec(m.x + n.x * 0.45f * static_cast<float>(s), kRailY + 0.06f, m.z + n.z * 0.45f * static_cast<float>(s)),
            vec(0.12f, 0.12f, l + 0.12f), json::array({0, yaw, 0})));
}

json locomotive(const std::string& level, const std::string& id, P at, float yaw, const std::string& color,
                int wagons) {
    json body = json::array();
    const std::string dark = "#3A4452";
    body.push_back(
        shape("Boiler", "cylinder", color, vec(0, 0.95f, 0.3f), vec(1.0f, 0.7f, 1.0f), json::array({90, 0, 0})));
    body.push_back(shape("Chassis", "roundedBox", dark, vec(0, 0.5f, 0), vec(1.25f, 0.28f, 2.4f)));
    body.push_back(shape("Cab", "roundedBox", "#FFB627", vec(0, 1.2f, -0.7f), vec(1.2f, 1.05f, 0.9f)));
    body.push_back(shape("Roof", "roundedBox", color, vec(0, 1.8f, -0.7f), vec(1.4f, 0.15f, 1.1f)));
    body.push_back(shape("Window", "box", "#BDE8FF", vec(0, 1.32f, -0.24f), vec(0.85f, 0.4f, 0.04f)));
    body.push_back(shape("Chimney", "cylinder", dark, vec(0, 1.5f, 0.8f), vec(0.34f, 0.34f, 0.34f)));
    body.push_back(shape("Lamp", "sphere", "#FFF4B0", vec(0, 0.98f, 1.27f), vec(0.28f, 0.28f, 0.28f)));
    for (int i = 0; i < 3; ++i)
        for (int s = -1; s <= 1; s += 2)
            body.push_back(shape("Wheel" + std::to_string(i) + (s < 0 ? "L" : "R"), "cylinder", "#2B2D42",
                                 vec(0.62f * static_cast<float>(s), 0.27f, 0.75f - 0.75f * static_cast<float>(i)),
                                 vec(0.54f, 0.08f, 0.54f), json::array({0, 0, 90})));
    // The steam puff a tap shows (the train grows and lifts it, then hides it).
    json puff = shape("Puff", "sphere", "#FFFFFF", vec(0, 2.0f, 0.8f), vec(0.45f, 0.45f, 0.45f));
    puff["active"] = false;
    body.push_back(puff);
    json wagonRefs = json::array();
    for (int w = 1; w <= wagons; ++w) wagonRefs.push_back(level + "/Wagon" + id + std::to_string(w));
    json components =
        json::array({{{"type", "MoveParavozRailsG5"},
                      {"maxSpeedBall", kSpeed},
                      {"distanceThreshold", 0.1f},
                      {"waypoints", level + "/Route" + id},
                      {"moveVagon", wagonRefs},
                      {"nameCollision", "Train"},
                      {"puff", level + "/Train" + id + "/Puff"}},
                     {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                     {{"type", "BoxCollider"}, {"size", vec(1.3f, 1.9f, 2.4f)}, {"center", vec(0, 0.95f, 0)}},
                     // The finger's target, a good deal larger than the locomotive, reaching ahead of
                     // it and stopping short of its first wagon (so the physics never pairs them). A
                     // train inside it is only watched: a crash needs the solid boxes to touch.
                     {{"type", "BoxCollider"},
                      {"isTrigger", true},
                      {"size", vec(2.6f, 2.3f, 4.0f)},
                      {"center", vec(0, 1.15f, 0.7f)}}});
    json o = node(
        "Train" + id,
        {{"position", vec(at.x, 0, at.z)}, {"rotation", json::array({0, yawOf({std::sin(yaw), std::cos(yaw)}), 0})}},
        components, body);
    o["tag"] = "Train";
    return o;
}

const std::vector<std::string> kLooks = {"coal", "box", "tank", "logs"};

json wagonLook(const std::string& look, const std::string& color) {
    json parts = json::array();
    if (look == "coal") {
        parts.push_back(shape("Tub", "roundedBox", color, vec(0, 0.95f, 0), vec(1.25f, 0.75f, 1.8f)));
        for (int i = 0; i < 3; ++i)
            parts.push_back(shape("Lump" + std::to_string(i), "sphere", "#2B2D42",
                                  vec(0, 1.35f, -0.55f + 0.55f * static_cast<float>(i)), vec(0.75f, 0.45f, 0.6f)));
    } else if (look == "box") {
        parts.push_back(shape("Van", "roundedBox", color, vec(0, 1.2f, 0), vec(1.25f, 1.25f, 1.8f)));
        parts.push_back(shape("Roof", "roundedBox", "#FFF1D6", vec(0, 1.9f, 0), vec(1.4f, 0.15f, 1.95f)));
        parts.push_back(shape("Door", "box", "#FFF1D6", vec(0.63f, 1.15f, 0), vec(0.04f, 0.8f, 0.7f)));
    } else if (look == "tank") {
        parts.push_back(
            shape("Tank", "capsule", color, vec(0, 1.2f, 0), vec(1.1f, 0.9f, 1.1f), json::array({90, 0, 0})));
        parts.push_back(shape("Cap", "cylinder", "#FFF1D6", vec(0, 1.78f, 0), vec(0.4f, 0.1f, 0.4f)));
    } else {
        parts.push_back(shape("Bed", "roundedBox", color, vec(0, 0.75f, 0), vec(1.25f, 0.2f, 1.8f)));
        for (int i = 0; i < 3; ++i)
            parts.push_back(shape("Log" + std::to_string(i), "cylinder", "#A0643C",
                                  vec(-0.38f + 0.38f * static_cast<float>(i), 1.05f + (i == 1 ? 0.3f : 0.0f), 0),
                                  vec(0.38f, 0.85f, 0.38f), json::array({90, 0, 0})));
    }
    return parts;
}

json wagon(const std::string& level, const std::string& id, int n, P at, float yaw, const std::string& color,
           const std::vector<std::string>& looks, float rate) {
    const std::string name = "Wagon" + id + std::to_string(n);
    json children = json::array();
    children.push_back(shape("Chassis", "roundedBox", "#3A4452", vec(0, 0.45f, 0), vec(1.2f, 0.24f, 1.9f)));
    for (int i = 0; i < 2; ++i)
        for (int s = -1; s <= 1; s += 2)
            children.push_back(shape("Wheel" + std::to_string(i) + (s < 0 ? "L" : "R"), "cylinder", "#2B2D42",
                                     vec(0.6f * static_cast<float>(s), 0.27f, i == 0 ? 0.55f : -0.55f),
                                     vec(0.5f, 0.08f, 0.5f), json::array({0, 0, 90})));
    json variants = json::array();
    for (const std::string& look : looks) {
        json v = node("Look_" + look, json::object(), json::array(), wagonLook(look, color));
        v["active"] = false;
        children.push_back(v);
        variants.push_back(level + "/" + name + "/Look_" + look);
    }
    const std::string leader = n == 1 ? "Train" + id : "Wagon" + id + std::to_string(n - 1);
    json components =
        json::array({{{"type", "MoveVagon"},
                      {"prefabVagon", variants},
                      {"playerTruck", level + "/" + leader},
                      {"_speedMaxVagon", rate}},
                     {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                     {{"type", "BoxCollider"}, {"size", vec(1.25f, 1.7f, 1.9f)}, {"center", vec(0, 0.95f, 0)}}});
    json o =
        node(name, {{"position", vec(at.x, 0, at.z)}, {"rotation", json::array({0, yaw, 0})}}, components, children);
    o["tag"] = "Train";
    return o;
}

json signalAt(const std::string& id, P end, P dir, const std::string& color) {
    const P n{dir.z, -dir.x}; // to the right of the direction of travel
    const P stop = end + dir * 1.7f, pole = end + n * 1.35f + dir * 0.4f;
    const float yaw = yawOf(dir);
    json parts = json::array();
    parts.push_back(shape("Buffer", "roundedBox", "#E84A5F", vec(stop.x, 0.45f, stop.z), vec(1.5f, 0.5f, 0.35f),
                          json::array({0, yaw, 0})));
    parts.push_back(shape("Pole", "cylinder", "#3A4452", vec(pole.x, 1.0f, pole.z), vec(0.16f, 1.0f, 0.16f)));
    parts.push_back(shape("Head", "roundedBox", "#2B2D42", vec(pole.x, 2.2f, pole.z), vec(0.6f, 0.6f, 0.6f)));
    parts.push_back(shape("Light", "sphere", color, vec(pole.x, 2.2f, pole.z), vec(0.7f, 0.42f, 0.7f)));
    return node("Signal" + id, json::object(), json::array(), parts);
}

/// A hint: a glowing disc under a train (the hand that taps is the scene's, the shell's hand).
json hint(int i, P at) {
    json parts = json::array();
    parts.push_back(shape("Glow", "cylinder", "#FFE45C", vec(at.x, 0.14f, at.z), vec(3.4f, 0.02f, 3.4f)));
    json o = node("Hint" + std::to_string(i), json::object(), json::array(), parts);
    o["active"] = false;
    return o;
}

struct Built {
    json nodes = json::array();
    P start{0, 0};
};

/// The lanes across the board (z), bottom to top, and where trains wait and stop on them.
constexpr float kLanes[] = {-4.0f, -1.4f, 1.2f, 3.8f};
constexpr float kStartX = 6.5f, kEndX = 7.5f;

/// A train given by lanes: {"lane": [from, to], "dir": "right" or "left", "at": x} starts at
/// one side on lane `from` and runs to the other side on lane `to`, changing lanes on a
/// 45-degree diagonal centred at x. The result is a path.
json laneToPath(const json& d) {
    const auto lanes = d.at("lane").get<std::vector<int>>();
    if (lanes.size() != 2 || lanes[0] < 0 || lanes[0] > 3 || lanes[1] < 0 || lanes[1] > 3)
        throw Fault("lane takes two lane numbers from 0 to 3");
    const std::string dir = d.value("dir", "right");
    if (dir != "right" && dir != "left") throw Fault("dir is right or left");
    const float s = dir == "right" ? 1.0f : -1.0f;
    const float z0 = kLanes[lanes[0]], z1 = kLanes[lanes[1]];
    json path = json::array({json::array({-s * kStartX, z0})});
    if (lanes[0] != lanes[1]) {
        const float at = d.value("at", 0.0f), half = std::abs(z1 - z0) / 2;
        path.push_back(json::array({at - s * half, z0}));
        path.push_back(json::array({at + s * half, z1}));
    }
    path.push_back(json::array({s * kEndX, z1}));
    return path;
}

Built buildTrain(const std::string& level, const std::string& id, const json& d,
                 const std::map<std::string, std::string>& colors) {
    std::vector<P> path;
    const json points = d.contains("lane") ? laneToPath(d) : d.at("path");
    for (const json& p : points) {
        const P q{p.at(0).get<float>(), p.at(1).get<float>()};
        if (std::abs(q.x) > kBoardX || q.z < kBoardNear || q.z > kBoardFar)
            throw Fault("train " + id + ": the point " + p.dump() + " is off the board");
        path.push_back(q);
    }
    if (path.size() < 2) throw Fault("train " + id + ": a path needs a start and an end");
    for (std::size_t i = 1; i < path.size(); ++i)
        if (len(path[i] - path[i - 1]) < 0.5f)
            throw Fault("train " + id + ": leg " + std::to_string(i) + " has no length");
    const std::string colorName = d.value("color", "red");
    auto c = colors.find(colorName);
    if (c == colors.end()) throw Fault("train " + id + ": unknown colour '" + colorName + "'");
    const int wagons = d.value("wagons", 1);
    if (wagons < 0 || wagons > kMaxWagons) throw Fault("train " + id + ": 0 to 2 wagons");
    std::vector<std::string> looks = d.value("looks", kLooks);
    for (const std::string& l : looks)
        if (std::find(kLooks.begin(), kLooks.end(), l) == kLooks.end())
            throw Fault("train " + id + ": unknown wagon look '" + l + "'");

    const std::vector<P> route = roundCorners(path);
    Built b;
    b.start = path.front();
    const P first = unit(path[1] - path[0]);
    const float yaw = std::atan2(first.x, first.z);
    b.nodes.push_back(locomotive(level, id, path.front(), yaw, c->second, wagons));
    // Wagons stand behind the locomotive; each closes the gap to its leader at the rate that
    // keeps the gap when the train runs at full speed.
    float back = kLocoHalf + kCoupling + kWagonHalf;
    float gap = back;
    float tail = kLocoHalf; // how far the train reaches back from its locomotive's middle
    for (int w = 1; w <= wagons; ++w) {
        const P at = path.front() - first * back;
        b.nodes.push_back(wagon(level, id, w, at, yawOf(first), c->second, looks, kSpeed / gap));
        tail = back + kWagonHalf;
        gap = 2 * kWagonHalf + kCoupling;
        back += gap;
    }
    json waypoints = json::array();
    for (std::size_t i = 1; i < route.size(); ++i)
        waypoints.push_back(node("W" + std::to_string(i - 1), {{"position", vec(route[i].x, 0, route[i].z)}}));
    b.nodes.push_back(node("Route" + id, json::object(),
                           json::array({{{"type", "WaypointsG5"}, {"waypointSize", 0.3f}}}), waypoints));
    json rails = json::array();
    // The yard ends just behind the last wagon, so the picture need not reach further.
    track(rails, "Yard", path.front() - first * (tail + 0.4f), path.front());
    for (std::size_t i = 1; i < route.size(); ++i) track(rails, "T" + std::to_string(i), route[i - 1], route[i]);
    const P last = unit(path.back() - path[path.size() - 2]);
    track(rails, "End", path.back(), path.back() + last * 1.8f);
    b.nodes.push_back(node("Track" + id, json::object(), json::array(), rails));
    b.nodes.push_back(signalAt(id, path.back(), last, c->second));
    return b;
}

json level(const json& d, const std::map<std::string, std::string>& colors, const std::string& name) {
    const json& trains = d.at("trains");
    if (trains.size() < 2 || trains.size() > 4)
        throw Fault("a level has two to four trains, got " + std::to_string(trains.size()));
    json children = json::array();
    std::vector<P> starts;
    for (std::size_t i = 0; i < trains.size(); ++i) {
        const std::string id(1, static_cast<char>('A' + i));
        Built b = buildTrain(name, id, trains[i], colors);
        starts.push_back(b.start);
        for (json& n : b.nodes) children.push_back(std::move(n));
    }
    if (d.contains("tutorial")) {
        const std::vector<int> order = d.at("tutorial").get<std::vector<int>>();
        if (order.size() != 3) throw Fault("the tutorial has three hints");
        json hints = json::array(), refs = json::array();
        for (std::size_t i = 0; i < 3; ++i) {
            if (order[i] < 0 || order[i] >= static_cast<int>(starts.size()))
                throw Fault("a tutorial hint names no train");
            hints.push_back(hint(static_cast<int>(i), starts[static_cast<std::size_t>(order[i])]));
            refs.push_back(name + "/Tutorial/Hint" + std::to_string(i));
        }
        children.push_back(
            node("Tutorial", json::object(),
                 json::array({{{"type", "TutorialLevel"}, {"tutorialTap", refs}, {"namePrefs", "LevelTrainGame5"}}}),
                 hints));
    }
    return {{"object", node(name, json::object(), json::array(), children)}};
}

/// A description mirrored left to right (x becomes -x).
json mirrored(json d) {
    for (json& t : d.at("trains")) {
        if (t.contains("lane")) {
            t["dir"] = t.value("dir", "right") == "right" ? "left" : "right";
            t["at"] = -t.value("at", 0.0f);
        } else {
            for (json& p : t.at("path")) p[0] = -p[0].get<float>();
        }
    }
    d.erase("tutorial");
    return d;
}

void run(const fs::path& in, const fs::path& out) {
    std::ifstream f(in);
    if (!f) throw Fault("cannot read " + in.string());
    const json spec = json::parse(f);
    std::map<std::string, std::string> colors;
    for (auto& [k, v] : spec.at("colors").items()) colors[k] = v.get<std::string>();
    const json& levels = spec.at("levels");
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Level%02zu", i);
        try {
            json d = levels[i];
            if (d.contains("copy")) d = levels.at(d.at("copy").get<std::size_t>());
            if (d.contains("mirror")) d = mirrored(levels.at(d.at("mirror").get<std::size_t>()));
            files.emplace_back(std::string(name) + ".json", ld::tools::levelText(level(d, colors, name)));
        } catch (const std::exception& e) {
            throw Fault(std::string(name) + ": " + e.what());
        }
    }
    ld::tools::writeLevelFiles(out / "templates" / "game5", files);
}

} // namespace

int main(int argc, char** argv) { return ld::tools::generatorMain(argc, argv, "gen_dispatch", "DISPATCH.json", run); }
