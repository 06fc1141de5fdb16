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

/// Largest image read: a side, all its pixels, and the file. An image over these is refused
/// from its header, before anything is decoded.
inline constexpr int kMaxImageSide = 8192;
inline constexpr long long kMaxImagePixels = 4096LL * 4096;
inline constexpr std::size_t kMaxImageFileBytes = 64u << 20;

/// Reads a PNG file (no other format: a file of another kind is refused whatever its name).
/// Null with an error when it cannot.
std::shared_ptr<Texture> loadTexture(const std::string& file, std::string& error);
/// The same from bytes in memory; name is the texture's path.
std::shared_ptr<Texture> decodePng(const void* bytes, std::size_t size, const std::string& name, std::string& error);

/// Writes RGBA pixels (top row first) as a PNG. False with an error.
bool writePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

} // namespace ld
