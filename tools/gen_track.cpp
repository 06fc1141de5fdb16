// gen_track ASSETS_DIR
//
// Builds the driving game's templates under ASSETS_DIR/templates/game3/: the trucks (a display
// version for the garage and a drivable version for the level, sharing one look), the track
// tiles, the obstacles, the coin and the two burst effects. Everything is made of a few kinds
// of piece (a coloured box, slab, wedge, cylinder or sphere, with or without a collider), so a
// tile is a dozen lines below instead of a few hundred lines of JSON.
//
// Tile rules the game relies on (docs/game-3.md):
// - a tile's root has local scale (1, 1, L): the generator reads L as the tile's length and
//   butts tiles end to end. Its one child "Content" has scale (1, 1, 1/L), so everything under
//   it is in plain world units, centred on the tile (z from -L/2 to L/2);
// - the road's top is at y 0 at both ends of every tile;
// - the start tile is 40 long (it spans z -20 to 20) and its ground, on "Content" itself, is
//   110 wide: the respawn rays (x -5 to -50 at the truck's start z, 0) always land on it.
// Output is identical on every run.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr float kRad2Deg = 57.29578f;
constexpr float kRoadWidth = 6;
constexpr float kDeadHeight = -10;

json vec(float x, float y, float z) { return json::array({x, y, z}); }

struct Piece {
    json o = json::object();
    Piece(const std::string& name, float x, float y, float z) {
        o["name"] = name;
        o["transform"]["position"] = vec(x, y, z);
    }
    Piece& rot(float x, float y, float z) {
        o["transform"]["rotation"] = vec(x, y, z);
        return *this;
    }
    Piece& scale(float x, float y, float z) {
        o["transform"]["scale"] = vec(x, y, z);
        return *this;
    }
    Piece& tag(const std::string& t) {
        o["tag"] = t;
        return *this;
    }
    Piece& add(json c) {
        o["components"].push_back(std::move(c));
        return *this;
    }
    Piece& mesh(const std::string& kind, const std::string& color) {
        return add({{"type", "MeshRenderer"}, {"mesh", kind}, {"color", color}});
    }
    /// A unit box collider: its size is the object's scale.
    Piece& box(bool trigger = false) {
        json c = {{"type", "BoxCollider"}};
        if (trigger) c["isTrigger"] = true;
        return add(c);
    }
    Piece& child(const Piece& p) {
        o["children"].push_back(p.o);
        return *this;
    }
};

/// A solid coloured block of that size, centred at (x, y, z).
Piece block(const std::string& name, float x, float y, float z, float w, float h, float l, const std::string& color,
            bool solid = true) {
    Piece p(name, x, y, z);
    p.scale(w, h, l).mesh("box", color);
    if (solid) p.box();
    return p;
}

/// A road slab 0.6 thick whose top runs from (z0, y0) to (z1, y1), across the road.
Piece slab(const std::string& name, float z0, float y0, float z1, float y1, float width, const std::string& color) {
    const float len = std::hypot(z1 - z0, y1 - y0);
    const float pitch = -std::atan2(y1 - y0, z1 - z0) * kRad2Deg; // positive x turns the nose down
    const float t = 0.6f;
    // The top's middle, moved half the thickness down along the slab's own up (0, cos, sin).
    const float cz = (z0 + z1) / 2 - (t / 2) * std::sin(pitch / kRad2Deg);
    const float cy = (y0 + y1) / 2 - (t / 2) * std::cos(pitch / kRad2Deg);
    Piece p(name, 0, cy, cz);
    p.rot(pitch, 0, 0).scale(width, t, len).mesh("box", color).box();
    return p;
}

/// A wheel of radius r at (x, y, z), its axle along x.
Piece wheel(const std::string& name, float x, float y, float z, float r, float width) {
    Piece w(name, x, y, z);
    w.rot(0, 0, 90).scale(2 * r, width / 2, 2 * r).mesh("cylinder", "#333a44");
    Piece hub("Hub", 0, 0, 0);
    hub.scale(0.5f, 1.05f, 0.5f).mesh("cylinder", "#e8e8e8");
    w.child(hub);
    return w;
}

// ---- trucks ---------------------------------------------------------------------------------

struct Truck {
    std::string file;    // template file stem
    std::string display; // the name the garage shows
    float mass;
    float wheelRadius;
    std::vector<Piece> (*look)(float r);
};

