// Damaged and hostile files through the loaders themselves (fonts, images). Run under the
// sanitizers, a read outside a file fails the test.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/font.h"
#include "engine/render/font_check.h"
#include "engine/render/texture.h"

namespace fs = std::filesystem;

namespace {

// Makes bad input out of good: a shipped font is cut or has bytes overwritten, or a tiny font is
// assembled by hand, and the result goes to checkTrueType, to Font::load through a temporary file,
// or to both. The directory reader and the big-endian helpers locate and rewrite the fields to
// damage. The image half writes a small PNG, alters its header or length and hands it to
// decodePng. A refusal has to carry a message, and a font that loads is also laid out.
std::vector<std::uint8_t> shippedFont(const char* name = "Andika-Regular.ttf") {
    std::ifstream in(fs::path(LD_ASSETS_DIR) / "fonts" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The casts come before the shifts because a byte promotes to a signed int, where 0x80 or more
    // shifted by 24 would reach the sign bit. The caller ensures that four bytes exist from the
    // given position.
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The font's table of tables: tag, offset, length.
struct TableRecord {
    std::string tag;
    std::size_t at, offset, length;
};
std::vector<TableRecord> tables(const std::vector<std::uint8_t>& font) {
    std::vector<TableRecord> out;
    // The count and records are read without range checks, so pass a whole font: the tests take
    // the records from the good bytes and apply them to a damaged copy.
    const std::size_t n = static_cast<std::size_t>(font[4] << 8 | font[5]);
    for (std::size_t i = 0; i < n; ++i) {
        // Records of 16 bytes follow a 12-byte header, so record 2 starts at byte 44. Its offset
        // field is 8 bytes in and its length field 12.
        const std::size_t rec = 12 + 16 * i;
        out.push_back({std::string(font.begin() + static_cast<std::ptrdiff_t>(rec),
                                   font.begin() + static_cast<std::ptrdiff_t>(rec + 4)),
                       rec, be32(font, rec + 8), be32(font, rec + 12)});
    }
    return out;
}

// Loads the bytes as the game's font; when they are accepted, lays out text that reaches many
// glyphs, kerning pairs among them (a read outside the file shows under the sanitizers).
bool loadAndDraw(const std::vector<std::uint8_t>& bytes, const std::string& tag) {
    // The process id keeps test runs in parallel processes apart. Within one process, calls with
    // the same tag reuse the path, which works because each call removes its file.
    const fs::path file = fs::temp_directory_path() / ("ld-font-" + std::to_string(::getpid()) + "-" + tag + ".ttf");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the font is loaded from the same path.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ld::Font font;
    std::string error;
    const bool loaded = font.load(file.string(), "", error);
    if (loaded) {
        std::vector<ld::GlyphQuad> quads;
        font.layout("AVATAR Wavy Tofu 0123 ÀÉÎõü ß ÿ € ☺ 𝄞 ?!", 40, false, "center", {600, 200}, quads);
    } else {
        EXPECT_FALSE(error.empty());
    }
    fs::remove(file);
    return loaded;
}

TEST(Fonts, TheShippedOnesPassTheCheckAndDraw) {
    for (const char* name : {"Andika-Regular.ttf", "Andika-Bold.ttf"}) {
        const auto font = shippedFont(name);
        // A font file that cannot be opened comes back as an empty vector, and this stops the test
        // there with the font's name.
        ASSERT_GT(font.size(), 10000u) << name;
        EXPECT_EQ(ld::checkTrueType(font.data(), font.size()), "") << name;
        EXPECT_TRUE(loadAndDraw(font, "shipped")) << name;
    }
}

TEST(Fonts, DamagedTablesAreRefusedBeforeTheParserReadsThem) {
    const auto good = shippedFont();
    for (const TableRecord& t : tables(good)) {
        // Each table placed past the end, grown past the end, and emptied.
        for (int damage = 0; damage < 3; ++damage) {
            auto bad = good;
            if (damage == 0) put32(bad, t.at + 8, 0x7FFFFFF0);
            // A table starts after the directory, so a length equal to the whole file always runs
            // past the end.
            if (damage == 1) put32(bad, t.at + 12, static_cast<std::uint32_t>(good.size()));
            if (damage == 2) put32(bad, t.at + 12, 0);
            const std::string why = ld::checkTrueType(bad.data(), bad.size());
            // An empty table the parser reads is refused; one it never reads (a name table) may stay.
            if (damage < 2 || t.tag == "head" || t.tag == "hhea" || t.tag == "maxp" || t.tag == "loca" ||
                t.tag == "cmap") {
                EXPECT_NE(why, "") << t.tag << " damage " << damage;
            }
            // The loader has to agree with the check both ways: a font with a complaint must not
            // load, and one without must load, such as one whose unread table was emptied.
            EXPECT_EQ(loadAndDraw(bad, "table"), why.empty()) << t.tag << " damage " << damage << ": " << why;
        }
    }
}

TEST(Fonts, CutShortAtAnyLengthIsRefused) {
    const auto good = shippedFont();
    std::size_t end = 0; // the end of the last table (padding may follow)
    for (const TableRecord& t : tables(good)) end = std::max(end, t.offset + t.length);
    // The lengths 0 and 11 do not even hold the 12-byte header, and end - 1 takes just the last
    // byte of the last table. Cutting at end or later could remove padding alone, which is no
    // damage to a table.
    for (std::size_t length : {std::size_t{0}, std::size_t{11}, std::size_t{2048}, good.size() / 3, end - 1}) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_NE(ld::checkTrueType(cut.data(), cut.size()), "") << length;
        EXPECT_FALSE(loadAndDraw(cut, "cut")) << length;
    }
}

// Bytes overwritten across the glyph outlines, the character map and the kerning: whatever the
// check lets through draws without a read outside the file.
TEST(Fonts, ScrambledGlyphDataNeverReadsOutsideTheFile) {
    const auto good = shippedFont();
    // A fixed seed makes the damage the same on every run. The state carries on from table to
    // table, so adding a tag or a round changes the bytes that later tables get.
    std::uint32_t x = 2024;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    int refused = 0, drawn = 0;
    for (const TableRecord& t : tables(good)) {
        if (t.tag != "glyf" && t.tag != "loca" && t.tag != "cmap" && t.tag != "GPOS" && t.tag != "kern" &&
            t.tag != "hmtx" && t.tag != "hhea" && t.tag != "maxp" && t.tag != "head")
            continue;
        for (int round = 0; round < 12; ++round) {
            auto bad = good;
            // The right side of an assignment is evaluated first, so the new byte is drawn before
            // its position. It uses the top bits, since the low bits of such a generator repeat
            // after short periods. The max avoids a modulo by zero for an empty table.
            for (int k = 0; k < 24; ++k)
                bad[t.offset + next() % std::max<std::size_t>(t.length, 1)] = static_cast<std::uint8_t>(next() >> 24);
            (loadAndDraw(bad, "scrambled") ? drawn : refused) += 1;
        }
    }
    // Either outcome is fine for a scrambled font; this only catches a run in which no table
    // matched the tags.
    EXPECT_GT(refused + drawn, 0);
}

TEST(Fonts, ACompositeGlyphThatContainsItselfIsRefused) {
    // One glyph, a composite whose one part is itself.
    std::vector<std::uint8_t> f(12 + 16 * 7, 0);
    // Returns where the bytes start, then pads to a multiple of 4 for the next table. The first
    // table lands at 124; with its 22 bytes and 2 of padding, the second lands at 148.
    auto add = [&f](const std::vector<std::uint8_t>& bytes) {
        const std::size_t at = f.size();
        f.insert(f.end(), bytes.begin(), bytes.end());
        while (f.size() % 4) f.push_back(0);
        return at;
    };
    put32(f, 0, 0x00010000);
    f[5] = 7;
    std::vector<std::uint8_t> head(54, 0);
    head[18] = 0x08; // 2048 units per em
    std::vector<std::uint8_t> hhea(36, 0);
    hhea[35] = 1;
    const std::vector<std::uint8_t> maxp = {0, 1, 0, 0, 0, 1};
    const std::vector<std::uint8_t> hmtx = {0, 0, 0, 0};
    // A contour count of -1 marks a composite. After the 8 bytes of bounds come flags without the
    // "more parts" bit, then part index 0, which is this glyph.
    const std::vector<std::uint8_t> glyf = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0};
    const std::vector<std::uint8_t> loca = {0, 0, 0, 8}; // short offsets: 0 and 16 bytes
    // One format 6 subtable with no entries: no character leads to glyph 0, so the check has to
    // find the loop by going through the glyphs themselves.
    const std::vector<std::uint8_t> cmap = {0, 0, 0, 1, 0, 3, 0, 1, 0, 0, 0, 12, 0, 6, 0, 10, 0, 0, 0, 0, 0, 0};
    // Tags are in ascending order, as the font directory expects, and must stay in step with the
    // data array below.
    const char* tags[7] = {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp"};
    const std::vector<std::uint8_t>* data[7] = {&cmap, &glyf, &head, &hhea, &hmtx, &loca, &maxp};
    for (std::size_t i = 0; i < 7; ++i) {
        const std::size_t at = add(*data[i]);
        std::copy(tags[i], tags[i] + 4, f.begin() + static_cast<std::ptrdiff_t>(12 + 16 * i));
        put32(f, 12 + 16 * i + 8, static_cast<std::uint32_t>(at));
        put32(f, 12 + 16 * i + 12, static_cast<std::uint32_t>(data[i]->size()));
    }
    // The exact message proves that the loop was the reason, and not some other flaw in the
    // handmade font.
    EXPECT_EQ(ld::checkTrueType(f.data(), f.size()), "glyph 0: composite glyph 0 contains itself");
    EXPECT_FALSE(loadAndDraw(f, "self"));
}

// ---- images -------------------------------------------------------------------------------------

std::vector<std::uint8_t> smallPng() {
    const fs::path file = fs::temp_directory_path() / ("ld-png-" + std::to_string(::getpid()) + ".png");
    std::string error;
    // This is EXPECT because ASSERT returns without a value, which does not compile in a function
    // that returns one.
    EXPECT_TRUE(ld::writePng(file.string(), 3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 200), error)) << error;
    std::ifstream in(file, std::ios::binary);
    // With parentheses in place of the braces this would declare a function.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove(file);
    return bytes;
}

TEST(Images, OnlyPngsOfBoundedSizeAreDecoded) {
    const auto png = smallPng();
    std::string error;
    const auto t = ld::decodePng(png.data(), png.size(), "small.png", error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->width, 3);
    EXPECT_EQ(t->height, 2);
    EXPECT_EQ(t->rgba.size(), 24u);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* fault;
    };
    auto withSize = [&png](std::uint32_t w, std::uint32_t h) {
        // The width is at byte 16 and the height at 20, after the 8-byte signature and the header
        // chunk's length and type. The chunk's checksum is left as it was.
        auto b = png;
        put32(b, 16, w);
        put32(b, 20, h);
        return b;
    };
    const std::vector<Case> cases = {
        {"run-length TGA",
         {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 32, 8, 0xFF, 0xFF},
         "not a PNG image"},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xF7, 0, 0}, "not a PNG image"},
        {"BMP", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0}, "not a PNG image"},
        {"empty", {}, "not a PNG image"},
        {"16384 a side", withSize(16384, 16384), "too large"},
        {"8192 a side", withSize(8192, 8192), "too large"},
        {"past the decoder's own limit", withSize(1u << 30, 1), "not a readable PNG image"},
        {"cut short", std::vector<std::uint8_t>(png.begin(), png.begin() + 40), "not a readable PNG image"},
    };
    for (const Case& c : cases) {
        // Without this, the message of the previous row could satisfy the search below when a
        // refusal leaves none.
        error.clear();
        EXPECT_FALSE(ld::decodePng(c.bytes.data(), c.bytes.size(), c.name, error)) << c.name;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.name << ": " << error;
    }
}

} // namespace
