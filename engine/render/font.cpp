/*
 * Turns UTF-8 text into textured quads, using up to two TrueType faces whose glyphs share one
 * distance-field atlas. Font::load checks and parses the files and resets the cache; after that,
 * glyph() bakes a character the first time it is asked for and serves it from the cache from then
 * on. lineWidth and layout decode into the shared scratch_ buffer, add up advances and kerning in
 * bake pixels, and scale to the wanted size at the end. Even measuring can therefore change the
 * atlas and set the dirty flag.
 */
#include "engine/render/font.h"

#include <algorithm>
#include <cmath>

#include <stb_truetype.h>

#include "engine/core/file_bytes.h"
#include "engine/render/font_check.h"

namespace ld {

// One parsed face. info keeps pointers into the file's bytes, so file must live as long as info is
// used. The metrics are already multiplied by scale.
struct Font::Face {
    std::shared_ptr<FontFile> file;
    stbtt_fontinfo info{};
    float scale = 1; ///< font units to bake pixels
    float ascent = 0, descent = 0, lineGap = 0, capHeight = 0;
};

Font::Font() : atlas_(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0) {}
// Defined here because destroying the unique_ptrs in faces_ needs the complete Face, which the
// header only declares.
Font::~Font() = default;

std::shared_ptr<FontFile> loadFontFile(const std::string& file, std::string& error) {
    auto f = std::make_shared<FontFile>();
    f->path = file;
    std::size_t size = 0;
    const FileBytes read = readFileBytes(file, kMaxFontFileBytes, f->bytes, size);
    if (read == FileBytes::TooLarge) {
        error = "font file of " + std::to_string(size) + " bytes is too large (at most " +
                std::to_string(kMaxFontFileBytes) + ")";
        return nullptr;
    }
    if (read != FileBytes::Ok) {
        error = "cannot read the font file";
        return nullptr;
    }
    if (size == 0) {
        error = "an empty font file";
        return nullptr;
    }
    // stb_truetype does not check a font's offsets against the end of the buffer, so this check
    // has to come before any parsing.
    if (std::string why = checkTrueType(f->bytes.data(), f->bytes.size()); !why.empty()) {
        error = "damaged or unreadable font: " + why;
        return nullptr;
    }
    return f;
}

bool Font::load(const std::string& regular, const std::string& bold, std::string& error) {
    // Cached glyphs hold atlas positions and belong to the old faces, so faces, cache, texels and
    // shelf position are reset together.
    faces_.clear();
    glyphs_.clear();
    std::fill(atlas_.begin(), atlas_.end(), 0);
    shelfX_ = shelfY_ = shelfH_ = 0;
    for (const std::string& file : {regular, bold}) {
        if (file.empty()) continue;
        auto f = std::make_unique<Face>();
        std::string why;
        f->file = loadFontFile(file, why);
        if (!f->file) {
            // A failure before any face is in ends the load. Later, a failed file is dropped,
            // hasBold() stays false and bold text uses face 0.
            if (faces_.empty()) {
                error = file + ": ";
                error += why;
                return false;
            }
            continue; // no bold: the regular face serves
        }
        if (!stbtt_InitFont(&f->info, f->file->bytes.data(), 0)) {
            if (faces_.empty()) {
                error = "not a TrueType font: " + file;
                return false;
            }
            continue;
        }
        // Maps the em to 48 bake pixels: with 2048 units per em, scale is 48 / 2048 and an ascent
        // of 1024 units becomes 24.
        f->scale = stbtt_ScaleForMappingEmToPixels(&f->info, kBakeEm);
        int a = 0, d = 0, g = 0;
        stbtt_GetFontVMetrics(&f->info, &a, &d, &g);
        f->ascent = static_cast<float>(a) * f->scale;
        f->descent = static_cast<float>(d) * f->scale;
        f->lineGap = static_cast<float>(g) * f->scale;
        int x0, y0, x1, y1;
        // The top of 'H' serves as the capital height, which layout uses to centre text
        // vertically; a face without that box gets 70 percent of its ascent.
        if (stbtt_GetCodepointBox(&f->info, 'H', &x0, &y0, &x1, &y1))
            f->capHeight = static_cast<float>(y1) * f->scale;
        else
            f->capHeight = f->ascent * 0.7f;
        faces_.push_back(std::move(f));
    }
    // The texels were cleared, so they count as changed even before a glyph is baked.
    dirty_ = true;
    return true;
}

float Font::lineHeight(int face) const {
    const Face& f = *faces_[static_cast<std::size_t>(face)];
    // Andika's line metrics leave room for stacked accents; children's text wants it tighter.
    return std::min(f.ascent - f.descent + f.lineGap, kBakeEm * 1.25f);
}
float Font::ascent(int face) const { return faces_[static_cast<std::size_t>(face)]->ascent; }

const Font::Glyph& Font::glyph(std::uint32_t cp, int face) {
    // The face goes in the upper 32 bits, so 'A' in face 1 has key 0x100000041 and cannot collide
    // with 'A' in face 0.
    const std::uint64_t key = (static_cast<std::uint64_t>(face) << 32) | cp;
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Face& f = *faces_[static_cast<std::size_t>(face)];
    Glyph g;
    int adv = 0, lsb = 0;
    // A character map may name a glyph the font does not have: the metrics would be read past
    // their table.
    const auto valid = [&](int i) { return i >= 0 && i < f.info.numGlyphs ? i : 0; };
    int index = valid(stbtt_FindGlyphIndex(&f.info, static_cast<int>(cp)));
    // A character the face lacks is drawn as '?', and as glyph 0 if that is missing too. The
    // result is cached under the character asked for.
    if (index == 0 && cp != 0xFFFD) index = valid(stbtt_FindGlyphIndex(&f.info, '?'));
    stbtt_GetGlyphHMetrics(&f.info, index, &adv, &lsb);
    // Set before baking, so a glyph with no bitmap, such as a space, still moves the pen.
    g.advance = static_cast<float>(adv) * f.scale;
    int w = 0, h = 0, xo = 0, yo = 0;
    // A box far larger than a letter (a damaged font) would take long to bake and much memory.
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    stbtt_GetGlyphBitmapBox(&f.info, index, f.scale, f.scale, &bx0, &by0, &bx1, &by1);
    const bool sane = bx1 >= bx0 && by1 >= by0 && bx1 - bx0 <= kMaxGlyphTexels && by1 - by0 <= kMaxGlyphTexels;
    unsigned char* bmp =
        sane ? stbtt_GetGlyphSDF(&f.info, f.scale, index, kPadding, 128, kDistScale, &w, &h, &xo, &yo) : nullptr;
    if (bmp && w > 0 && h > 0) {
        // Glyphs are packed left to right on shelves, each shelf as tall as its tallest glyph,
        // with an empty texel between neighbours so that filtering does not mix them. At shelfX_
        // 1000 a glyph 30 wide would reach 1031, past 1024, so it starts a new shelf.
        if (shelfX_ + w + 1 > kAtlasSize) {
            shelfX_ = 0;
            shelfY_ += shelfH_ + 1;
            shelfH_ = 0;
        }
        // When the atlas is full the glyph stays invisible but keeps its advance. It is cached
        // that way, and nothing is evicted until the next load().
        if (shelfY_ + h + 1 <= kAtlasSize) {
            g.visible = true;
            g.x = shelfX_ + 1;
            g.y = shelfY_ + 1;
            g.w = w;
            g.h = h;
            g.xoff = static_cast<float>(xo);
            g.yoff = static_cast<float>(yo);
            for (int r = 0; r < h; ++r)
                std::copy(bmp + static_cast<std::ptrdiff_t>(r) * w, bmp + static_cast<std::ptrdiff_t>(r + 1) * w,
                          atlas_.begin() + static_cast<std::ptrdiff_t>(g.y + r) * kAtlasSize + g.x);
            shelfX_ += w + 1;
            shelfH_ = std::max(shelfH_, h + 1);
            dirty_ = true;
        }
    }
    if (bmp) stbtt_FreeSDF(bmp, nullptr);
    // References to the map's elements survive later insertions, so a returned Glyph stays valid
    // until load() clears the map.
    return glyphs_.emplace(key, g).first->second;
}

float Font::kern(std::uint32_t a, std::uint32_t b, int face) {
    Face& f = *faces_[static_cast<std::size_t>(face)];
    if (!f.info.kern && !f.info.gpos) return 0;
    // By glyph, each one the font has (a character map may name others).
    const auto valid = [&](std::uint32_t cp) {
        const int i = stbtt_FindGlyphIndex(&f.info, static_cast<int>(cp));
        return i >= 0 && i < f.info.numGlyphs ? i : 0;
    };
    return static_cast<float>(stbtt_GetGlyphKernAdvance(&f.info, valid(a), valid(b))) * f.scale;
}

void decodeUtf8(const std::string& s, std::vector<std::uint32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int n = 0;
        std::uint32_t cp = 0;
        // The lead byte gives the sequence length and the top bits; each following byte adds six
        // more. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        if (c < 0x80)
            cp = c, n = 1;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, n = 2;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, n = 3;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, n = 4;
        else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A sequence cut short by the end of the string becomes a single U+FFFD for all that is
        // left.
        if (i + static_cast<std::size_t>(n) > s.size()) {
            out.push_back(0xFFFD);
            break;
        }
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // After a bad sequence only the lead byte is skipped, so C3 41 yields U+FFFD and then 'A'.
        i += ok ? static_cast<std::size_t>(n) : 1;
    }
}

