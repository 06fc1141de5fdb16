// What the fuzz targets feed their input to, shared by the libFuzzer executables (clang, the
// fuzz preset) and the replay of kept inputs (every build): one input at a time, in this process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ld::fuzz {

/// The assets folder the inputs play against: LD_FUZZ_ASSETS when set, else the build's.
std::string assetsDir();

/// The input as a scene file and as a template file of a folder holding the game's templates
/// and sounds, loaded the way the asset check loads them (no engine).
void loadAssetsInput(const std::uint8_t* data, std::size_t size);

/// The input as each kind of binary asset in turn: a font (checked, loaded and drawn), a PNG
/// image, a mesh file and a sound, read by the loaders the game uses.
void loadFileInput(const std::uint8_t* data, std::size_t size);

/// The input as a scenario played on the game's assets, at most kScenarioFrames frames in all.
void playScenarioInput(const std::uint8_t* data, std::size_t size);
inline constexpr long kScenarioFrames = 240;

/// The scratch folder of the process with that id (the assets target's input lives there).
std::string workFolderOf(long pid);

/// Runs a target by name ("assets", "files", "scenario") on one input; false for an unknown name.
bool runTarget(const std::string& target, const std::uint8_t* data, std::size_t size);

} // namespace ld::fuzz
