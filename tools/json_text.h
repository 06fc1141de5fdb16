// The text the level generators write: compact, each number that holds a float written with the
// fewest digits that read back as that float ("0.06", not "0.05999999865889549"). The game reads
// the same values from fewer bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/numbers.h"

namespace ld::tools {

/// Replaces every float-valued number of the tree by the double nearest its shortest decimal,
/// where that double reads back (as the game reads a float field) as the same float.
template <typename Json> void shortenFloats(Json& j) {
    if (j.is_structured()) {
        for (auto& v : j) shortenFloats(v);
        return;
    }
    if (!j.is_number_float()) return;
    const double d = j.template get<double>();
    const float f = static_cast<float>(d);
    if (static_cast<double>(f) != d) return; // not a float's value: left as it is
    double shortest = 0;
    if (ld::num::parse(ld::num::shortest(f), shortest) && static_cast<float>(shortest) == f) j = shortest;
}

/// The generated file's text: compact, floats shortened, keys in the order they were made.
template <typename Json> std::string levelText(Json j) {
    shortenFloats(j);
    return j.dump();
}

/// An object of a scene file: name, then transform, components and children when not empty.
inline nlohmann::ordered_json node(const std::string& name, nlohmann::ordered_json transform,
                                   nlohmann::ordered_json components = nlohmann::ordered_json::array(),
                                   nlohmann::ordered_json children = nlohmann::ordered_json::array()) {
    nlohmann::ordered_json o;
    o["name"] = name;
    if (!transform.empty()) o["transform"] = std::move(transform);
    if (!components.empty()) o["components"] = std::move(components);
    if (!children.empty()) o["children"] = std::move(children);
    return o;
}

/// Writes each (file name, text) of a level set into dir, every file only once all are made,
/// so a fault in one level writes none.
inline void writeLevelFiles(const std::filesystem::path& dir,
                            const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::create_directories(dir);
    for (auto& [file, text] : files) {
        std::ofstream o(dir / file);
        o << text << "\n";
        if (!o) throw std::runtime_error("cannot write " + (dir / file).string());
    }
}

/// The main of a level generator: `tool DESCRIPTION.json ASSETS_DIR`; a fault is one line and
/// exit code 1, a wrong call exit code 2.
template <typename Run> int generatorMain(int argc, char** argv, const char* tool, const char* description, Run run) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s %s ASSETS_DIR\n", tool, description);
        return 2;
    }
    try {
        run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", tool, e.what());
        return 1;
    }
    return 0;
}

} // namespace ld::tools