std::vector<Piece> wheels(float r, float track, float front, float back, float width = 0.6f) {
    return {wheel("WheelFL", -track, r, front, r, width), wheel("WheelFR", track, r, front, r, width),
            wheel("WheelBL", -track, r, back, r, width), wheel("WheelBR", track, r, back, r, width)};
}

std::vector<Piece> dumpTruck(float r) {
    auto p = wheels(r, 1.0f, 1.2f, -1.2f);
    p.push_back(block("Chassis", 0, r + 0.2f, 0, 1.8f, 0.35f, 3.8f, "#4a4f5a", false));
    p.push_back(block("Cab", 0, r + 0.95f, 1.3f, 1.8f, 1.2f, 1.2f, "#ffc21a", false));
    p.push_back(block("Window", 0, r + 1.2f, 1.91f, 1.5f, 0.5f, 0.05f, "#9fdcff", false));
    Piece bed("Bed", 0, r + 0.9f, -0.6f);
    bed.rot(-8, 0, 0).scale(1.9f, 1.0f, 2.4f).mesh("box", "#ff8a1a");
    p.push_back(bed);
    p.push_back(block("Load", 0, r + 1.5f, -0.7f, 1.5f, 0.5f, 1.8f, "#a0703c", false));
    return p;
}

std::vector<Piece> towTruck(float r) {
    auto p = wheels(r, 1.0f, 1.2f, -1.2f);
    p.push_back(block("Chassis", 0, r + 0.2f, 0, 1.8f, 0.35f, 3.8f, "#4a4f5a", false));
    p.push_back(block("Cab", 0, r + 0.95f, 1.1f, 1.8f, 1.3f, 1.6f, "#2f7dff", false));
    p.push_back(block("Window", 0, r + 1.25f, 1.91f, 1.5f, 0.55f, 0.05f, "#9fdcff", false));
    p.push_back(block("Deck", 0, r + 0.55f, -0.9f, 1.8f, 0.35f, 2.0f, "#1d4fa8", false));
    Piece boom("Boom", 0, r + 1.5f, -1.2f);
    boom.rot(-35, 0, 0).scale(0.3f, 0.3f, 2.4f).mesh("box", "#ffd21a");
    p.push_back(boom);
    p.push_back(block("Hook", 0, r + 1.6f, -2.35f, 0.35f, 0.7f, 0.2f, "#333a44", false));
    Piece beacon("Beacon", 0, r + 1.75f, 1.1f);
    beacon.scale(0.4f, 0.3f, 0.4f).mesh("sphere", "#ff9a1a");
    p.push_back(beacon);
    return p;
}

std::vector<Piece> fireEngine(float r) {
    auto p = wheels(r, 1.0f, 1.4f, -1.3f);
    p.push_back(block("Body", 0, r + 0.85f, -0.3f, 1.9f, 1.3f, 3.0f, "#ff2a2a", false));
    p.push_back(block("Cab", 0, r + 0.95f, 1.55f, 1.9f, 1.5f, 0.9f, "#ff2a2a", false));
    p.push_back(block("Window", 0, r + 1.3f, 2.01f, 1.6f, 0.55f, 0.05f, "#9fdcff", false));
    p.push_back(block("Stripe", 0, r + 0.6f, 0, 1.95f, 0.18f, 4.2f, "#ffffff", false));
    p.push_back(block("LadderL", -0.35f, r + 1.65f, -0.4f, 0.12f, 0.12f, 3.2f, "#e8e8e8", false));
    p.push_back(block("LadderR", 0.35f, r + 1.65f, -0.4f, 0.12f, 0.12f, 3.2f, "#e8e8e8", false));
    for (int i = 0; i < 5; ++i)
        p.push_back(block("Rung" + std::to_string(i), 0, r + 1.65f, -1.8f + 0.7f * static_cast<float>(i), 0.7f, 0.08f,
                          0.1f, "#e8e8e8", false));
    Piece beacon("Beacon", 0, r + 1.8f, 1.55f);
    beacon.scale(0.45f, 0.3f, 0.45f).mesh("sphere", "#2f7dff");
    p.push_back(beacon);
    return p;
}

