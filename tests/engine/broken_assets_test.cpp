// Broken scene files and a corrupt progress file, through the game executable itself.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>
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

// What the game does with the broken folder when asked to play it.
enum class Play {
    Refused, ///< the scene does not load: exit 1 with the fault line
    Runs,    ///< the scene loads and the game keeps running (the fault shows only when played)
    NoStart, ///< there is nothing to start: exit 1
};

struct BrokenCase {
    const char* name;
    std::string scene;    // the text of scenes/Broken.json
    std::string expected; // the fault line: "<file>: <json path>: <what>"; "..." stands for any text
    Play play = Play::Refused;
    // Changes the folder further; returns the --assets argument ("" for the folder itself).
    std::function<std::string(const fs::path&)> prepare = {};
    friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

const char* kGood = R"({"object": {"name": "Panel", "components": [{"type": "Text", "text": "hi"}]}})";

// True when some line of out holds the parts of expected (split at "...") in order.
bool hasLine(const std::string& out, const std::string& expected) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t dots = expected.find("...", at);
        parts.push_back(expected.substr(at, dots == std::string::npos ? std::string::npos : dots - at));
        if (dots == std::string::npos) break;
        at = dots + 3;
    }
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::size_t pos = 0;
        bool all = true;
        for (const auto& p : parts) {
            pos = line.find(p, pos);
            if (pos == std::string::npos) {
                all = false;
                break;
            }
            pos += p.size();
        }
        if (all) return true;
    }
    return false;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// n objects, each the only child of the one before, the innermost being inner.
std::string nestedObjects(int n, const std::string& inner) {
    return repeat(R"({"name": "N", "children": [)", n) + inner + repeat("]}", n);
}

class BrokenScene : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenScene, GivesOneClearLineAndANonZeroExit) {
    const BrokenCase& c = GetParam();
    const fs::path d = tempDir(c.name);
    write(d / "build.json", R"({"scenes": ["scenes/Broken.json"]})");
    write(d / "templates/Panel.json", kGood);
    write(d / "scenes/Broken.json", c.scene);
    std::string assets = d.string();
    if (c.prepare)
        if (std::string other = c.prepare(d); !other.empty()) assets = other;

    const GameRun check = runGame("--check-assets --assets " + assets);
    EXPECT_EQ(check.code, 1) << check.out;
    EXPECT_TRUE(hasLine(check.out, c.expected)) << check.out;
    // One line for the one fault (and the summary line).
    EXPECT_NE(check.out.find(" 1 fault(s)"), std::string::npos) << check.out;

