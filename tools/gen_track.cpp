// gen_track ASSETS_DIR
//
// Builds the driving game's templates under ASSETS_DIR/templates/game3/: the trucks (a display
// version for the garage and a drivable version for the level, sharing one look), the track
// tiles, the obstacles, the coin and the two burst effects. What the physics sees is a few kinds
// of collider piece (a box, a slab, a capsule); what the child sees is the generated meshes of
// tools/meshes.json (meshes/<name>.mesh), one per truck, tile, obstacle and coin, kept apart
// from the colliders and laid to match them. So a tile is a dozen lines below instead of a few
// hundred lines of JSON.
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

// A tap drives this long: taps of a small child (0.2 s every 0.8 s) drive on.
constexpr float kTapDriveSeconds = 0.6f;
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
    /// The generated mesh meshes/<name>.mesh.
    Piece& look(const std::string& name) {
        return add({{"type", "MeshRenderer"}, {"meshFile", "meshes/" + name + ".mesh"}});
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

/// A solid box of that size centred at (x, y, z), seen by the physics only.
Piece block(const std::string& name, float x, float y, float z, float w, float h, float l) {
    Piece p(name, x, y, z);
    p.scale(w, h, l).box();
    return p;
}

/// A road slab 0.6 thick whose top runs from (z0, y0) to (z1, y1), across the road.
Piece slab(const std::string& name, float z0, float y0, float z1, float y1, float width) {
    const float len = std::hypot(z1 - z0, y1 - y0);
    const float pitch = -std::atan2(y1 - y0, z1 - z0) * kRad2Deg; // positive x turns the nose down
    const float t = 0.6f;
    // The top's middle, moved half the thickness down along the slab's own up (0, cos, sin).
    const float cz = (z0 + z1) / 2 - (t / 2) * std::sin(pitch / kRad2Deg);
    const float cy = (y0 + y1) / 2 - (t / 2) * std::cos(pitch / kRad2Deg);
    Piece p(name, 0, cy, cz);
    p.rot(pitch, 0, 0).scale(width, t, len).box();
    return p;
}

// ---- trucks ---------------------------------------------------------------------------------

struct Truck {
    std::string file;    // template file stem
    std::string display; // the name the garage shows
    float mass;
    float wheelRadius;
    std::string mesh; // its look in meshes/
    float shadow;     // the radius of its shadow
};

const std::vector<Truck> kTrucks = {
    {"DumpTruck", "Dump truck", 6, 0.5f, "truck_dump", 3.0f},
    {"TowTruck", "Tow truck", 4, 0.5f, "truck_tow", 3.0f},
    {"FireEngine", "Fire engine", 8, 0.5f, "truck_fire", 3.3f},
    {"MonsterTruck", "Monster truck", 3, 0.85f, "truck_monster", 3.4f},
};

/// The truck's look and its soft shadow on whatever lies below.
void dress(Piece& root, const Truck& t) {
    root.add({{"type", "ShadowBlob"}, {"radius", t.shadow}, {"darkness", 0.5}, {"softness", 0.55}});
    Piece look("Look", 0, 0, 0);
    look.look(t.mesh);
    root.child(look);
}

json displayTruck(const Truck& t) {
    Piece root(t.display, 0, 0, 0);
    dress(root, t);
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
              {"_destroyCoinEffect", "templates/game3/CoinBurst.json"},
              {"tapDriveSeconds", kTapDriveSeconds},
              {"stuckRescueSeconds", 2}})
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
    dress(root, t);
    return {{"object", root.o}};
}

// ---- tiles -----------------------------------------------------------------------------------

