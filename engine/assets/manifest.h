// The assets folder's manifest: what the build's full check found clean. For each such file it
// records the hash of its bytes and the asset files it refers to; the whole is keyed to the class
// descriptions of the build that wrote it. At load, a template whose bytes and references still
// match may be built on first use instead of at load (see AssetDB).
//
// The file is text, one record a line:
//   little-depot asset manifest 2
//   fingerprint <16 hex digits>
//   file <16 hex digits> <path>
//   stamp <size> <mtime>   (the file's size and change time, in ns, when it was hashed)
//   uses <path>            (an asset the file above refers to)
//
// The shipped manifest holds no stamps, so that two builds of one commit give the same assets
// folder byte for byte. The stamps, which only spare a load from reading files that have not
// changed since the build, are written in the same format to a file beside the folder
// (assetStampsFile): the build's folder has one, an installed copy has none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ld {

/// Name of the manifest in the assets folder.
inline constexpr const char* kAssetManifest = "asset-manifest.txt";
/// The stamps file of an assets folder: beside it, "<folder>-stamps.txt".
std::string assetStampsFile(const std::string& assetsDir);

/// 64-bit hash of the bytes (FNV-1a over eight-byte words, then mixed).
std::uint64_t contentHash(std::string_view bytes);

/// Fingerprint of the class descriptions registered now (class names, field names, types,
/// kinds and choices) and of the loader's limits; extra folds in what else the caller's loads
/// depend on (the asset kinds it can read).
std::uint64_t schemaFingerprint(std::string_view extra = {});

struct AssetManifest {
    struct Entry {
        std::uint64_t hash = 0;
        /// Size and change time (ns) of the file when it was hashed; size -1 when not known.
        long long size = -1, mtime = 0;
        std::vector<std::string> uses;
    };
    std::uint64_t fingerprint = 0;
    std::unordered_map<std::string, Entry> files;

    /// Parses a manifest's text; false (and nothing kept) when it is not one.
    bool parse(std::string_view text);
    /// The text of the manifest, files in path order; with the files' stamps or without.
    std::string text(bool withStamps = true) const;
    /// Takes the stamps of another manifest (the stamps file) for the files whose hash it
    /// records the same; false when it is keyed to another build.
    bool takeStamps(const AssetManifest& stamps);
};

} // namespace ld
