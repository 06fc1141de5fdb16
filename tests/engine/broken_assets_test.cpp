// Broken scene files and a corrupt progress file, through the game executable itself.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {

using GameRun = ld::test::CommandRun;

// The arguments go into one command string after a single space, with no quoting added, so a test
// passes its flags and paths just as the command is to read them. The result carries the exit code
// in code and the printed text in out, and the tests judge the game by these two.
GameRun runGame(const std::string& args) { return ld::test::runCommand(std::string(LD_GAME_EXE) + " " + args); }

// The folder name joins the tag with the process id, so test processes running side by side do not
// share a folder. Two calls with one tag in the same process give the same path, emptied again.
// The scenes and templates folders are made here because write() opens files without creating
// their parent.
fs::path tempDir(const std::string& tag) {
    fs::path d = fs::temp_directory_path() / ("ld-" + tag + "-" + std::to_string(::getpid()));
    // Leftovers of an earlier process with the same id would mix old files into the case. On a
    // path that does not exist this does nothing.
    fs::remove_all(d);
    fs::create_directories(d / "scenes");
    fs::create_directories(d / "templates");
    return d;
}

// An existing file is replaced whole. The temporary stream closes at the end of the statement, so
// the text is on disk before the next line runs the game or resets a file time.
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
    // A case that leaves this out expects the game to refuse the scene with the same line that the
    // check prints.
    Play play = Play::Refused;
    // Changes the folder further; returns the --assets argument ("" for the folder itself).
    std::function<std::string(const fs::path&)> prepare = {};
    // The test framework finds this by argument lookup when it prints a parameter; a failure then
    // shows the case name instead of the raw bytes of the struct.
    friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

// A template holds one root under "object", where a scene holds a list under "objects". The
// AssetManifest test relies on the first "text" in quotes being the key here: the type is spelled
// "Text" with a capital.
const char* kGood = R"({"object": {"name": "Panel", "components": [{"type": "Text", "text": "hi"}]}})";

