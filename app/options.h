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
    bool writeManifest = false;    ///< check the files and write the folder's manifest
    std::string scenario;
    bool scenarioHelp = false; ///< print the scenario commands and exit
    std::string screenshot;    ///< write one frame to this PNG and exit
    std::string adverts;       ///< advert provider; "" = "house" in a window, "never" headless
    double advertDelay = 1.0;  ///< seconds the house provider takes to load
    std::string language;      ///< the grown-ups' texts in this language ("de"); "" = the system's
    bool fullscreen = false;
    int width = 1280, height = 720;
};

/// Parses argv; on a fault fills error (and returns nullopt). "--help" sets error to the usage.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);
std::string usage();

} // namespace ld
