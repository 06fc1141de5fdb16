// The command line and scenario files refuse numbers out of range or not finite, and a folder
// where a file is wanted: one clear line and a non-zero exit, through the game executable.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {

struct RefusalCase {
    const char* name;
    const char* args;     ///< command line after the executable ("" when the case is a scenario)
    const char* scenario; ///< scenario text, played on the shell fixture ("" for none)
    int code;             ///< the exit code
    const char* expected; ///< the line that says what was refused
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

const RefusalCase kCases[] = {
    // Scenario files: the refused line fails alone (start passes nothing and fails nothing).
    {"FramesNan", "", "start\nframes nan", 1, "scenario.scn:2: expected a whole number from 0 to 216000, got 'nan'"},
    {"FramesHuge", "", "start\nframes 1e30", 1, "scenario.scn:2: expected a whole number from 0 to 216000, got '1e30'"},
    {"FramesFraction", "", "start\nframes 2.5", 1, "expected a whole number from 0 to 216000, got '2.5'"},
    {"WaitInfinite", "", "start\nwait inf", 1, "scenario.scn:2: expected a number from 0 to 3600, got 'inf'"},
    {"WaitNegative", "", "start\nwait -1", 1, "expected a number from 0 to 3600, got '-1'"},
    {"HoldTooLong", "", "start\nhold 1e308", 1, "expected a number from 0 to 3600, got '1e308'"},
    {"DragSecondsNan", "", "start\ndrag 10 10 20 20 nan", 1, "expected a number from 0 to 3600, got 'nan'"},
    {"PrefTooLarge", "", "pref LevelTrainGame1 1e20", 1,
     "scenario.scn:1: expected a whole number from -2147483648 to 2147483647, got '1e20'"},
    {"SeedTooLarge", "", "seed 99999999999", 1, "expected a whole number from 0 to 4294967295, got '99999999999'"},
    {"ScreenNan", "", "screen nan nan", 1, "scenario.scn:1: expected a finite number, got 'nan'"},
    {"ScreenOverflow", "", "screen 1e999 1080", 1, "expected a finite number, got '1e999'"},
    {"PositionTolerance", "", "start\nexpect-position Canvas 0 0 0 nan", 1,
     "expected a number from 0 to 1000000000, got 'nan'"},
    {"OffsetNan", "", "start\ntap Canvas+nan,0", 1, "selector 'Canvas+nan,0': offset '+nan,0' is not finite"},
    {"PressNan", "", "start\npress nan 10", 1, "expected a number from -1000000000 to 1000000000, got 'nan'"},
    {"UnknownBeforeStart", "", "frobnicate 3", 1, "scenario.scn:1: expected a command, got 'frobnicate'"},
    // The command line.
    {"SizeTooWide", "--headless --frames 1 --size 99999999999x600", "", 2,
     "--size: expected WxH from 160x120 to 7680x4320, got '99999999999x600'"},
    {"SizeNotDigits", "--headless --frames 1 --size 1e3x600", "", 2,
     "--size: expected WxH from 160x120 to 7680x4320, got '1e3x600'"},
    {"SeedWraps", "--headless --frames 1 --seed 99999999999", "", 2,
     "--seed: expected a whole number from 0 to 4294967295, got '99999999999'"},
    {"SeedNegative", "--headless --frames 1 --seed -1", "", 2,
     "--seed: expected a whole number from 0 to 4294967295, got '-1'"},
    {"FramesNotWhole", "--headless --frames 1e3", "", 2, "--frames: '1e3' is not a whole number"},
    {"AdvertDelayNan", "--headless --frames 1 --advert-delay nan", "", 2,
     "--advert-delay: expected seconds from 0 to 600"},
    // An empty value is a usage error, whichever way it is written; a flag takes no value.
    {"ScenarioEmpty", "--headless --scenario \"\"", "", 2, "--scenario: the value is empty"},
    {"DataDirEmpty", "--headless --frames 1 --data-dir=", "", 2, "--data-dir: the value is empty"},
    {"AssetsEmpty", "--headless --frames 1 --assets \"\"", "", 2, "--assets: the value is empty"},
    {"SceneEmpty", "--headless --frames 1 --scene=", "", 2, "--scene: the value is empty"},
    {"SeedEqualsRefused", "--headless --frames 1 --seed=-3", "", 2,
     "--seed: expected a whole number from 0 to 4294967295, got '-3'"},
    {"FlagWithValue", "--headless=yes --frames 1", "", 2, "--headless takes no value"},
    {"ValueMissing", "--headless --frames", "", 2, "--frames needs a value"},
    {"ScenarioFolder", "--headless --scenario @DIR@", "", 1, ": is a folder, not a scenario file"},
    {"ScenarioMissing", "--headless --scenario @DIR@/none.scn", "", 1, "none.scn: cannot be read"},
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, GivesOneClearLineAndANonZeroExit) {
    const RefusalCase& c = GetParam();
    const fs::path dir =
        fs::temp_directory_path() / ("ld-refusal-" + std::string(c.name) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string args = c.args;
    for (auto at = args.find("@DIR@"); at != std::string::npos; at = args.find("@DIR@"))
        args.replace(at, 5, dir.string());
    if (*c.scenario) {
        std::ofstream(dir / "scenario.scn") << c.scenario << "\n";
        args = "--headless --data-dir memory --assets " + std::string(LD_TEST_DATA_DIR) + "/shell --scenario " +
               (dir / "scenario.scn").string();
    }
    const auto run = ld::test::runCommand(std::string(LD_GAME_EXE) + " " + args);
    EXPECT_EQ(run.code, c.code) << run.out;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
    // A scenario reports the one refused line as its one failure.
    if (*c.scenario || c.code == 1) {
        EXPECT_NE(run.out.find("0 passed, 1 failed"), std::string::npos) << run.out;
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(CommandLineAndScenarios, Refusal, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every option takes its value after '=' as after a space; --version prints the build's version.
TEST(Refusal, OptionsTakeEqualsAndVersionPrints) {
    const auto run = ld::test::runCommand(
        std::string(LD_GAME_EXE) + " --headless --frames=3 --seed=3 --data-dir=memory --adverts=never --assets=" +
        std::string(LD_ASSETS_DIR) + " --scene=MainMenu");
    EXPECT_EQ(run.code, 0) << run.out;
    const auto version = ld::test::runCommand(std::string(LD_GAME_EXE) + " --version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("little-depot ") + LD_VERSION + "\n");
    const auto help = ld::test::runCommand(std::string(LD_GAME_EXE) + " --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("exit codes:"), std::string::npos) << help.out;
}

// The same kinds of number, in range, are taken: the refusals above are not a blanket no.
TEST(Refusal, NumbersInRangeAreTaken) {
    const fs::path file = fs::temp_directory_path() / ("ld-accepted-" + std::to_string(::getpid()) + ".scn");
    std::ofstream(file)
        << "seed 4294967295\npref LevelTrainGame1 -2147483648\nexpect-pref LevelTrainGame1 -2147483648\n"
           "screen 1440 1080\nstart\nframes 0\nframes 3\nwait 0\nwait 0.05\nhold 0.02\n"
           "drag 10 10 20 20 0\npress -5 1e3\nrelease\n";
    const auto run = ld::test::runCommand(std::string(LD_GAME_EXE) +
                                          " --headless --data-dir memory --seed 4294967295 --size 7680x4320 --assets " +
                                          std::string(LD_TEST_DATA_DIR) + "/shell --scenario " + file.string());
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("1 passed, 0 failed"), std::string::npos) << run.out;
    fs::remove(file);
}

} // namespace