// True when some line of out holds the parts of expected (split at "...") in order.
bool hasLine(const std::string& out, const std::string& expected) {
    std::vector<std::string> parts;
    // Cuts expected at each "...": "a...b" gives the parts "a" and "b", and a text without dots
    // gives one part. The last part runs from at to the end, which ends the loop.
    for (std::size_t at = 0;;) {
        const std::size_t dots = expected.find("...", at);
        parts.push_back(expected.substr(at, dots == std::string::npos ? std::string::npos : dots - at));
        if (dots == std::string::npos) break;
        at = dots + 3;
    }
    // Each line is tried by itself, so parts found on different lines do not add up to a match.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The search for a part starts where the one before ended, so the parts must come in order
        // and may not overlap. The first may start anywhere in the line, which lets a log prefix
        // stand before the fault. Taking the leftmost find is enough, as it leaves the most text
        // for the parts that follow.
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

// A count of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// n objects, each the only child of the one before, the innermost being inner.
std::string nestedObjects(int n, const std::string& inner) {
    // Openings and closings are repeated equally often, so the JSON stays balanced. With n = 2 and
    // inner X the text is {"name": "N", "children": [{"name": "N", "children": [X]}]}. An empty
    // inner leaves the innermost object with an empty list of children.
    return repeat(R"({"name": "N", "children": [)", n) + inner + repeat("]}", n);
}

// Unlike write(), this makes the parent folder, since tempDir() creates neither images nor fonts.
// Binary mode keeps bytes such as '\r' and '\n' as they are.
void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The PNG signature and a header chunk of that size (8-bit RGBA), and no pixels.
std::vector<std::uint8_t> pngHeader(std::uint32_t w, std::uint32_t h) {
    // After the eight signature bytes, 0, 0, 0, 13 is the big-endian length of the header chunk's
    // data: four bytes each for width and height and five more for the format.
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores numbers with the highest byte first, so the shifts go 24, 16, 8, 0. A width of
    // 16384 (0x4000) becomes 00 00 40 00.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    // The first five bytes complete the 13 of the chunk's data. The last four fill the place of
    // the checksum with zeros; the case using this header expects a complaint about the size of
    // the image.
    for (std::uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) b.push_back(v); // depth, RGBA, methods; CRC
    return b;
}

// Hands out the font's bytes as a copy, which the font cases cut or overwrite and then write into
// their own folder. The shipped file is only read.
std::vector<std::uint8_t> shippedFont() {
    std::ifstream in(fs::path(LD_ASSETS_DIR) / "fonts/Andika-Regular.ttf", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The Game 1 test level with the value after key replaced (up to the next ',' or the list's
// end for a list); its templates and sounds are copied into the folder d.
std::string game1LevelWith(const std::string& key, const std::string& value, const fs::path& d) {
    // The copy comes before the edit because the level's text names templates by path, and these
    // have to exist below d for the wanted fault to be the only one.
    const fs::path from = fs::path(LD_TEST_DATA_DIR) / "game1";
    for (const char* sub : {"templates", "sounds"})
        fs::copy(from / sub, d / sub, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ifstream in(from / "scenes/Level.json");
    std::string level((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first occurrence of key is the one edited. The key must reach right up to the value:
    // `"_endPart": ` with its space, or `"levelUIGame": [` with the opening bracket.
    const std::size_t at = level.find(key);
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t begin = at + key.size();
    // For a list the range takes in the first ']', so value has to bring its own closing bracket,
    // while the opening one stays as part of key. A list inside the list would end the range too
    // early. For a plain value the range stops before the comma, newline or brace: `"_endPart":
    // 7,` with value 0 becomes `"_endPart": 0,`.
    const std::size_t end = key.back() == '[' ? level.find(']', begin) + 1 : level.find_first_of(",\n}", begin);
    level.replace(begin, end - begin, value);
    return level;
}

// The fixture holds no state. Each test reads its case through GetParam() and builds its own
// folder.
class BrokenScene : public ::testing::TestWithParam<BrokenCase> {};

// Each case goes through the executable twice on the same folder: the asset check must report the
// fault, then the game is asked to play the scene and must end as c.play says.
TEST_P(BrokenScene, GivesOneClearLineAndANonZeroExit) {
    const BrokenCase& c = GetParam();
    // The case name is also the folder's tag, so the cases do not meet in one folder even when
    // they run in parallel.
    const fs::path d = tempDir(c.name);
    // The complete default folder is written first, so that prepare can replace or remove any of
    // these files. A case whose scene text is empty relies on prepare to write Broken.json or put
    // something else in its place.
    write(d / "build.json", R"({"scenes": ["scenes/Broken.json"]})");
    write(d / "templates/Panel.json", kGood);
    write(d / "scenes/Broken.json", c.scene);
    std::string assets = d.string();
    // An empty answer keeps the case's own folder. AssetsFolderIsAFile is the case that returns
    // another path.
    if (c.prepare)
        if (std::string other = c.prepare(d); !other.empty()) assets = other;

    const GameRun check = runGame("--check-assets --assets " + assets);
    EXPECT_EQ(check.code, 1) << check.out;
    EXPECT_TRUE(hasLine(check.out, c.expected)) << check.out;
    // One line for the one fault (and the summary line).
    EXPECT_NE(check.out.find(" 1 fault(s)"), std::string::npos) << check.out;

    // The scene is asked for by its name, Broken, which is the file name without folder and
    // extension. The frame limit ends the run for scenes that do load.
    const GameRun play = runGame("--headless --frames 2 --data-dir memory --assets " + assets + " --scene Broken");
    // The fault line is looked for only where the scene is refused. With Runs the fault belongs to
    // the check alone, or shows in play only once something is pressed or a level is reached, so
    // exit 0 is the whole demand. With NoStart only the exit code counts.
    switch (c.play) {
    case Play::Refused:
        EXPECT_EQ(play.code, 1) << play.out;
        EXPECT_TRUE(hasLine(play.out, c.expected)) << play.out;
        break;
    case Play::Runs:
        EXPECT_EQ(play.code, 0) << play.out;
        break;
    case Play::NoStart:
        EXPECT_EQ(play.code, 1) << play.out;
        break;
    }
    // The checks above are of the EXPECT kind, which carry on after a failure, so the folder is
    // removed then too.
    fs::remove_all(d);
}

// Each entry becomes a test of its own, named after its first member by the function at the end of
// the list. The framework wants these names unique and made of letters, digits and underscores. To
// add a fault, add an entry: scene text and expected line suffice when the game refuses the scene,
// and prepare is for cases that need more files.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenScene,
    ::testing::Values(
        BrokenCase{"Truncated", R"({"objects": [{"name": "Canvas", "compo)",
                   "scenes/Broken.json: /: invalid JSON at line 1, column"},
        BrokenCase{"UnknownType", R"({"objects": [{"name": "A", "components": [{"type": "Wobbler"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/type: unknown type 'Wobbler'"},
        BrokenCase{"UnknownField",
                   R"({"objects": [{"name": "A", "components": [{"type": "Text", "colour": "#ff0000"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/colour: unknown field 'colour' of Text"},
        BrokenCase{"WrongValueType",
                   R"({"objects": [{"name": "A", "components": [{"type": "Text", "fontSize": "big"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/fontSize: expected a number, got a string"},
        BrokenCase{
            "DanglingReference",
            R"({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"method": "MoveMenu.MenuStart", "target": "A/Nope"}]}]}]})",
            "scenes/Broken.json: /objects/0/components/0/onClick/0/target: missing reference: no object 'A/Nope' in "
            "this file"},
        BrokenCase{"TemplateMissing", R"({"objects": [{"instance": "templates/Gone.json"}]})",
                   "scenes/Broken.json: /objects/0/instance: template 'templates/Gone.json' not found"},
        BrokenCase{"PathOutsideAssets", R"({"objects": [{"instance": "../secret.json"}]})",
                   "scenes/Broken.json: /objects/0/instance: asset path '../secret.json' leaves the assets folder"},
        // A number no double holds.
        BrokenCase{"NumberTooLarge", R"({"objects": [{"name": "A", "transform": {"scale": 1e999}}]})",
                   "scenes/Broken.json: /objects/0/transform/scale: number out of range: 1e999"},
        // A double that a float field would hold as infinity.
        BrokenCase{"FloatOverflows",
                   R"({"objects": [{"name": "A", "components": [{"type": "Text", "fontSize": 1e300}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/fontSize: number out of range: 1e+300"},
        BrokenCase{"FloatOverflowsInAList",
                   R"({"objects": [{"name": "A", "transform": {"position": [0, -3.5e38, 0]}}]})",
                   "scenes/Broken.json: /objects/0/transform/position/1: number out of range: -3.5e+38"},
        BrokenCase{"LongAssetPath",
                   R"({"objects": [{"instance": "templates/)" + std::string(5000, 'a') + R"(.json"}]})",
                   "scenes/Broken.json: /objects/0/instance: asset path of 5015 characters is too long (at most 1024)"},
        BrokenCase{"ListsNestedDeep",
                   R"({"objects": [{"name": "A", "tag": )" + repeat("[", 100000) + repeat("]", 100000) + "}]}",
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
                       // 149 nested objects and the leaf make 150 levels, and the scene adds 100
                       // around the instance. Each file alone stays below the limit of 200;
                       // together they reach 250.
                       write(d / "templates/Deep.json",
                             R"({"object": )" + nestedObjects(149, R"({"name": "Leaf"})") + "}");
                       // The empty string tells the test to go on with d itself.
                       return std::string();
                   }},
        BrokenCase{"SceneIsAFifo", "", "scenes/Broken.json: /: not a regular file", Play::Refused,
                   [](const fs::path& d) {
                       // The test has already written an empty Broken.json, and mkfifo fails on a
                       // path that exists. Opening a pipe for reading waits until a writer comes,
                       // so a loader that did not look at the kind of file first would hang here
                       // instead of reporting the fault.
                       fs::remove(d / "scenes/Broken.json");
                       EXPECT_EQ(::mkfifo((d / "scenes/Broken.json").c_str(), 0600), 0);
                       return std::string();
                   }},
        BrokenCase{"DuplicateKey", R"({"objects": [{"name": "A", "components": [], "name": "B"}]})",
                   "scenes/Broken.json: /objects/0/name: duplicate key 'name'"},
        BrokenCase{"UnknownShape",
                   R"({"objects": [{"name": "A", "components": [{"type": "Image", "shape": "blob"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/shape: unknown shape 'blob' (rect, rounded, circle, "
                   "triangle, star, arrow, heart, ring or restart)"},
        BrokenCase{"UnknownAlignment",
                   R"({"objects": [{"name": "A", "components": [{"type": "Text", "alignment": "justified"}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/alignment: unknown alignment 'justified'"},
        BrokenCase{"AssetsFolderIsAFile", R"({"objects": []})", "/not-a-folder: /: the assets folder is not a folder",
                   Play::NoStart,
                   [](const fs::path& d) {
                       // A plain file takes the place of the assets folder. Returning its path
                       // makes both runs use it for --assets, while the good files written around
                       // it play no part.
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
                       // The template exists and loads, so the scene itself is accepted. It
                       // carries no components, so the reference 'SoundManager.instance' is still
                       // empty when the press of the Back button reaches MenuStart.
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
                       // The path in partSum leads to a real template, so loading succeeds. What
                       // is absent is the component LevelVariableGame1, which is asked for only
                       // when onCreate runs.
                       write(d / "templates/PartSum.json", R"({"object": {"name": "PartSum"}})");
                       return std::string();
                   }},
        BrokenCase{"LevelWithAnEmptyConfettiList", "",
                   "scenes/Broken.json: /: in play: onFirstFrame of GameManagerGame1 on 'GameManager' aborted: "
                   "confettiExplosion has no entry 0 (it has 0)",
                   Play::Runs,
                   [](const fs::path& d) {
                       // The case starts from a level that works and empties one list, so that the
                       // line about the list is the one fault reported.
                       const fs::path from = fs::path(LD_TEST_DATA_DIR) / "game1";
                       for (const char* sub : {"templates", "sounds"})
                           fs::copy(from / sub, d / sub,
                                    fs::copy_options::recursive | fs::copy_options::overwrite_existing);
                       std::ifstream in(from / "scenes/Level.json");
                       std::string level((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                       const std::size_t at = level.find("\"confettiExplosion\": [");
                       EXPECT_NE(at, std::string::npos);
                       // Here the range covers both brackets, hence the + 1: for "[a, b]" open is
                       // 0 and close is 5, and six characters give way to "[]".
                       const std::size_t open = level.find('[', at), close = level.find(']', open);
                       level.replace(open, close - open + 1, "[]");
                       write(d / "scenes/Broken.json", level);
                       return std::string();
                   }},
        // A fault of one level only, shown in play at that level (the check plays every level).
        BrokenCase{"FaultAtTheSecondLevelOnly", "",
                   "scenes/Broken.json: /: in play at level 2 (LevelTrainGame1): onFirstFrame of GameManagerGame1 on "
                   "'GameManager' aborted: levelUIGame entry 2 is empty",
                   Play::Runs,
                   [](const fs::path& d) {
                       // The key keeps the opening bracket, so the new text ends with the closing
                       // one. Entries 0 and 1 are usable and entry 2 is null; the levels before
                       // the one that needs entry 2 run without a fault, which is why the check
                       // has to play on past them.
                       write(d / "scenes/Broken.json",
                             game1LevelWith("\"levelUIGame\": [",
                                            R"("templates/Picture.json", "templates/Picture.json", null])", d));
                       return std::string();
                   }},
        // Values that hang, overflow or draw nothing: refused at load with the field's path.
        BrokenCase{
            "ParticleCycleTooShort",
            R"({"objects": [{"name": "A", "components": [{"type": "ParticleSystem", "loop": true, "duration": 1e-10}]}]})",
            "scenes/Broken.json: /objects/0/components/0/duration: duration must be from 0.01 to 3600, got 1e-10"},
        BrokenCase{
            "ParticleBurstTooLarge",
            R"({"objects": [{"name": "A", "components": [{"type": "ParticleSystem", "burstMin": 0, "burstMax": 2147483647}]}]})",
            "scenes/Broken.json: /objects/0/components/0/burstMax: burstMax must be from 0 to 100000, got 2147483647"},
        BrokenCase{
            "ParticleLifeNegative",
            R"({"objects": [{"name": "A", "components": [{"type": "ParticleSystem", "startLifetime": -1}]}]})",
            "scenes/Broken.json: /objects/0/components/0/startLifetime: startLifetime must be from 0 to 3600, got -1"},
        BrokenCase{"CameraWithNoFieldOfView",
                   R"({"objects": [{"name": "A", "components": [{"type": "Camera", "fieldOfView": 0}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/fieldOfView: fieldOfView must be from 1 to 179, got 0"},
        BrokenCase{"CameraFarClipBeforeNear",
                   R"({"objects": [{"name": "A", "components": [{"type": "Camera", "nearClip": 5, "farClip": 1}]}]})",
                   "scenes/Broken.json: /objects/0/components/0: farClip 1 must be beyond nearClip 5"},
        BrokenCase{"SliderMinimumAboveMaximum",
                   R"({"objects": [{"name": "A", "components": [{"type": "Slider", "minValue": 3, "maxValue": 1}]}]})",
                   "scenes/Broken.json: /objects/0/components/0: minValue 3 is above maxValue 1"},
        BrokenCase{"EnumValueOutsideItsList",
                   R"({"objects": [{"name": "A", "components": [{"type": "Image", "fillMethod": 99}]}]})",
                   "scenes/Broken.json: /objects/0/components/0/fillMethod: value 99 is not one of the list (0 to 3)"},
        // Levels that can never be finished: refused by the check; the game still opens them.
        BrokenCase{"TrainThatNeverMoves",
                   R"({"objects": [{"name": "A", "components": [{"type": "MoveParavozRailsG5", "maxSpeedBall": 0}]}]})",
                   "scenes/Broken.json: /objects/0/components/0: maxSpeedBall must be from 0.001 to 10000, got 0: the "
                   "train never arrives",
                   Play::Runs},
        BrokenCase{
            "TileWithoutAStraightAngle",
            R"({"objects": [{"name": "A", "components": [{"type": "RoadRotation", "rotetitRoad": [90, 180]}]}]})",
            "scenes/Broken.json: /objects/0/components/0: rotetitRoad has no angle 0: the tile can never stand "
            "straight",
            Play::Runs},
        BrokenCase{
            "AssemblyLevelWithNoParts", "",
            "scenes/Broken.json: /objects/...: _endPart must be from 1 to 1000, got 0: the level has no part to place",
            Play::Runs,
            [](const fs::path& d) {
                // The key ends in a space, so the plain value behind it is replaced. The expected
                // line leaves the object's path open with "...", since it depends on where the
                // object stands in the copied level.
                write(d / "scenes/Broken.json", game1LevelWith("\"_endPart\": ", "0", d));
                return std::string();
            }},
        // Files of other kinds: every image, font, mesh and sound of the folder is read.
        BrokenCase{"TgaHeaderNamedPng", R"({"objects": []})",
                   "images/dots.png: /: asset 'images/dots.png': not a PNG image (images are PNG only)", Play::Runs,
                   [](const fs::path& d) {
                       // A run-length TGA of 65535 x 65535 pixels: 18 bytes of header and two of data.
                       writeBytes(d / "images/dots.png",
                                  {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 32, 8, 0xFF, 0xFF});
                       return std::string();
                   }},
        BrokenCase{"PngTooLarge", R"({"objects": []})",
                   "images/huge.png: /: asset 'images/huge.png': image of 16384 x 16384 pixels is too large",
                   Play::Runs,
                   [](const fs::path& d) {
                       // The file is 33 bytes long but announces 268435456 pixels, a gigabyte at
                       // four bytes each. The size must be judged from the header, before memory
                       // is set aside. The scene uses no image, so play goes on.
                       writeBytes(d / "images/huge.png", pngHeader(16384, 16384));
                       return std::string();
                   }},
        BrokenCase{
            "FontCutShort", R"({"objects": []})",
            "fonts/Andika-Regular.ttf: /: asset 'fonts/Andika-Regular.ttf': damaged or unreadable font: table '...' "
            "(offset ...) runs past the end of the file of 2048 bytes",
            Play::Runs,
            [](const fs::path& d) {
                std::vector<std::uint8_t> font = shippedFont();
                // The table directory at the start of the file survives the cut, so its entries
                // still point to data that lay beyond the first 2048 bytes.
                font.resize(2048);
                writeBytes(d / "fonts/Andika-Regular.ttf", font);
                return std::string();
            }},
        BrokenCase{"FontOfRandomBytes", R"({"objects": []})",
                   "fonts/Andika-Regular.ttf: /: asset 'fonts/Andika-Regular.ttf': damaged or unreadable font: not a "
                   "TrueType font",
                   Play::Runs,
                   [](const fs::path& d) {
                       std::vector<std::uint8_t> noise(4096);
                       // A fixed start value gives the same noise in each run, so a failure can be
                       // repeated.
                       std::uint32_t x = 12345;
                       // The unsigned product wraps at 32 bits, which is well defined. The top
                       // eight bits are taken because the low bits of such a generator repeat
                       // after a short period. The first x is 3554416254, so the first byte is
                       // 211.
                       for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
                       writeBytes(d / "fonts/Andika-Regular.ttf", noise);
                       return std::string();
                   }},
        BrokenCase{
            "FontTablesFarOutside", R"({"objects": []})",
            "fonts/Andika-Regular.ttf: /: asset 'fonts/Andika-Regular.ttf': damaged or unreadable font: table '...' "
            "(offset 2147483632, ...) runs past the end of the file",
            Play::Runs,
            [](const fs::path& d) {
                std::vector<std::uint8_t> font = shippedFont();
                // A TrueType file keeps its number of tables in bytes 4 and 5, high byte first: 0
                // and 18 would give 18.
                const std::size_t tables = static_cast<std::size_t>(font[4] << 8 | font[5]);
                // The directory starts at byte 12 with 16 bytes for each table: tag, checksum,
                // offset and length, four bytes each. The offset of table 1 is therefore in bytes
                // 36 to 39. The value written is 2147483632, only 15 below the largest signed
                // 32-bit number, so adding a longer table's length in such a type would overflow
                // and could slip past a bounds check. The lengths stay as they were.
                for (std::size_t i = 0; i < tables; ++i)
                    for (std::size_t k = 0; k < 4; ++k)
                        font[12 + 16 * i + 8 + k] = std::array<std::uint8_t, 4>{0x7F, 0xFF, 0xFF, 0xF0}[k];
                writeBytes(d / "fonts/Andika-Regular.ttf", font);
                return std::string();
            }},
        BrokenCase{"BuildListTooLong", R"({"objects": []})",
                   "build.json: /scenes: a build list of 200000 scenes is too long (at most 4096)", Play::NoStart,
                   [](const fs::path& d) {
                       std::string list = R"({"scenes": [)";
                       // The first entry gets no comma. All entries name the same scene, yet the
                       // expected fault is the length, so the length has to be judged before the
                       // search for repeated names.
                       for (int i = 0; i < 200000; ++i) list += std::string(i ? ", " : "") + "\"scenes/Broken.json\"";
                       write(d / "build.json", list + "]}");
                       return std::string();
                   }},
        BrokenCase{"BuildListNamesASceneTwice", R"({"objects": []})",
                   "build.json: /scenes/1: a second scene named 'Broken' ('scenes/Broken.json')", Play::NoStart,
                   [](const fs::path& d) {
                       // Replaces the list written by the test. The fault is placed at /scenes/1,
                       // the repeated entry, and not at the first one.
                       write(d / "build.json", R"({"scenes": ["scenes/Broken.json", "scenes/Broken.json"]})");
                       return std::string();
                   }}),
    [](const ::testing::TestParamInfo<BrokenCase>& i) { return i.param.name; });

// 22 templates, each instancing the one before twice: four million objects if built.
TEST(TemplateBomb, IsRefusedWithTheChainBeforeItIsBuilt) {
    const fs::path d = tempDir("bomb");
    write(d / "build.json", R"({"scenes": ["scenes/Broken.json"]})");
    // T0 is the single leaf. Each later template adds its own object to two copies of the one
    // before, so T1 holds 3, T2 holds 7 and Tn holds 2^(n+1) - 1.
    write(d / "templates/T0.json", R"({"object": {"name": "Leaf"}})");
    for (int i = 1; i < 22; ++i) {
        const std::string inner = "templates/T" + std::to_string(i - 1) + ".json";
        write(d / ("templates/T" + std::to_string(i) + ".json"),
              R"({"object": {"name": "N", "children": [{"instance": ")" + inner + R"("}, {"instance": ")" + inner +
                  R"("}]}})");
    }
    // The scene needs only the last template; the others are reached through it. Going down the
    // chain, T15 with its 65535 objects still fits the limit of 100000.
    write(d / "scenes/Broken.json", R"({"objects": [{"instance": "templates/T21.json"}]})");
    const GameRun check = runGame("--check-assets --assets " + d.string());
    EXPECT_EQ(check.code, 1) << check.out;
    // T16 would hold 131071 objects: its second instance of T15 is refused, with the chain.
    EXPECT_TRUE(hasLine(check.out,
                        "templates/T16.json: /object/children/1/instance: more than 100000 objects: 65536 so "
                        "far and 65535 in 'templates/T15.json', through scenes/Broken.json > "
                        "templates/T21.json > templates/T20.json > ... > templates/T16.json > "
                        "templates/T15.json"))
        << check.out;
    // Play has to hit the same limit while loading. Here the words about the limit are enough; the
    // chain was compared above.
    const GameRun play = runGame("--headless --frames 2 --data-dir memory --assets " + d.string() + " --scene Broken");
    EXPECT_EQ(play.code, 1) << play.out;
    EXPECT_NE(play.out.find("more than 100000 objects"), std::string::npos) << play.out;
    fs::remove_all(d);
}

// The manifest speeds up loads, never the check: a template changed behind its size and time.
TEST(AssetManifest, DoesNotVouchForAFileInTheCheck) {
    const fs::path d = tempDir("manifest");
    write(d / "build.json", R"({"scenes": ["scenes/Level.json"]})");
    write(d / "templates/Panel.json", kGood);
    write(
        d / "scenes/Level.json",
        R"({"objects": [{"name": "A", "components": [{"type": "Camera", "fieldOfView": 50}]}, {"instance": "templates/Panel.json"}]})");
    // The rest proves nothing unless a manifest was written from the good template, so a failure
    // here stops the test.
    ASSERT_EQ(runGame("--write-asset-manifest --assets " + d.string()).code, 0);
    const fs::path panel = d / "templates/Panel.json";
    // The time is read before the file is changed, because the write below sets a new one.
    const auto time = fs::last_write_time(panel);
    std::string text = kGood;
    // The six characters are the word with its quotes. The component becomes {"type": "Text",
    // "txet": "hi"}: still valid JSON, but with a field that Text does not know.
    text.replace(text.find("\"text\""), 6, "\"txet\""); // the same size
    write(panel, text);
    // With size and time both as before, only reading the content can show the change.
    fs::last_write_time(panel, time);
    const GameRun check = runGame("--check-assets --assets " + d.string());
    EXPECT_EQ(check.code, 1) << check.out;
    EXPECT_TRUE(hasLine(check.out, "templates/Panel.json: /object/components/0/txet: unknown field 'txet' of Text"))
        << check.out;
    fs::remove_all(d);
}

// The counterpart of the broken cases: the same check on the real assets must end with exit 0, so
// a rule made too strict shows up here.
TEST(ShippedAssets, CheckCleanly) {
    const GameRun r = runGame(std::string("--check-assets --assets ") + LD_ASSETS_DIR);
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST(CorruptProgress, IsSetAsideAndTheGameStartsFresh) {
    const fs::path d = tempDir("progress");
    // The folder serves as the data folder this time, and the shipped assets are used unchanged.
    // The text stands where the game looks for its progress file.
    write(d / "progress.db", "this is not a database, just a child's crayon drawing of one");
    const GameRun r =
        runGame(std::string("--headless --frames 200 --assets ") + LD_ASSETS_DIR + " --data-dir " + d.string());
    EXPECT_EQ(r.code, 0) << r.out;
    bool setAside = false;
    // The full name of the file set aside is not known in advance, so the folder is searched for
    // its prefix. rfind with position 0 can match only at the start of the name, which makes it a
    // starts-with test.
    for (auto& e : fs::directory_iterator(d))
        if (e.path().filename().string().rfind("progress.db.broken-", 0) == 0) setAside = true;
    EXPECT_TRUE(setAside) << r.out;
    EXPECT_NE(r.out.find("progress.db"), std::string::npos) << r.out; // the log line names the file
    // The fresh store works: the boot scene gave the level keys their first value.
    const GameRun again =
        runGame(std::string("--headless --frames 1 --assets ") + LD_ASSETS_DIR + " --data-dir " + d.string());
    EXPECT_EQ(again.code, 0) << again.out;
    // The second run uses the same data folder. If the first had left the damaged file in place or
    // written another unreadable one, it would be set aside again and the word would appear in the
    // output.
    EXPECT_EQ(again.out.find("broken"), std::string::npos) << again.out;
    fs::remove_all(d);
}

} // namespace
