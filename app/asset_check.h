// The asset checker behind `little-depot --check-assets`: every file of the assets folder is
// loaded and checked, then every scene of the build list is run headless, so that data the game
// cannot run is refused as well as data it cannot read.
#pragma once

#include <string>
#include <vector>

#include "engine/assets/assets.h"

namespace ld {

/// Game time each scene runs in the check before its buttons are pressed.
constexpr double kCheckRunSeconds = 2.0;
/// Most levels of one level manager the check plays.
constexpr int kMaxCheckedLevels = 1000;

/// Every fault of the folder: the files (AssetDB::checkAll), then each hook that the failure
/// boundary aborted while a scene ran: for kCheckRunSeconds as it opens, and for each button
/// active by then, in a fresh opening of the scene run as long, the button pressed, and half as
/// long again; and so again at every level of each level manager in the scene (a class that
/// declares its levels, ClassBuilder::levels), the level set in the store before it opens.
/// Empty when the folder is sound.
std::vector<AssetFault> checkAssets(const std::string& assetsDir);

/// Checks every file of the folder (AssetDB::checkAll, no play) and writes the manifest of the
/// files found clean into it (kAssetManifest). Returns the faults; false in written when the
/// manifest could not be written (why in error).
std::vector<AssetFault> writeAssetManifest(const std::string& assetsDir, bool& written, std::string& error);

} // namespace ld
