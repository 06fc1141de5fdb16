// The GL-free render layer: particles, primitive meshes and mesh files, without a display.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/render/mesh.h"
#include "engine/render/mesh_build.h"
#include "engine/render/mesh_file.h"
#include "engine/render/particles.h"
#include "engine/render/render_types.h"
#include "engine/render/shadow.h"
#include "tests/core/engine_fixture.h"
#include "tests/support/run_command.h"

namespace ld::test {
namespace {

// Exercises rendering data at two levels. The fixture tests run in this process on an engine with
// the render component types registered after the base setup; they open scenes built in code and
// read the results straight from components. The mesh tests use no engine of their own: they write
// into a temporary folder named after the process, then read the files back, run the game
// executable on them, or run the generator that sits beside it. Child processes are judged by exit
// code and printed text. The last test reads the shipped assets instead of a temporary folder.
class RenderLayerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerRenderTypes();
    }
};

/// The particles of one burst of a fresh system in a fresh engine.
std::vector<ParticleSystem::Particle> burstInFreshEngine(std::unique_ptr<Engine>& engine) {
    // Assigning here destroys the engine of an earlier call. The particles are returned by value,
    // so a first result stays usable after a second call has replaced its engine.
    engine = std::make_unique<Engine>();
    auto scenes = std::make_shared<CodeScenes>();
    scenes->scenes.push_back({"Confetti", [] {
                                  auto* o = new Object("Confetti");
                                  o->addComponent<ParticleSystem>();
                                  return std::vector<Object*>{o};
                              }});
    engine->setSceneSource(scenes);
    // No frame is stepped between opening the scene and reading the particles, so the burst has to
    // exist as soon as the scene is open.
    EXPECT_TRUE(engine->openScene(0));
    return engine->findObjectOfType<ParticleSystem>()->particles();
}

TEST_F(RenderLayerTest, ParticleSeedsBelongToTheRunSoEveryEngineDrawsTheSameConfetti) {
    const auto first = burstInFreshEngine(engine);
    const auto second = burstInFreshEngine(engine);
    ASSERT_EQ(first.size(), 40u);
    ASSERT_EQ(second.size(), first.size());
    // The comparison is exact, without a tolerance: two engines must draw the same random numbers
    // in the same order, not merely similar ones.
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].velocity, second[i].velocity) << i;
        EXPECT_EQ(first[i].rotation, second[i].rotation) << i;
    }
    // Two systems of one run do not repeat each other.
    auto* other = engine->createObject("Other");
    // This second system joins the engine that already holds the confetti, so both share one run.
    // If each system started from the same seed, their first velocities would be equal.
    auto& ps = other->addComponent<ParticleSystem>();
    ASSERT_EQ(ps.particleCount(), 40);
    EXPECT_NE(ps.particles()[0].velocity, engine->findObjectOfType<ParticleSystem>()->particles()[0].velocity);
}

