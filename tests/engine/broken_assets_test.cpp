// Broken scene files and a corrupt progress file, through the game executable itself.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {

using GameRun = ld::test::CommandRun;

GameRun runGame(const std::string& args) { return ld::test::runCommand(std::string(LD_GAME_EXE) + " " + args); }

fs::path tempDir(const std::string& tag) {
    fs::path d = fs::temp_directory_path() / ("ld-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d / "scenes");
    fs::create_directories(d / "templates");
    return d;
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

struct BrokenCase {
    const char* name;
    const char* scene;     // the text of scenes/Broken.json
    const char* expected;  // the fault line: "<file>: <json path>: <what>"
    friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

const char* kGood = R"({"object": {"name": "Panel", "components": [{"type": "Text", "text": "hi"}]}})";

class BrokenScene : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenScene, GivesOneClearLineAndANonZeroExit) {
    const BrokenCase& c = GetParam();
    const fs::path d = tempDir(c.name);
    write(d / "build.json", R"({"scenes": ["scenes/Broken.json"]})");
    write(d / "templates/Panel.json", kGood);
    write(d / "scenes/Broken.json", c.scene);

    const GameRun check = runGame("--check-assets --assets " + d.string());
    EXPECT_EQ(check.code, 1) << check.out;
    EXPECT_NE(check.out.find(c.expected), std::string::npos) << check.out;
    // One line for the one fault (and the summary line).
    EXPECT_NE(check.out.find("1 fault(s)"), std::string::npos) << check.out;

    const GameRun play = runGame("--headless --frames 2 --data-dir memory --assets " + d.string() + " --scene Broken");
    EXPECT_EQ(play.code, 1) << play.out;
    EXPECT_NE(play.out.find(c.expected), std::string::npos) << play.out;
    fs::remove_all(d);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenScene,
    ::testing::Values(
        BrokenCase{"Truncated", R"({"objects": [{"name": "Canvas", "compo)",
                   "scenes/Broken.json: /: invalid JSON at line 1, column"},
        BrokenCase{"UnknownType", R"({"objects": [{"name": "A", "components": [{"type": "Wobbler"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/type: unknown type 'Wobbler'"},
        BrokenCase{"UnknownField", R"({"objects": [{"name": "A", "components": [{"type": "Text", "colour": "#ff0000"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/colour: unknown field 'colour' of Text"},
        BrokenCase{"WrongValueType", R"({"objects": [{"name": "A", "components": [{"type": "Text", "fontSize": "big"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/fontSize: expected a number, got a string"},
        BrokenCase{"DanglingReference",
                   R"({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"method": "MoveMenu.MenuStart", "target": "A/Nope"}]}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/onClick/0/target: missing reference: no object 'A/Nope' in this file"},
        BrokenCase{"TemplateMissing", R"({"objects": [{"instance": "templates/Gone.json"}]})",
                   "scenes/Broken.json: /objects/0/instance: template 'templates/Gone.json' not found"},
        BrokenCase{"PathOutsideAssets", R"({"objects": [{"instance": "../secret.json"}]})",
                   "scenes/Broken.json: /objects/0/instance: asset path '../secret.json' leaves the assets folder"}),
    [](const ::testing::TestParamInfo<BrokenCase>& i) { return i.param.name; });

TEST(ShippedAssets, CheckCleanly) {
    const GameRun r = runGame(std::string("--check-assets --assets ") + LD_ASSETS_DIR);
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST(CorruptProgress, IsSetAsideAndTheGameStartsFresh) {
    const fs::path d = tempDir("progress");
    write(d / "progress.db", "this is not a database, just a child's crayon drawing of one");
    const GameRun r = runGame(std::string("--headless --frames 200 --assets ") + LD_ASSETS_DIR + " --data-dir " + d.string());
    EXPECT_EQ(r.code, 0) << r.out;
    bool setAside = false;
    for (auto& e : fs::directory_iterator(d))
        if (e.path().filename().string().rfind("progress.db.broken-", 0) == 0) setAside = true;
    EXPECT_TRUE(setAside) << r.out;
    EXPECT_NE(r.out.find("progress.db"), std::string::npos) << r.out; // the log line names the file
    // The fresh store works: the boot scene gave the level keys their first value.
    const GameRun again = runGame(std::string("--headless --frames 1 --assets ") + LD_ASSETS_DIR + " --data-dir " + d.string());
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(again.out.find("broken"), std::string::npos) << again.out;
    fs::remove_all(d);
}

} // namespace
