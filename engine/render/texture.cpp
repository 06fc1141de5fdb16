#include "engine/render/texture.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace ld {

std::shared_ptr<Texture> loadTexture(const std::string& file, std::string& error) {
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(file.c_str(), &w, &h, &n, 4);
    if (!data) {
        error = std::string("not a readable image: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->path = file;
    t->width = w;
    t->height = h;
    t->rgba.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return t;
}

bool writePng(const std::string& file, int w, int h, const std::vector<std::uint8_t>& rgba, std::string& error) {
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
