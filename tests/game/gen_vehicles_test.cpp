// The level-picture generator: a description that breaks what the games rely on is refused
// with a message naming the vehicle (or the level) and what is wrong, and writes nothing.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run_command.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using ToolRun = ld::test::CommandRun;

// Runs the built tool as its own process on one description. The directory is emptied first
// because scratch() gives the same path for every call in a process: a level file left by an
// earlier run would otherwise upset the checks on what was written.
ToolRun generate(const json& doc, const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it.
    std::ofstream(dir / "vehicles.json") << doc.dump();
    const fs::path tool = fs::path(LD_GAME_EXE).parent_path() / "gen_vehicles";
    const std::string cmd = tool.string() + " " + (dir / "vehicles.json").string() + " " + (dir / "out").string();
    return ld::test::runCommand(cmd);
}

/// A van of two parts (its wheels) in a game of two parts; entry 0 and one level.
json van() {
    // The cases below lean on these numbers. FrontWheel has no size of its own and takes 130 by
    // 130 from the wheel kind, while BackWheel overrides it with 160 by 160; that difference is
    // what keeps the two outlines apart.
    return json::parse(R"({
      "colors": {"red": "#E8453C", "tyre": "#2F3640", "outline": "#33415566", "tray": "#FFFFFFB3"},
      "kinds": {"wheel": {"shape": "circle", "color": "tyre", "size": [130, 130]}},
      "vehicles": {"van": {"shapes": [
        {"name": "Body", "shape": "rounded", "at": [0, 0], "size": [700, 250], "color": "red"},
        {"name": "BackWheel", "use": "wheel", "size": [160, 160], "at": [-250, -155], "part": 1},
        {"name": "FrontWheel", "use": "wheel", "at": [250, -170], "part": 2}]}},
      "games": {"game9": {"partClass": "DragDropUI", "parts": 2, "levels": ["van", "van"]}}
    })");
}

// The process id keeps test processes that run at the same time out of each other's files.
fs::path scratch() { return fs::temp_directory_path() / ("ld-gen-vehicles-" + std::to_string(::getpid())); }

TEST(GenVehicles, WritesOnePictureAPartPerRankWithItsOutlineAndAHomeOnTheTray) {
    const fs::path dir = scratch();
    const ToolRun r = generate(van(), dir);
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_TRUE(fs::exists(dir / "out/templates/game9/Level00.json"));
    const json t = json::parse(std::ifstream(dir / "out/templates/game9/Level01.json"))["object"];
    EXPECT_EQ(t["name"], "Level01");
    json parts;
    // Looks the group up by name, so its place among the children is free. With no such child,
    // parts stays null, has size 0 and fails the count below.
    for (const json& c : t["children"])
        if (c["name"] == "Parts") parts = c["children"];
    ASSERT_EQ(parts.size(), 2u);
    for (const json& p : parts) {
        // Components are read by position: 0 holds the place, 1 the picture, 2 the drag class that
        // partClass names in the description.
        const json& drag = p["components"][2];
        EXPECT_EQ(drag["type"], "DragDropUI");
        EXPECT_EQ(drag["partTop"], "Level01/Outlines/" + p["name"].get<std::string>());
        EXPECT_FLOAT_EQ(p["components"][0]["position"][1].get<float>(), -370.0f) << "on the tray";
        EXPECT_TRUE(p["components"][1].value("raycastTarget", true)) << "a part takes the finger (true is the default)";
    }
    fs::remove_all(dir);
}

TEST(GenVehicles, RefusesDescriptionsTheGamesCannotPlay) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        const char* message;
    };
    // The spelled-out json& return type matters: without it the lambda would return a copy and the
    // edits would never reach the document.
    auto shapes = [](json& d) -> json& { return d["vehicles"]["van"]["shapes"]; };
    const Case cases[] = {
        {"a missing part", [&](json& d) { shapes(d)[2].erase("part"); },
         "vehicle 'van': game9 needs parts 1 to 2, found 1"},
        {"a part twice", [&](json& d) { shapes(d)[2]["part"] = 1; },
         "vehicle 'van' shape 'FrontWheel': part 1 appears twice"},
        {"an unknown colour", [&](json& d) { shapes(d)[0]["color"] = "mauve"; },
         "vehicle 'van' shape 'Body': unknown colour 'mauve'"},
        {"an unknown shape", [&](json& d) { shapes(d)[0]["shape"] = "blob"; },
         "vehicle 'van' shape 'Body': unknown shape 'blob'"},
        {"outside the picture",
         [&](json& d) {
             shapes(d)[0]["at"] = {300, 0};
         },
         "vehicle 'van' shape 'Body': outside the picture"},
        {"two equal shadows", [&](json& d) { shapes(d)[1].erase("size"); },
         "vehicle 'van': parts 'BackWheel' and 'FrontWheel' have the same outline"},
        {"vehicle 'van' part 'FrontWheel': too thin to pick up",
         [&](json& d) {
             shapes(d)[2]["size"] = {300, 40};
         },
         "vehicle 'van' part 'FrontWheel': too thin to pick up"},
        {"home inside its snap square",
         [&](json& d) {
             // The nested braces build an object, not an array. Raising the tray from -370 to -240
             // brings the homes closer to the wheels, which the description puts at -155 and -170.
             d["layout"] = {{"trayY", -240}};
         },
         "vehicle 'van' part 'BackWheel': its home slot lies inside its own snap square"},
        {"a vehicle twice", [&](json& d) { d["games"]["game9"]["levels"].push_back("van"); },
         "game9 level 2: 'van' is already a level of this game"},
        {"an unknown vehicle", [&](json& d) { d["games"]["game9"]["levels"][1] = "rocket"; },
         "game9 Level01: unknown vehicle 'rocket'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json doc = van();
        c.edit(doc);
        const fs::path dir = scratch();
        const ToolRun r = generate(doc, dir);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // Holds for faults in later levels too: with 'rocket' as level 1, entry 0 is still a good
        // van, yet it must not be written either.
        EXPECT_FALSE(fs::exists(dir / "out/templates/game9/Level00.json")) << "a fault writes nothing";
        fs::remove_all(dir);
    }
}

} // namespace
