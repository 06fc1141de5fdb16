// The check a font file passes before the TrueType parser sees it. The parser (stb_truetype)
// reads tables at the offsets a file gives without looking at the file's size, so every table
// and every record it will read is checked against the file here first: the table directory,
// head, hhea, maxp, hmtx, loca and each glyph's outline in glyf (contours, flags, points,
// composites and their nesting), the cmap subtable the parser picks, kern and the GPOS pair
// adjustments it uses for kerning. A font that passes can be parsed and drawn glyph by glyph
// without a read outside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ld {

/// Largest font file read.
inline constexpr std::size_t kMaxFontFileBytes = 32u << 20;
/// Most points one glyph's outline may expand to (composites included).
inline constexpr long long kMaxGlyphPoints = 20000;
/// Deepest nesting of composite glyphs.
inline constexpr int kMaxCompositeDepth = 8;

/// "" when the bytes are a TrueType font the parser can read safely, else the fault.
std::string checkTrueType(const std::uint8_t* data, std::size_t size);

} // namespace ld
