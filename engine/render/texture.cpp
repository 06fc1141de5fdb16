/*
 * Turns PNG bytes into RGBA textures and RGBA pixels back into PNG files. loadTexture reads a file
 * under the byte limit and passes its bytes to decodePng, which checks the signature, the byte
 * count and the header's dimensions in that order before it decodes. A refusal comes back as null
 * or false with error set; success leaves error as it was.
 */
#include "engine/render/texture.h"

#include <cstring>

// As built in third_party/stb_impl.c: PNG only, from memory.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>
#include <stb_image_write.h>

#include "engine/core/file_bytes.h"

namespace ld {

namespace {
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
} // namespace

std::shared_ptr<Texture> decodePng(const void* bytes, std::size_t size, const std::string& name, std::string& error) {
    const auto* data = static_cast<const stbi_uc*>(bytes);
    // The length test comes first so that memcmp never reads past a short buffer; an empty file is
    // refused here too.
    if (size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0) {
        error = "not a PNG image (images are PNG only)";
        return nullptr;
    }
    if (size > kMaxImageFileBytes) {
        error = "image file of " + std::to_string(size) + " bytes is too large (at most " +
                std::to_string(kMaxImageFileBytes) + ")";
        return nullptr;
    }
    // The size first, from the header alone: nothing is decoded for an image too large.
    int w = 0, h = 0, n = 0;
    // The limit above is 64 MiB, or 67,108,864 bytes, so the size fits the int that stb_image
    // takes.
    const int len = static_cast<int>(size);
    if (!stbi_info_from_memory(data, len, &w, &h, &n)) {
        error = std::string("not a readable PNG image: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return nullptr;
    }
    // Both limits matter: 8192 x 2048 is exactly 16,777,216 pixels and passes, while 8192 x 8192
    // keeps to the side limit but has four times too many.
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || static_cast<long long>(w) * h > kMaxImagePixels) {
        error = "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large (at most " +
                std::to_string(kMaxImageSide) + " a side and " + std::to_string(kMaxImagePixels) + " pixels)";
        return nullptr;
    }
    int dw = 0, dh = 0;
    // The final 4 asks for four channels whatever the file holds; n receives the file's own count,
    // so the copy below multiplies by 4, not n.
    stbi_uc* pixels = stbi_load_from_memory(data, len, &dw, &dh, &n, 4);
    if (!pixels || dw != w || dh != h) {
        if (pixels) stbi_image_free(pixels);
        error = std::string("not a readable PNG image: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->path = name;
    t->width = w;
    t->height = h;
    t->rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return t;
}

std::shared_ptr<Texture> loadTexture(const std::string& file, std::string& error) {
    std::vector<char> bytes;
    std::size_t size = 0;
    const FileBytes read = readFileBytes(file, kMaxImageFileBytes, bytes, size);
    if (read == FileBytes::TooLarge) {
        error = "image file of " + std::to_string(size) + " bytes is too large (at most " +
                std::to_string(kMaxImageFileBytes) + ")";
        return nullptr;
    }
    if (read != FileBytes::Ok) {
        error = "cannot read the file";
        return nullptr;
    }
    return decodePng(bytes.data(), bytes.size(), file, error);
}

bool writePng(const std::string& file, int w, int h, const std::vector<std::uint8_t>& rgba, std::string& error) {
    // A 2 x 2 image needs 16 bytes; the tail of a longer buffer is ignored.
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
        error = "no pixels to write";
        return false;
    }
    if (!stbi_write_png(file.c_str(), w, h, 4, rgba.data(), w * 4)) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

} // namespace ld