std::vector<Piece> monsterTruck(float r) {
    auto p = wheels(r, 1.15f, 1.2f, -1.2f, 0.9f);
    p.push_back(block("Chassis", 0, r + 0.1f, 0, 1.2f, 0.3f, 3.0f, "#4a4f5a", false));
    p.push_back(block("Body", 0, r + 0.6f, 0, 2.0f, 0.7f, 3.2f, "#22c25a", false));
    p.push_back(block("Cab", 0, r + 1.25f, -0.2f, 1.7f, 0.7f, 1.6f, "#22c25a", false));
    p.push_back(block("Window", 0, r + 1.25f, 0.61f, 1.4f, 0.45f, 0.05f, "#9fdcff", false));
    p.push_back(block("Flame", 0, r + 0.62f, 1.61f, 1.4f, 0.4f, 0.05f, "#ffd21a", false));
    return p;
}

const std::vector<Truck> kTrucks = {
    {"DumpTruck", "Dump truck", 6, 0.5f, dumpTruck},
    {"TowTruck", "Tow truck", 4, 0.5f, towTruck},
    {"FireEngine", "Fire engine", 8, 0.5f, fireEngine},
    {"MonsterTruck", "Monster truck", 3, 0.85f, monsterTruck},
};

json displayTruck(const Truck& t) {
    Piece root(t.display, 0, 0, 0);
    for (const Piece& p : t.look(t.wheelRadius)) root.child(p);
    return {{"object", root.o}};
}

json drivableTruck(const Truck& t) {
    const float r = t.wheelRadius;
    Piece root(t.file, 0, 0, 0);
    root.tag("Player")
        .add({{"type", "Rigidbody"},
              {"mass", t.mass},
              {"drag", 1.0},
              {"angularDrag", 4},
              {"freezePositionX", true},
              {"freezeRotationY", true},
              {"freezeRotationZ", true},
              {"centerOfMass", vec(0, 0.1f, 0)},
              {"continuousCollision", true}})
        .add({{"type", "TouchHoldAccelerate"},
              {"isGrounded", true},
              {"deadHeight", kDeadHeight},
              {"speed", 8},
              {"_destroyCoinEffect", "templates/game3/CoinBurst.json"}})
        .add({{"type", "CarSelfRighting"}});
    root.child(Piece("FlipDetector", 0, r + 1.5f, 0));
    // A skid along the wheels glides over the joints of the road; the body box keeps the top.
    // Contacts name the collider's own object, so the collider objects carry the truck's tag too.
    Piece skid("Skid", 0, r, 0);
    skid.tag("Player").add({{"type", "CapsuleCollider"}, {"radius", r}, {"height", 3.6 + 2 * r}, {"direction", 2}});
    root.child(skid);
    Piece body("BodyCollider", 0, r + 0.9f, 0);
    body.tag("Player").add({{"type", "BoxCollider"}, {"size", vec(1.8f, 1.0f, 3.4f)}});
    root.child(body);
    for (const Piece& p : t.look(r)) root.child(p);
    return {{"object", root.o}};
}

// ---- tiles -----------------------------------------------------------------------------------

struct Tile {
    std::string name;
    float length;
    Piece content{"Content", 0, 0, 0};
    Tile(std::string n, float l) : name(std::move(n)), length(l) {
        content.scale(1, 1, 1 / l);
    }
    Tile& add(const Piece& p) {
        content.child(p);
        return *this;
    }
    /// Grass on both sides (no collider: the truck keeps to the centre line).
    Tile& verge(const std::string& color = "#7fd35a") {
        add(block("VergeL", -31, -0.55f, 0, 56, 1, length, color, false));
        return add(block("VergeR", 31, -0.55f, 0, 56, 1, length, color, false));
    }
    /// Road from z0 to z1 at the top y 0.
    Tile& road(float z0, float z1, const std::string& name = "Road") {
        add(block(name, 0, -0.5f, (z0 + z1) / 2, kRoadWidth, 1, z1 - z0, "#8a8f9c"));
        return add(block(name + "Line", 0, 0.005f, (z0 + z1) / 2, 0.3f, 0.02f, (z1 - z0) * 0.9f, "#ffffff", false));
    }
    Tile& coin(float z, float y = 1.3f) {
        Piece c("Coin", 0, y, z);
        c.tag("Coin").add({{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 0.8}}).add({{"type", "RotatorF"}, {"speed", 120}});
        Piece disc("Disc", 0, 0, 0);
        disc.rot(90, 0, 0).scale(1.0f, 0.08f, 1.0f).mesh("cylinder", "#ffcc1a");
        c.child(disc);
        return add(c);
    }
    /// A trap of assets/templates/traps/ placed on the tile.
    Tile& trap(const std::string& kind, float x, float y, float z, float yaw = 0, json extra = json()) {
        json t = {{"instance", "templates/traps/" + kind + ".json"},
                  {"transform", {{"position", vec(x, y, z)}, {"rotation", vec(0, yaw, 0)}}}};
        if (!extra.is_null()) t["components"] = json::array({extra});
        content.o["children"].push_back(t);
        return *this;
    }
    Tile& obstacles(float z) {
        Piece s("ObstacleSpawn", 0, 0, z);
        s.add({{"type", "ObstacleRendering"},
               {"_obstacle", {"templates/game3/Crate.json", "templates/game3/Barrel.json", "templates/game3/Boulder.json"}}});
        return add(s);
    }
    /// Water below the road with a restart zone in it.
    Tile& water(float z0, float z1) {
        add(block("Water", 0, -3.5f, (z0 + z1) / 2, 120, 1, z1 - z0, "#3aa0ff", false));
        Piece zone("RestartZone", 0, -2.5f, (z0 + z1) / 2);
        zone.tag("ContactBox").scale(kRoadWidth + 4, 2, z1 - z0).box(true);
        return add(zone);
    }
    json done() {
        Piece root(name, 0, 0, 0);
        root.scale(1, 1, length).child(content);
        return {{"object", root.o}};
    }
};

