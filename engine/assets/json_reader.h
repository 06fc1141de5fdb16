// Reading one JSON file of the assets folder, refusing what the loader must never walk: files
// that are not regular (a FIFO would block for ever), values nested deeper than kMaxJsonDepth,
// duplicate keys (the second would silently win) and numbers a double cannot hold.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace ld {

/// Deepest nesting of lists and objects in a file. A real scene nests a few dozen levels.
constexpr std::size_t kMaxJsonDepth = 1000;

/// Why a read failed: where in the file (a JSON path, empty for the whole file) and what.
struct JsonReadError {
    std::string jsonPath;
    std::string what;
};

/// Reads the bytes of a regular file (never waiting on a FIFO or a device). False with error filled.
bool readRegularFile(const std::string& fullPath, std::string& bytes, JsonReadError& error);

/// Reads the file at fullPath into out. False with error filled when it cannot.
bool readJsonFile(const std::string& fullPath, nlohmann::json& out, JsonReadError& error);

/// Parses text into out (the checks of readJsonFile but the file's). False with error filled.
bool parseJsonText(const std::string& text, nlohmann::json& out, JsonReadError& error);

} // namespace ld
