// An image asset: RGBA pixels in memory. The renderer keeps its own GPU copy per context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ld {

class Texture {
public:
    std::string path;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; ///< width * height * 4 bytes, top row first
};

/// Reads a PNG (or another format stb_image knows). Null with an error when it cannot.
std::shared_ptr<Texture> loadTexture(const std::string& file, std::string& error);

} // namespace ld