std::vector<Tile> tiles() {
    std::vector<Tile> out;
    { // Start: 40 long, from z -20 to 20; the truck starts at z 0.
        Tile t("TileStart", 40);
        t.content.add({{"type", "BoxCollider"}, {"center", vec(0, -0.5f, 0)}, {"size", vec(110, 1, 40)}});
        t.add(block("Grass", 0, -0.51f, 0, 110, 1, 40, "#7fd35a", false));
        t.add(block("Road", 0, -0.49f, 0, kRoadWidth, 1, 40, "#8a8f9c", false));
        t.add(block("StartLine", 0, 0.01f, 4, kRoadWidth, 0.02f, 0.6f, "#ffffff", false));
        t.coin(10).coin(14);
        out.push_back(std::move(t));
    }
    { // Straight road with coins and an obstacle.
        Tile t("TileStraight", 24);
        t.verge().road(-12, 12).coin(-6).coin(-2).obstacles(4).coin(9);
        out.push_back(std::move(t));
    }
    { // A kicker: a ramp up, a short flight, landing on the road.
        Tile t("TileRamp", 26);
        t.verge().road(-13, -4).road(2, 13, "Landing");
        t.add(slab("Ramp", -5, 0, 1, 1.2f, kRoadWidth, "#ff8a1a"));
        t.add(block("RampFoot", 0, 0.3f, 0.4f, kRoadWidth, 1.2f, 1.2f, "#d96a10"));
        t.coin(-8).coin(4, 2.6f).coin(9);
        out.push_back(std::move(t));
    }
    { // A hill: up, across the top, down.
        Tile t("TileHill", 30);
        t.verge().road(-15, -9).road(9, 15, "RoadEnd");
        t.add(slab("Up", -9.05f, 0, -3, 1.6f, kRoadWidth, "#c98a4a"));
        t.add(slab("Top", -3.05f, 1.6f, 3.05f, 1.6f, kRoadWidth, "#c98a4a"));
        t.add(slab("Down", 3, 1.6f, 9.05f, 0, kRoadWidth, "#c98a4a"));
        t.add(block("HillFill", 0, 0.4f, 0, kRoadWidth - 0.1f, 0.8f, 12, "#a0703c", false));
        t.coin(0, 2.9f).coin(-12).coin(12);
        out.push_back(std::move(t));
    }
    { // A ramp down into a dip and back up.
        Tile t("TileDip", 30);
        t.verge().road(-15, -9).road(9, 15, "RoadEnd");
        t.add(slab("Down", -9.05f, 0, -4, -1.4f, kRoadWidth, "#8a8f9c"));
        t.add(slab("Bottom", -4.05f, -1.4f, 4.05f, -1.4f, kRoadWidth, "#8a8f9c"));
        t.add(slab("Up", 4, -1.4f, 9.05f, 0, kRoadWidth, "#8a8f9c"));
        t.coin(0, -0.2f).obstacles(-12);
        out.push_back(std::move(t));
    }
    { // Bumps: smooth humps across the road.
        Tile t("TileBumps", 24);
        t.verge().road(-12, 12);
        for (int i = 0; i < 4; ++i) {
            Piece b("Bump" + std::to_string(i), 0, -0.1f, -6 + 4 * static_cast<float>(i));
            b.rot(0, 0, 90).add({{"type", "CapsuleCollider"}, {"radius", 0.35}, {"height", kRoadWidth}, {"direction", 1}});
            Piece m("Hump", 0, 0, 0);
            m.scale(0.7f, kRoadWidth / 2, 0.7f).mesh("cylinder", "#ffd21a");
            b.child(m);
            t.add(b);
        }
        t.coin(-9).coin(8);
        out.push_back(std::move(t));
    }
    { // A narrow bridge over water.
        Tile t("TileBridge", 26);
        t.verge().road(-13, -7).road(7, 13, "RoadEnd").water(-7, 7);
        t.add(block("Bridge", 0, -0.25f, 0, 2.6f, 0.5f, 14.2f, "#b07a40"));
        t.add(block("RailL", -1.35f, 0.35f, 0, 0.12f, 0.7f, 14, "#ffffff", false));
        t.add(block("RailR", 1.35f, 0.35f, 0, 0.12f, 0.7f, 14, "#ffffff", false));
        t.coin(-3).coin(3);
        out.push_back(std::move(t));
    }
    { // A gap with a jump: a ramp, open water, the far bank.
        Tile t("TileGap", 28);
        t.verge().road(-14, -6).road(1, 14, "FarBank").water(-3, 1);
        t.add(slab("Kicker", -6.05f, 0, -3, 0.9f, kRoadWidth, "#ff8a1a"));
        t.add(block("KickerFoot", 0, -1.2f, -3.4f, kRoadWidth, 4.2f, 0.8f, "#d96a10"));
        t.coin(-1, 2.4f).coin(6);
        out.push_back(std::move(t));
    }
    // Traps move beside and above the road and wake as the truck leaves their zones, so a held
    // screen always gets through. The domino stands beside the road: only a touch releases one,
    // and a truck that touched its end would stop against it.
    { // A fan and a revolving-free side: fan, swing over the road, switch arm, no-touch pad.
        Tile t("TileTrapsA", 30);
        t.verge().road(-15, 15);
        t.trap("Fan", 4.6f, 2.6f, -8).trap("Swing", 0, 8.5f, -1).trap("Switch", 3.6f, 3, 6).trap("NoTouch", -4.5f, 0.15f, 10);
        t.coin(-12).coin(3).coin(12);
        out.push_back(std::move(t));
    }
    { // A revolving bar, a sliding block, a plank beside the road that drops as the truck goes
        // by (a wake-up zone across the road is added to it), a domino beside the road.
        Tile t("TileTrapsB", 30);
        t.verge().road(-15, 15);
        t.trap("Revolving", -4.6f, 2.6f, -9).trap("Slide", 4, 0.75f, -1, 180);
        t.trap("Fall", -5, 0.2f, 7, 0,
               {{"type", "BoxCollider"}, {"isTrigger", true}, {"center", vec(5, 1, -3)}, {"size", vec(8, 4, 2)}});
        t.trap("Domino", 4.5f, 1.5f, 12, 90).trap("NoTouch", 4.5f, 0.15f, -12);
        t.coin(-12).coin(3);
        out.push_back(std::move(t));
    }
    { // Finish: the end line "Finish", then the finish box the truck drives into.
        Tile t("TileFinish", 30);
        t.verge().road(-15, 15);
        Piece line("Finish", 0, 0.02f, 4);
        for (int i = 0; i < 6; ++i)
            line.child(block("Check" + std::to_string(i), -2.5f + static_cast<float>(i), 0, 0, 1, 0.02f, 1.2f,
                             i % 2 ? "#ffffff" : "#222222", false));
        t.add(line);
        t.add(block("FinishBox", 0, 2, 7.5f, 8, 4, 1.4f, "#ff4fa0").tag("FinishBox"));
        t.add(block("PostL", -4.3f, 3, 7.5f, 0.8f, 6, 0.8f, "#ffd21a", false));
        t.add(block("PostR", 4.3f, 3, 7.5f, 0.8f, 6, 0.8f, "#ffd21a", false));
        Piece star("Star", 0, 5.6f, 7.5f);
        star.scale(2, 2, 0.6f).mesh("sphere", "#ffd21a");
        t.add(star);
        t.coin(-10).coin(-6).coin(-2);
        out.push_back(std::move(t));
    }
    return out;
}