struct Tile {
    std::string name;
    float length;
    std::string mesh; // its look: meshes/<mesh>.mesh, one unit long, stretched by the root's scale
    Piece content{"Content", 0, 0, 0};
    Tile(std::string n, float l, std::string m) : name(std::move(n)), length(l), mesh(std::move(m)) {
        content.scale(1, 1, 1 / l);
    }
    Tile& add(const Piece& p) {
        content.child(p);
        return *this;
    }
    /// Road from z0 to z1 at the top y 0.
    Tile& road(float z0, float z1, const std::string& name = "Road") {
        return add(block(name, 0, -0.5f, (z0 + z1) / 2, kRoadWidth, 1, z1 - z0));
    }
    Tile& coin(float z, float y = 1.3f) {
        Piece c("Coin", 0, y, z);
        c.tag("Coin")
            .add({{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 0.8}})
            .add({{"type", "RotatorF"}, {"speed", 120}});
        Piece disc("Disc", 0, 0, 0);
        disc.look("coin");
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
    /// A post from the ground up to height h at (x, z), for a trap that turns in front of it.
    Tile& stand(const std::string& name, float x, float h, float z) {
        Piece p(name, x, 0, z);
        p.scale(1, h, 1).look("trap_stand");
        return add(p);
    }
    Tile& obstacles(float z) {
        Piece s("ObstacleSpawn", 0, 0, z);
        s.add({{"type", "ObstacleRendering"},
               {"_obstacle",
                {"templates/game3/Crate.json", "templates/game3/Barrel.json", "templates/game3/Boulder.json"}}});
        return add(s);
    }
    /// A restart zone in the water below the road (the water itself is in the tile's mesh).
    Tile& water(float z0, float z1) {
        Piece zone("RestartZone", 0, -2.5f, (z0 + z1) / 2);
        zone.tag("ContactBox").scale(kRoadWidth + 4, 2, z1 - z0).box(true);
        return add(zone);
    }
    json done() {
        Piece root(name, 0, 0, 0);
        root.scale(1, 1, length).look(mesh).child(content);
        return {{"object", root.o}};
    }
};

// The colliders of each tile and the mesh that draws it (tools/meshes.json, whose tile
// descriptions are laid to these lengths and heights).
std::vector<Tile> tiles() {
    std::vector<Tile> out;
    { // Start: 40 long, from z -20 to 20; the truck starts at z 0.
        Tile t("TileStart", 40, "tile_start");
        t.content.add({{"type", "BoxCollider"}, {"center", vec(0, -0.5f, 0)}, {"size", vec(110, 1, 40)}});
        t.coin(10).coin(14);
        out.push_back(std::move(t));
    }
    { // Straight road with coins and an obstacle.
        Tile t("TileStraight", 24, "tile_straight");
        t.road(-12, 12).coin(-6).coin(-2).obstacles(4).coin(9);
        out.push_back(std::move(t));
    }
    { // A kicker: a ramp up, a short flight, landing on the road.
        Tile t("TileRamp", 26, "tile_ramp_up");
        t.road(-13, -4).road(2, 13, "Landing");
        t.add(slab("Ramp", -5, 0, 1, 1.2f, kRoadWidth));
        t.add(block("RampFoot", 0, 0.3f, 0.4f, kRoadWidth, 1.2f, 1.2f));
        t.coin(-8).coin(4, 2.6f).coin(9);
        out.push_back(std::move(t));
    }
    { // A hill: up, across the top, down.
        Tile t("TileHill", 30, "tile_ramp_down");
        t.road(-15, -9).road(9, 15, "RoadEnd");
        t.add(slab("Up", -9.05f, 0, -3, 1.6f, kRoadWidth));
        t.add(slab("Top", -3.05f, 1.6f, 3.05f, 1.6f, kRoadWidth));
        t.add(slab("Down", 3, 1.6f, 9.05f, 0, kRoadWidth));
        t.coin(0, 2.9f).coin(-12).coin(12);
        out.push_back(std::move(t));
    }
    { // A ramp down into a dip and back up.
        Tile t("TileDip", 30, "tile_dip");
        t.road(-15, -9).road(9, 15, "RoadEnd");
        t.add(slab("Down", -9.05f, 0, -4, -1.4f, kRoadWidth));
        t.add(slab("Bottom", -4.05f, -1.4f, 4.05f, -1.4f, kRoadWidth));
        t.add(slab("Up", 4, -1.4f, 9.05f, 0, kRoadWidth));
        t.coin(0, -0.2f).obstacles(-12);
        out.push_back(std::move(t));
    }
    { // Bumps: smooth humps across the road.
        Tile t("TileBumps", 24, "tile_bumps");
        t.road(-12, 12);
        for (int i = 0; i < 4; ++i) {
            Piece b("Bump" + std::to_string(i), 0, -0.1f, -6 + 4 * static_cast<float>(i));
            b.rot(0, 0, 90).add(
                {{"type", "CapsuleCollider"}, {"radius", 0.35}, {"height", kRoadWidth}, {"direction", 1}});
            t.add(b);
        }
        t.coin(-9).coin(8);
        out.push_back(std::move(t));
    }
    { // A narrow bridge over water.
        Tile t("TileBridge", 26, "tile_bridge");
        t.road(-13, -7).road(7, 13, "RoadEnd").water(-7, 7);
        t.add(block("Bridge", 0, -0.25f, 0, 2.6f, 0.5f, 14.2f));
        t.coin(-3).coin(3);
        out.push_back(std::move(t));
    }
    { // A gap with a jump: a ramp, open water, the far bank.
        Tile t("TileGap", 28, "tile_gap");
        t.road(-14, -6).road(1, 14, "FarBank").water(-3, 1);
        t.add(slab("Kicker", -6.05f, 0, -3, 0.9f, kRoadWidth));
        t.add(block("KickerFoot", 0, -1.2f, -3.4f, kRoadWidth, 4.2f, 0.8f));
        t.coin(-1, 2.4f).coin(6);
        out.push_back(std::move(t));
    }
    // Traps move beside and above the road and wake as the truck leaves their zones, so a held
    // screen always gets through. The domino stands beside the road: only a touch releases one,
    // and a truck that touched its end would stop against it.
    { // A fan and a revolving-free side: fan, swing over the road, switch arm, no-touch pad.
        Tile t("TileTrapsA", 30, "tile_straight");
        t.road(-15, 15);
        t.trap("Fan", 4.6f, 2.6f, -8)
            .trap("Swing", 0, 8.5f, -1)
            .trap("Switch", 3.6f, 3, 6)
            .trap("NoTouch", -4.5f, 0.15f, 10);
        t.stand("FanStand", 4.6f, 2.6f, -7.55f).stand("SwitchStand", 3.6f, 1, 6.45f);
        Piece gantry("Gantry", 0, 0, -1);
        gantry.look("trap_gantry");
        t.add(gantry);
        t.coin(-12).coin(3).coin(12);
        out.push_back(std::move(t));
    }
    { // A revolving bar, a sliding block, a plank beside the road that drops as the truck goes
        // by (a wake-up zone across the road is added to it), a domino beside the road.
        Tile t("TileTrapsB", 30, "tile_straight");
        t.road(-15, 15);
        t.trap("Revolving", -4.6f, 2.6f, -9).trap("Slide", 4, 0.75f, -1, 180);
        t.trap("Fall", -5, 0.2f, 7, 0,
               {{"type", "BoxCollider"}, {"isTrigger", true}, {"center", vec(5, 1, -3)}, {"size", vec(8, 4, 2)}});
        t.trap("Domino", 4.5f, 1.5f, 12, 90).trap("NoTouch", 4.5f, 0.15f, -12);
        t.stand("RevolvingStand", -4.6f, 2.6f, -8.55f);
        t.coin(-12).coin(3);
        out.push_back(std::move(t));
    }
    { // Finish: the end line "Finish" (drawn chequered by the tile's mesh), then the finish box
        // the truck drives into, under the arch.
        Tile t("TileFinish", 30, "tile_finish");
        t.road(-15, 15);
        t.add(Piece("Finish", 0, 0.02f, 4));
        t.add(block("FinishBox", 0, 2, 7.5f, 8, 4, 1.4f).tag("FinishBox"));
        Piece arch("Arch", 0, 0, 7.5f);
        arch.look("finish_arch");
        t.add(arch);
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
        .box()
        .add({{"type", "Rigidbody"}, {"mass", 0.2}})
        .add({{"type", "DeleteObstacles"}, {"_victoriEffect", "templates/game3/Splinters.json"}});
    Piece look("Look", 0, 0, 0);
    look.scale(1 / 1.2f, 1 / 1.2f, 1 / 1.2f).look("crate"); // the mesh is 1.2 wide already
    p.child(look);
    return {{"object", p.o}};
}

json barrel() {
    Piece p("Barrel", 0, 0.7f, 0);
    p.add({{"type", "CapsuleCollider"}, {"radius", 0.5}, {"height", 1.4}, {"direction", 1}})
        .add({{"type", "Rigidbody"}, {"mass", 0.2}})
        .add({{"type", "DeleteObstacles"}, {"_victoriEffect", "templates/game3/Splinters.json"}});
    Piece m("Drum", 0, 0, 0);
    m.look("barrel");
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
    rock.look("rock");
    Piece balloon("Balloon", 0, 7.2f, 0);
    balloon.look("balloon");
    p.child(rock).child(balloon);
    return {{"object", p.o}};
}

/// Numbers that are floats of a short decimal are written as that decimal (0.55, not
/// 0.550000011920929); others (the 1/L scales) keep every digit.
void tidy(json& j) {
    if (j.is_number_float()) {
        const double v = j.get<double>(), r = std::round(v * 1e4) / 1e4;
        if (std::abs(v - r) < 1e-6) j = r;
    } else if (j.is_structured())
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