    const GameRun play = runGame("--headless --frames 2 --data-dir memory --assets " + assets + " --scene Broken");
    switch (c.play) {
    case Play::Refused:
        EXPECT_EQ(play.code, 1) << play.out;
        EXPECT_TRUE(hasLine(play.out, c.expected)) << play.out;
        break;
    case Play::Runs: EXPECT_EQ(play.code, 0) << play.out; break;
    case Play::NoStart: EXPECT_EQ(play.code, 1) << play.out; break;
    }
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
                   "scenes/Broken.json: /objects/0/instance: asset path '../secret.json' leaves the assets folder"},
        // A number no double holds.
        BrokenCase{"NumberTooLarge", R"({"objects": [{"name": "A", "transform": {"scale": 1e999}}]})",
                   "scenes/Broken.json: /objects/0/transform/scale: number out of range: 1e999"},
        // A double that a float field would hold as infinity.
        BrokenCase{"FloatOverflows", R"({"objects": [{"name": "A", "components": [{"type": "Text", "fontSize": 1e300}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/fontSize: number out of range: 1e+300"},
        BrokenCase{"FloatOverflowsInAList",
                   R"({"objects": [{"name": "A", "transform": {"position": [0, -3.5e38, 0]}}]})",
                   "scenes/Broken.json: /objects/0/transform/position/1: number out of range: -3.5e+38"},
        BrokenCase{"LongAssetPath", R"({"objects": [{"instance": "templates/)" + std::string(5000, 'a') + R"(.json"}]})",
                   "scenes/Broken.json: /objects/0/instance: asset path of 5015 characters is too long (at most 1024)"},
        BrokenCase{"ListsNestedDeep", R"({"objects": [{"name": "A", "tag": )" + repeat("[", 100000) + repeat("]", 100000) + "}]}",
                   "scenes/Broken.json: /objects/0/tag/0/0/0.../0/0: nested deeper than 1000 levels"},
        BrokenCase{"ObjectsNestedDeep", R"({"objects": [)" + nestedObjects(100000, "") + "]}",
                   "scenes/Broken.json: /objects/0/children/0/children/0...: nested deeper than 1000 levels"},
        // Each file within the limit, the scene with its instance beyond it.
        BrokenCase{"ObjectsNestedDeepThroughATemplate",
                   R"({"objects": [)" + nestedObjects(100, R"({"instance": "templates/Deep.json"})") + "]}",
                   "scenes/Broken.json: /objects/0/children/0.../instance: objects nested deeper than 200 levels "
                   "(with the template's 150)",
                   Play::Refused,
                   [](const fs::path& d) {
                       write(d / "templates/Deep.json", R"({"object": )" + nestedObjects(149, R"({"name": "Leaf"})") + "}");
                       return std::string();
                   }},
        BrokenCase{"SceneIsAFifo", "", "scenes/Broken.json: /: not a regular file", Play::Refused,
                   [](const fs::path& d) {
                       fs::remove(d / "scenes/Broken.json");
                       EXPECT_EQ(::mkfifo((d / "scenes/Broken.json").c_str(), 0600), 0);
                       return std::string();
                   }},
        BrokenCase{"DuplicateKey", R"({"objects": [{"name": "A", "components": [], "name": "B"}]})",
                   "scenes/Broken.json: /objects/0/name: duplicate key 'name'"},
        BrokenCase{"UnknownShape", R"({"objects": [{"name": "A", "components": [{"type": "Image", "shape": "blob"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/shape: unknown shape 'blob' (rect, rounded, circle, "
                   "triangle, star, arrow, heart, ring or restart)"},
        BrokenCase{"UnknownAlignment",
                   R"({"objects": [{"name": "A", "components": [{"type": "Text", "alignment": "justified"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/alignment: unknown alignment 'justified'"},
        BrokenCase{"AssetsFolderIsAFile", R"({"objects": []})", "/not-a-folder: /: the assets folder is not a folder",
                   Play::NoStart,
                   [](const fs::path& d) {
                       write(d / "not-a-folder", "{}");
                       return (d / "not-a-folder").string();
                   }},
        // Refused by the checker; in play the button is refused with a log line.
        BrokenCase{"SceneNameNotInTheBuildList",
                   R"({"objects": [{"name": "A", "components": [{"type": "ButtonManager", "_menuGame": "Nowhere"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/_menuGame: scene 'Nowhere' is not in the build list",
                   Play::Runs},
        // Faults found only by running the scene and pressing its buttons.
        BrokenCase{"SoundServiceWithoutItsComponents",
                   R"({"objects": [{"instance": "templates/SoundManager.json"},
                                   {"name": "Back", "components": [
                                     {"type": "Button", "onClick": [{"method": "MoveMenu.MenuStart", "target": "Back"}]},
                                     {"type": "MoveMenu", "nameMenu": "Broken"}]}]})",
                   "scenes/Broken.json: /: in play: MenuStart of MoveMenu on 'Back' aborted: reference "
                   "'SoundManager.instance' is empty or destroyed (the object comes from scenes/Broken.json)",
                   Play::Runs,
                   [](const fs::path& d) {
                       write(d / "templates/SoundManager.json", R"({"object": {"name": "SoundManager"}})");
                       return std::string();
                   }},
        BrokenCase{"LevelDataTemplateWithoutItsComponents",
                   R"({"objects": [{"name": "Picture", "components": [
                         {"type": "LevelManagerGame1", "partSum": "templates/PartSum.json"}]}]})",
                   "scenes/Broken.json: /: in play: onCreate of LevelManagerGame1 on 'Picture' aborted: "
                   "'templates/PartSum.json' carries no LevelVariableGame1 (the object comes from scenes/Broken.json)",
                   Play::Runs,
                   [](const fs::path& d) {
                       write(d / "templates/PartSum.json", R"({"object": {"name": "PartSum"}})");
                       return std::string();
                   }},
        BrokenCase{"LevelWithAnEmptyConfettiList", "",
                   "scenes/Broken.json: /: in play: onFirstFrame of GameManagerGame1 on 'GameManager' aborted: "
                   "confettiExplosion has no entry 0 (it has 0)",
                   Play::Runs,
                   [](const fs::path& d) {
                       const fs::path from = fs::path(LD_TEST_DATA_DIR) / "game1";
                       for (const char* sub : {"templates", "sounds"})
                           fs::copy(from / sub, d / sub, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
                       std::ifstream in(from / "scenes/Level.json");
                       std::string level((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                       const std::size_t at = level.find("\"confettiExplosion\": [");
                       EXPECT_NE(at, std::string::npos);
                       const std::size_t open = level.find('[', at), close = level.find(']', open);
                       level.replace(open, close - open + 1, "[]");
                       write(d / "scenes/Broken.json", level);
                       return std::string();
                   }}),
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