// ---- obstacles and effects ---------------------------------------------------------------------

json burst(const std::string& name, const std::vector<std::string>& colors, int count, float size) {
    Piece p(name, 0, 0, 0);
    json cs = json::array();
    for (const auto& c : colors) cs.push_back(c);
    p.add({{"type", "ParticleSystem"},
           {"startLifetime", 1.2},
           {"startSpeed", 6},
           {"startSize", size},
           {"gravity", 9},
           {"colors", cs},
           {"burstMin", count},
           {"burstMax", count},
           {"shape", "sphere"}});
    // The burst is over after its particles' lifetime: the effect then removes itself.
    p.add({{"type", "DestroyGO"}, {"destroyTime", 1.5}});
    return {{"object", p.o}};
}

json crate() {
    Piece p("Crate", 0, 0.6f, 0);
    p.scale(1.2f, 1.2f, 1.2f)
        .mesh("box", "#c98a4a")
        .box()
        .add({{"type", "Rigidbody"}, {"mass", 0.2}})
        .add({{"type", "DeleteObstacles"}, {"_victoriEffect", "templates/game3/Splinters.json"}});
    return {{"object", p.o}};
}

json barrel() {
    Piece p("Barrel", 0, 0.7f, 0);
    p.add({{"type", "CapsuleCollider"}, {"radius", 0.5}, {"height", 1.4}, {"direction", 1}})
        .add({{"type", "Rigidbody"}, {"mass", 0.2}})
        .add({{"type", "DeleteObstacles"}, {"_victoriEffect", "templates/game3/Splinters.json"}});
    Piece m("Drum", 0, 0, 0);
    m.scale(1, 0.7f, 1).mesh("cylinder", "#2f7dff");
    Piece band("Band", 0, 0, 0);
    band.scale(1.04f, 0.1f, 1.04f).mesh("cylinder", "#ffffff");
    m.child(band);
    p.child(m);
    return {{"object", p.o}};
}