TEST_F(RenderLayerTest, PrimitiveMeshesAreKeptByTheirOwnerAndNamedLoosely) {
    PrimitiveMeshes a, b;
    for (const std::string& name : PrimitiveMeshes::names()) {
        // The checks below compare the returned pointers, not the mesh contents: a repeated find
        // in one owner must give the same mesh object, while another owner must give a different
        // one.
        auto m = a.find(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_FALSE(m->indices.empty()) << name;
        EXPECT_EQ(m->indices.size() % 3, 0u) << name;
        EXPECT_EQ(a.find(name), m) << "built once per owner: " << name;
        EXPECT_NE(b.find(name), m) << "each owner builds its own: " << name;
    }
    // Both spellings must lead to one mesh object, so neither the space nor the capitals count in
    // a lookup. A name that matches nothing gives null rather than a default shape.
    EXPECT_EQ(a.find("Rounded Box"), a.find("roundedBox"));
    EXPECT_EQ(a.find("no such shape"), nullptr);
    const auto box = a.find("box");
    // The box is one unit wide and centred on the origin. The shadow test depends on this: a box
    // scaled to height 1 and placed at y -0.5 has its top at exactly 0.
    EXPECT_EQ(box->boundsMin, Vec3(-0.5f));
    EXPECT_EQ(box->boundsMax, Vec3(0.5f));
}

TEST_F(RenderLayerTest, AShadowFadesAsItsObjectRisesAndFollowsTheGroundBelow) {
    ShadowBlob* blob = nullptr;
    // The builder fills in blob through the reference capture, so the pointer may be used only
    // after open has run it.
    open([&] {
        auto* ground = new Object("Ground");
        ground->addComponent<MeshRenderer>().mesh = "box";
        // The ground covers x from -5 to 5 with its top at y 0. The step covers x from 2 to 4 with
        // its top at y 1, so a truck at x 3 has two tops below it and the higher one must win.
        ground->transform().setLocalPosition({0, -0.5f, 0});
        ground->transform().setLocalScale({10, 1, 10});
        auto* step = new Object("Step");
        step->addComponent<MeshRenderer>().mesh = "box";
        step->transform().setLocalPosition({3, 0.5f, 0});
        step->transform().setLocalScale({2, 1, 2});
        auto* truck = new Object("Truck");
        truck->addComponent<MeshRenderer>().mesh = "box"; // its own mesh is not its ground
        blob = &truck->addComponent<ShadowBlob>();
        // The fade is linear over this height: the share of darkness left is 1 - height / 4.
        blob->fadeHeight = 4;
        return std::vector<Object*>{ground, step, truck};
    });
    PrimitiveMeshes primitives;
    std::vector<ShadowDisc> discs;
    Object& truck = blob->object();
    struct Case {
        Vec3 at;
        float groundY, alphaShare;
    };
    // At y 2 over the ground the height is 2, leaving 1 - 2/4 = 0.5. At the same y over the step
    // the height is only 1, leaving 0.75. At 4.5 the height exceeds 4, so no disc is expected at
    // all, rather than one with zero alpha.
    for (const Case& k :
         {Case{{0, 0, 0}, 0, 1}, Case{{0, 2, 0}, 0, 0.5f}, Case{{3, 2, 0}, 1, 0.75f}, Case{{0, 4.5f, 0}, 0, 0}}) {
        truck.transform().setLocalPosition(k.at);
        // The same vector is passed for every position, so expecting one disc or none also checks
        // that discs from the previous call are not kept.
        shadowDiscs(*engine, primitives, discs);
        if (k.alphaShare == 0) {
            EXPECT_TRUE(discs.empty()) << "gone above its fade height";
            continue;
        }
        ASSERT_EQ(discs.size(), 1u) << k.at.x << ", " << k.at.y;
        EXPECT_NEAR(discs[0].centre.y, k.groundY, 1e-4f) << "on the top below, at x " << k.at.x;
        EXPECT_NEAR(discs[0].centre.x, k.at.x, 1e-4f);
        EXPECT_NEAR(discs[0].alpha, blob->darkness * k.alphaShare, 1e-4f) << "at height " << k.at.y - k.groundY;
        EXPECT_EQ(discs[0].normal, Vec3(0, 1, 0));
    }
    // Height 1 is well within the fade height, so the result is empty only because x 20 lies
    // beyond the ground's edge at 5.
    truck.transform().setLocalPosition({20, 1, 0});
    shadowDiscs(*engine, primitives, discs);
    EXPECT_TRUE(discs.empty()) << "no ground below: no shadow";
}

// ---- mesh files ------------------------------------------------------------------------------

namespace fs = std::filesystem;

fs::path tempDir(const std::string& tag) {
    // The process id keeps test processes running at the same time out of each other's folders.
    // Removing the folder first clears what an earlier process with the same id may have left.
    fs::path d = fs::temp_directory_path() / ("ld-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string bytesOf(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MeshFiles, AMeshReadsBackAsWrittenAndEveryBrokenFileIsRefusedWithItsReason) {
    const fs::path d = tempDir("meshfile");
    MeshData m = shapes::wedge();
    // The box goes in last, so the last vertex read back belongs to it and carries its colour: 0.5
    // becomes 127.5 of 255 and is stored as 128. Moved up by 2, it spans y 1.5 to 2.5, which gives
    // the upper bound checked below.
    shapes::append(m, shapes::box(), glm::translate(Mat4(1), Vec3(0, 2, 0)), {1, 0.5f, 0, 1});
    std::string error;
    ASSERT_TRUE(writeMeshFile((d / "good.mesh").string(), m, error)) << error;
    const auto back = readMeshFile((d / "good.mesh").string(), error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->name, "good");
    ASSERT_EQ(back->vertices.size(), m.vertices.size());
    EXPECT_EQ(back->indices, m.indices);
    EXPECT_EQ(back->vertices.back().position, m.vertices.back().position);
    EXPECT_EQ(back->vertices.back().color, (std::array<std::uint8_t, 4>{255, 128, 0, 255}));
    EXPECT_EQ(back->boundsMax, Vec3(0.5f, 2.5f, 0.5f));

    const std::string good = bytesOf(d / "good.mesh");
    // Vertices start after 16 bytes and take 36 bytes each, so this is where the index list
    // begins. A change to the file layout must be matched here and in the patch offsets below.
    const std::size_t indices = 16 + m.vertices.size() * 36;
    // Overwrites n bytes in a fresh copy of the good file and keeps its length, so a patched case
    // cannot fail for being too short or too long. The range must lie inside the file, as memcpy
    // does not check it.
    auto patched = [&](std::size_t at, const void* what, std::size_t n) {
        std::string b = good;
        std::memcpy(b.data() + at, what, n);
        return b;
    };
    const std::uint32_t far = 100000, two = 2;
    const float nan = std::nanf("");
    // The foreign signature replaces exactly eight bytes, leaving the length unchanged. The count
    // at byte 12 is set to 2, which also makes the file length disagree with the counts, so its
    // expected reason requires the triangle check to come before the length check.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a mesh file"},
        {"another format", "\x89PNG\r\n\x1a\n" + good.substr(8), "not a mesh file"},
        {"cut short", good.substr(0, good.size() - 5), "bytes where its counts make"},
        {"extra bytes", good + "xx", "bytes where its counts make"},
        {"index out of range", patched(indices + 4, &far, 4), "points at vertex 100000"},
        {"half a triangle", patched(12, &two, 4), "not a whole number of triangles"},
        {"not a number", patched(16 + 4, &nan, 4), "vertex 0 has a number that is not finite"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the read. Truncating matters because all cases reuse one file name and differ in
        // length.
        std::ofstream(d / "bad.mesh", std::ios::binary | std::ios::trunc) << c.bytes;
        // Without clearing, a message left by the previous case could satisfy the search below.
        error.clear();
        EXPECT_EQ(readMeshFile((d / "bad.mesh").string(), error), nullptr) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    // Larger than the limits allow any mesh to be: refused before it is read (a sparse file).
    fs::resize_file(d / "bad.mesh", std::uintmax_t{1} << 32);
    error.clear();
    EXPECT_EQ(readMeshFile((d / "bad.mesh").string(), error), nullptr);
    EXPECT_NE(error.find("larger than any mesh"), std::string::npos) << error;
    fs::remove_all(d);
}

TEST(MeshFiles, AScenesMeshFileIsCheckedWithTheOtherAssets) {
    const fs::path d = tempDir("meshassets");
    fs::create_directories(d / "scenes");
    fs::create_directories(d / "meshes");
    // The chain is followed from the build list to the scene and from the scene to the mesh. Paths
    // in both documents are relative to the assets folder.
    std::ofstream(d / "build.json") << R"({"scenes": ["scenes/Road.json"]})";
    std::ofstream(d / "scenes/Road.json")
        << R"({"objects": [{"name": "Tile", "components": [{"type": "MeshRenderer", "meshFile": "meshes/tile.mesh"}]}]})";
    std::string error;
    ASSERT_TRUE(writeMeshFile((d / "meshes/tile.mesh").string(), shapes::box(), error)) << error;
    const std::string game = LD_GAME_EXE;
    const auto good = runCommand(game + " --check-assets --assets " + d.string());
    EXPECT_EQ(good.code, 0) << good.out;

    // Eight bytes are fewer than the 16 that come before the first vertex. The scene and build
    // list stay as they were, so the mesh alone turns the result from 0 to 1.
    std::ofstream(d / "meshes/tile.mesh", std::ios::trunc) << "LDMESH1\n";
    const auto bad = runCommand(game + " --check-assets --assets " + d.string());
    EXPECT_EQ(bad.code, 1) << bad.out;
    EXPECT_NE(bad.out.find("meshes/tile.mesh"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("not a mesh file"), std::string::npos) << bad.out;
    // The frame limit makes the run end by itself even if the scene were accepted; an exit code of
    // 1 shows that playing refuses the mesh too, not just the asset check.
    const auto play = runCommand(game + " --headless --frames 2 --data-dir memory --assets " + d.string());
    EXPECT_EQ(play.code, 1) << "the scene is refused whole: " << play.out;
    fs::remove_all(d);
}

// ---- the mesh generator ----------------------------------------------------------------------

using nlohmann::json;

CommandRun generate(const json& doc, const fs::path& dir) {
    // Wiping the folder first ensures that meshes found under out come from this run and not from
    // an earlier one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "meshes.json") << doc.dump();
    const fs::path tool = fs::path(LD_GAME_EXE).parent_path() / "gen_meshes";
    return runCommand(tool.string() + " " + (dir / "meshes.json").string() + " " + (dir / "out").string());
}

/// Two wheels (one mirrored) on an axle, a body of a kind, a part that is a whole other mesh.
json cart() {
    // The turn of 90 degrees about z lays the cylinder's 0.4 height along x, so a wheel at x 1
    // spans 0.8 to 1.2 and its mirror image -1.2 to -0.8.
    return json::parse(R"({
      "colors": {"red": "#FF0000", "tyre": "#000000"},
      "kinds": {"wheel": {"shape": "cylinder", "size": [1, 0.4, 1], "turn": [0, 0, 90], "color": "tyre", "segments": 8}},
      "meshes": {
        "axle": {"includeOnly": true, "parts": [{"kind": "wheel", "at": [1, 0.5, 0], "mirror": "x"}]},
        "cart": {"parts": [
          {"shape": "box", "size": [2, 1, 3], "at": [0, 1.5, 0], "color": "red"},
          {"mesh": "axle", "at": [0, 0, 1]},
          {"shape": "box", "size": [0.5, 0.1, 0.1], "at": [0, 0, -2], "color": "#00FF00", "repeat": {"count": 3, "step": [1, 0, 0], "colors": ["red", "tyre"]}}
        ]}}})");
}

TEST(MeshGenerator, BuildsAMeshFromItsPartsAndRefusesABrokenDescriptionByName) {
    const fs::path d = tempDir("genmeshes");
    const CommandRun run = generate(cart(), d);
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_FALSE(fs::exists(d / "out/meshes/axle.mesh")) << "a mesh kept for including only";
    std::string error;
    const auto m = readMeshFile((d / "out/meshes/cart.mesh").string(), error);
    ASSERT_NE(m, nullptr) << error;
    // The expected count uses the same shape functions as the mesh code: one body, two wheels from
    // the included axle and three repeated boxes. The 8 must match the segments given in the
    // description.
    const std::size_t cylinder = shapes::cylinder(8).vertices.size(), box = shapes::box().vertices.size();
    EXPECT_EQ(m->vertices.size(), box + 2 * cylinder + 3 * box);
    EXPECT_NEAR(m->boundsMin.x, -1.2f, 1e-5f) << "the mirrored wheel's outer face";
    // The copies sit at x 0, 1 and 2, and half the width of 0.5 is added to the last: 2.25. The
    // body's top is 1.5 + 0.5 = 2, and the lowest z is -2 - 0.05.
    EXPECT_NEAR(m->boundsMax.x, 2.25f, 1e-5f) << "the third copy of the repeat";
    EXPECT_NEAR(m->boundsMax.y, 2.0f, 1e-5f);
    EXPECT_NEAR(m->boundsMin.z, -2.05f, 1e-5f);
    EXPECT_NEAR(m->boundsMax.z, 1.5f, 1e-5f);
    std::set<std::array<std::uint8_t, 4>> colours;
    for (const auto& v : m->vertices) colours.insert(v.color);
    // Three copies share a list of two colours, so the third must reuse one of them. The part's
    // own green must not appear, and six hex digits give full alpha.
    EXPECT_EQ(colours, (std::set<std::array<std::uint8_t, 4>>{{255, 0, 0, 255}, {0, 0, 0, 255}}))
        << "the repeat's colours replace the part's own";

    // Parts are counted from zero in the messages. The unknown key case shows that a misspelt or
    // unsupported key stops the build instead of being ignored.
    const struct {
        const char* name;
        std::function<void(json&)> breakIt;
        const char* message;
    } cases[] = {
        {"unknown shape", [](json& j) { j["meshes"]["cart"]["parts"][0]["shape"] = "torus"; },
         "mesh 'cart', part 0: unknown shape 'torus'"},
        {"unknown colour", [](json& j) { j["meshes"]["cart"]["parts"][0]["color"] = "mauve"; },
         "part 0: unknown colour 'mauve'"},
        {"flat size",
         [](json& j) {
             j["meshes"]["cart"]["parts"][0]["size"] = {2, 0, 3};
         },
         "part 0: every side of \"size\" must be above zero"},
        {"unknown key",
         [](json& j) {
             j["meshes"]["cart"]["parts"][0]["rotation"] = {0, 0, 0};
         },
         "part 0: unknown key 'rotation'"},
        {"unknown mesh", [](json& j) { j["meshes"]["cart"]["parts"][1]["mesh"] = "trailer"; },
         "part 1: unknown mesh 'trailer'"},
        {"empty repeat", [](json& j) { j["meshes"]["cart"]["parts"][2]["repeat"]["count"] = 0; },
         "part 2: a repeat needs a count of 1 to 256"},
        {"bad hex", [](json& j) { j["colors"]["red"] = "#FF00"; }, "colour 'red' is not #RRGGBB[AA]"},
    };
    for (const auto& c : cases) {
        // Each case breaks its own new copy, so the damage from one case never reaches the next.
        json doc = cart();
        c.breakIt(doc);
        const CommandRun bad = generate(doc, d);
        EXPECT_EQ(bad.code, 1) << c.name;
        EXPECT_NE(bad.out.find(c.message), std::string::npos) << c.name << ": " << bad.out;
    }
    fs::remove_all(d);
}

TEST(MeshGenerator, TheShippedMeshesAreAllBuiltAndReadable) {
    // The list is written out by hand: a new shipped mesh is covered only once its name is added
    // here.
    const std::vector<std::string> names = {
        "truck_dump",      "truck_tow",     "truck_fire",     "truck_monster",  "tile_start",   "tile_finish",
        "finish_arch",     "tile_straight", "tile_ramp_up",   "tile_ramp_down", "tile_bumps",   "tile_bridge",
        "tile_gap",        "crate",         "rock",           "coin",           "garage_stand", "trap_post",
        "trap_switch_bar", "trap_fan",      "trap_revolving", "trap_gantry",    "trap_hammer",  "trap_slide",
        "trap_fall",       "trap_domino"};
    for (const std::string& n : names) {
        std::string error;
        const auto m = readMeshFile(std::string(LD_ASSETS_DIR) + "/meshes/" + n + ".mesh", error);
        ASSERT_NE(m, nullptr) << n << ": " << error;
        // A plain box needs 36 indices: six faces of two triangles with three corners each. A
        // shipped mesh must have more than that.
        EXPECT_GT(m->indices.size(), 36u) << n;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (n.rfind("tile_", 0) == 0) {
            // A tile is one unit long (its scale z gives its length) with the road's top at 0.
            EXPECT_NEAR(m->boundsMin.z, -0.5f, 1e-4f) << n;
            EXPECT_NEAR(m->boundsMax.z, 0.5f, 1e-4f) << n;
        }
        if (n.rfind("truck_", 0) == 0) {
            EXPECT_NEAR(m->boundsMin.y, 0, 1e-4f) << n << " stands on its origin";
        }
    }
}
} // namespace
} // namespace ld::test
