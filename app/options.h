// Command line of the game executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ld {

struct Options {
    bool headless = false;
    long frames = -1; ///< headless: frames to run (-1: until closed)
    std::uint32_t seed = 1;
    std::string dataDir; ///< "" = the user's data folder; "memory" = not saved
    std::string scene;   ///< "" = build index 0
    std::string assets;  ///< "" = next to the executable
    bool checkAssets = false;
    bool checkLibraries = false; ///< open the libraries a window needs and exit
    bool writeManifest = false;  ///< check the files and write the folder's manifest
    std::string scenario;
    bool scenarioHelp = false; ///< print the scenario commands and exit
    std::string screenshot;    ///< write one frame to this PNG and exit
    std::string adverts;       ///< advert provider; "" = "house" in a window, "never" headless
    double advertDelay = 1.0;  ///< seconds the house provider takes to load
    std::string language;      ///< the grown-ups' texts in this language ("de"); "" = the system's
    bool fullscreen = false;
    int width = 1280, height = 720;
    bool sizeGiven = false;           ///< --size was given
    bool exitAfterFirstFrame = false; ///< windowed: exit once the first frame is shown
};

/// What parseOptions found when it returned no options to run with.
enum class ParseStop {
    Usage,   ///< a fault: the message says what, exit code 2
    Help,    ///< --help: the message is the usage, exit code 0
    Version, ///< --version: the message is the version line, exit code 0
};

/// Exit codes of the executable (written in the usage).
inline constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2;

/// Parses argv. Every option that takes a value takes it as the next word or after '='
/// (`--seed 3`, `--seed=3`); an empty value is refused. On anything but options to run with,
/// returns nullopt with stop and message set.
std::optional<Options> parseOptions(int argc, char** argv, ParseStop& stop, std::string& message);
std::string usage();
/// "little-depot <version>".
std::string versionLine();

} // namespace ld
