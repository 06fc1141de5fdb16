// An image asset: RGBA pixels in memory, read from and written to image files. The GL backend
// keeps its own GPU copy per context.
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

/// Writes RGBA pixels (top row first) as a PNG. False with an error.
bool writePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

} // namespace ld