/// Hangs above the road under a balloon; the truck entering its zone lets it drop away.
json boulder() {
    Piece p("Boulder", 0, 0, 0);
    p.add({{"type", "Rigidbody"}, {"mass", 2}, {"isKinematic", true}})
        .add({{"type", "BoxCollider"}, {"isTrigger", true}, {"center", vec(0, 2, -4)}, {"size", vec(kRoadWidth, 4, 4)}})
        .add({{"type", "TrekObstrContakt"}});
    Piece rock("Rock", 0, 4.2f, 0);
    rock.scale(1.6f, 1.3f, 1.5f).mesh("sphere", "#8d8f99");
    Piece string("String", 0, 5.6f, 0);
    string.scale(0.05f, 1.6f, 0.05f).mesh("box", "#ffffff");
    Piece balloon("Balloon", 0, 7.2f, 0);
    balloon.scale(1.4f, 1.7f, 1.4f).mesh("sphere", "#ff4fa0");
    p.child(rock).child(string).child(balloon);
    return {{"object", p.o}};
}

/// Numbers that are floats of a short decimal are written as that decimal (0.55, not
/// 0.550000011920929); others (the 1/L scales) keep every digit.
void tidy(json& j) {
    if (j.is_number_float()) {
        const double v = j.get<double>(), r = std::round(v * 1e4) / 1e4;
        if (std::abs(v - r) < 1e-6) j = r;
    }
    else if (j.is_structured())
        for (auto& e : j) tidy(e);
}

void write(const fs::path& file, json j) {
    tidy(j);
    fs::create_directories(file.parent_path());
    std::ofstream out(file);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out << j.dump() << "\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_track ASSETS_DIR\n");
        return 2;
    }
    try {
        const fs::path dir = fs::path(argv[1]) / "templates" / "game3";
        int n = 0;
        for (const Truck& t : kTrucks) {
            write(dir / (t.file + "Menu.json"), displayTruck(t));
            write(dir / (t.file + ".json"), drivableTruck(t));
            n += 2;
        }
        for (Tile& t : tiles()) {
            write(dir / (t.name + ".json"), t.done());
            ++n;
        }
        write(dir / "Crate.json", crate());
        write(dir / "Barrel.json", barrel());
        write(dir / "Boulder.json", boulder());
        write(dir / "Splinters.json", burst("Splinters", {"#c98a4a", "#ffd21a", "#a0703c"}, 24, 0.3f));
        write(dir / "CoinBurst.json", burst("CoinBurst", {"#ffcc1a", "#fff2a0", "#ffffff"}, 18, 0.25f));
        std::printf("gen_track: %d templates\n", n + 5);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_track: %s\n", e.what());
        return 1;
    }
    return 0;
}
