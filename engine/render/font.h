// The interface font: Andika (regular and bold) through stb_truetype, baked glyph by glyph, on
// first use, as signed-distance bitmaps into one single-channel atlas, so that one bake scales
// cleanly to every size and gives outlines for free. Text layout (wrap, alignment) is here
// too. No GL: the renderer uploads the atlas when it changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/math.h"

namespace ld {

/// One glyph quad of laid-out text, in the text rect's local pixels (origin at the rect's
/// lower-left corner, y up), with its atlas coordinates (0..1, v down).
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

/// A font file's bytes, checked (checkTrueType) so that the parser can read them.
struct FontFile {
    std::string path;
    std::vector<std::uint8_t> bytes;
};
/// Reads and checks a TrueType font file. Null with an error saying what is wrong.
std::shared_ptr<FontFile> loadFontFile(const std::string& file, std::string& error);

class Font {
public:
    /// Size of the atlas in texels (square).
    static constexpr int kAtlasSize = 1024;
    /// Em size of the baked glyphs in atlas texels.
    static constexpr float kBakeEm = 48;
    /// Largest glyph bitmap baked, a side in texels: a glyph whose box is larger is not drawn.
    static constexpr int kMaxGlyphTexels = 256;
    /// Texels of distance field around each glyph.
    static constexpr int kPadding = 6;
    /// Atlas value per texel of distance (the edge is at 128 of 255).
    static constexpr float kDistScale = 128.0f / kPadding;

    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// Reads the regular and (optional, "" for none) bold font files, each checked before it is
    /// parsed (a bold face that fails is left out). False with an error.
    bool load(const std::string& regularFile, const std::string& boldFile, std::string& error);
    bool loaded() const { return !faces_.empty(); }
    bool hasBold() const { return faces_.size() > 1; }

    /// Lays out UTF-8 text of a font size (the em, in the caller's pixels) in a rect: lines
    /// wrap at word boundaries to the rect's width and break at '\n'; the block is centred
    /// vertically; alignment "left", "center" or "right". Appends quads to out; returns the
    /// block's width and height.
    Vec2 layout(const std::string& text, float fontSize, bool bold, const std::string& alignment, Vec2 rectSize,
                std::vector<GlyphQuad>& out);
    /// Width of one line of text at a font size (no wrapping).
    float lineWidth(const std::string& text, float fontSize, bool bold);

    /// The atlas texels (kAtlasSize squared, one byte each, top row first).
    const std::vector<std::uint8_t>& atlas() const { return atlas_; }
    /// True when glyphs were baked since the last clearDirty().
    bool dirty() const { return dirty_; }
    void clearDirty() { dirty_ = false; }
    /// Glyphs baked so far.
    std::size_t glyphCount() const { return glyphs_.size(); }

private:
    struct Glyph {
        bool visible = false;
        float advance = 0;              ///< in bake pixels
        float xoff = 0, yoff = 0;       ///< bitmap offset from the pen, bake pixels (y down)
        int x = 0, y = 0, w = 0, h = 0; ///< in the atlas
    };
    struct Face;
    const Glyph& glyph(std::uint32_t codepoint, int face);
    float kern(std::uint32_t a, std::uint32_t b, int face);
    float lineHeight(int face) const;
    float ascent(int face) const;

    std::vector<std::unique_ptr<Face>> faces_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::vector<std::uint8_t> atlas_;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    bool dirty_ = false;
    std::vector<std::uint32_t> scratch_;
};

/// Decodes UTF-8 into code points (bad bytes become U+FFFD).
void decodeUtf8(const std::string& s, std::vector<std::uint32_t>& out);

} // namespace ld