float Font::lineWidth(const std::string& text, float fontSize, bool bold) {
    if (!loaded()) return 0;
    const int face = bold && hasBold() ? 1 : 0;
    decodeUtf8(text, scratch_);
    float w = 0;
    for (std::size_t i = 0; i < scratch_.size(); ++i) {
        w += glyph(scratch_[i], face).advance;
        if (i + 1 < scratch_.size()) w += kern(scratch_[i], scratch_[i + 1], face);
    }
    return w * fontSize / kBakeEm;
}

Vec2 Font::layout(const std::string& text, float fontSize, bool bold, const std::string& alignment, Vec2 rect,
                  std::vector<GlyphQuad>& out) {
    if (!loaded() || text.empty() || fontSize <= 0) return {0, 0};
    const int face = bold && hasBold() ? 1 : 0;
    const float s = fontSize / kBakeEm;
    decodeUtf8(text, scratch_);
    // An alias of scratch_, which glyph() and kern() leave alone; a call to lineWidth in here
    // would overwrite it.
    const std::vector<std::uint32_t>& cps = scratch_;
    // The limit is in bake pixels: 300 pixels at font size 24 allow 600. A width of zero or less
    // turns wrapping off.
    const float maxW = rect.x > 0 ? rect.x / s : 1e30f;

    // Break into lines: [begin, end) ranges with their widths (bake pixels).
    struct Line {
        std::size_t b, e;
        float w;
    };
    std::vector<Line> lines;
    std::size_t lineStart = 0, lastSpace = std::string::npos;
    float w = 0, wAtSpace = 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const std::uint32_t c = cps[i];
        if (c == '\n') {
            lines.push_back({lineStart, i, w});
            lineStart = i + 1;
            lastSpace = std::string::npos;
            w = 0;
            continue;
        }
        const float adv = glyph(c, face).advance + (i > lineStart ? kern(cps[i - 1], c, face) : 0);
        if (c == ' ') {
            lastSpace = i;
            // w does not include the space yet, so this is the width of the line if it is broken
            // here.
            wAtSpace = w;
        }
        // A space never causes a wrap itself, and a word with no usable space before it runs past
        // the edge. With advances of 10, no kerning and a limit of 45, "aa bb" reaches 50 at the
        // last b, so the first line is "aa", 20 wide, and the space is dropped.
        if (w + adv > maxW && c != ' ' && lastSpace != std::string::npos && lastSpace > lineStart) {
            lines.push_back({lineStart, lastSpace, wAtSpace});
            lineStart = lastSpace + 1;
            lastSpace = std::string::npos;
            // Re-measure what moved to the new line.
            w = 0;
            // The loop includes character i, which is why the continue below skips the usual
            // addition.
            for (std::size_t k = lineStart; k <= i; ++k)
                w += glyph(cps[k], face).advance + (k > lineStart ? kern(cps[k - 1], cps[k], face) : 0);
            continue;
        }
        w += adv;
    }
    // The last line is added even when empty, so there is at least one and lines.size() - 1 cannot
    // wrap around.
    lines.push_back({lineStart, cps.size(), w});

    const Face& f = *faces_[static_cast<std::size_t>(face)];
    const float lh = lineHeight(face);
    const float capH = f.capHeight;
    // Measured from the first line's capital tops to the last baseline. At s = 1, with line height
    // 60, capitals 34 and a rect 100 high, two lines total 94, topCap is 97 and the baselines are
    // 63 and 3, leaving 3 above and below.
    const float total = static_cast<float>(lines.size() - 1) * lh + capH;
    const float topCap = rect.y * 0.5f / s + total * 0.5f;
    float widest = 0;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Line& L = lines[li];
        // Trailing spaces do not count for alignment.
        float lw = L.w;
        for (std::size_t k = L.e; k > L.b && cps[k - 1] == ' ';) lw -= glyph(cps[--k], face).advance;
        widest = std::max(widest, lw);
        // Unknown alignments stay at the left. A centred line wider than the rect gets a negative
        // x and overhangs both sides equally.
        float x = 0;
        if (alignment == "center" || alignment == "centre" || alignment == "middle")
            x = (rect.x / s - lw) * 0.5f;
        else if (alignment == "right")
            x = rect.x / s - lw;
        const float baseline = topCap - capH - static_cast<float>(li) * lh;
        for (std::size_t k = L.b; k < L.e; ++k) {
            if (k > L.b) x += kern(cps[k - 1], cps[k], face);
            const Glyph& g = glyph(cps[k], face);
            if (g.visible) {
                // yoff counts downwards from the baseline, so -40 puts the bitmap's top 40 above
                // it.
                const float x0 = x + g.xoff, top = baseline - g.yoff;
                GlyphQuad q;
                q.x0 = x0 * s;
                q.x1 = (x0 + static_cast<float>(g.w)) * s;
                q.y1 = top * s;
                q.y0 = (top - static_cast<float>(g.h)) * s;
                q.u0 = static_cast<float>(g.x) / kAtlasSize;
                q.u1 = static_cast<float>(g.x + g.w) / kAtlasSize;
                // v runs down the atlas while y runs up, so v0 belongs to the top edge y1.
                q.v0 = static_cast<float>(g.y) / kAtlasSize;
                q.v1 = static_cast<float>(g.y + g.h) / kAtlasSize;
                out.push_back(q);
            }
            x += g.advance;
        }
    }
    return {widest * s, total * s};
}

} // namespace ld
