/*
 * Walks a TrueType file from its table directory down to single outlines and kerning records and
 * stops at the first fault, which comes back as text. checkTrueType refuses empty and oversized
 * input, then builds one Checker whose run() calls the table checks in a fixed order. Earlier
 * checks leave what later ones need: the table count, the 'loca' format, the glyph count and the
 * glyph offsets. Positions are offsets from the start of the file, and a Span narrows the allowed
 * range to one table or glyph. The Span readers test nothing themselves, so a has() that covers
 * the bytes must come before them.
 */
#include "engine/render/font_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ld {

namespace {

/// A range of the file; every read is checked against it.
struct Span {
    const std::uint8_t* base = nullptr; ///< the file
    std::size_t begin = 0, end = 0;     ///< [begin, end) of the file

    // Compares bytes with the room left instead of adding offset and bytes, because that sum could
    // wrap round for huge values from the file. With [100, 120), has(116, 4) holds and has(117, 4)
    // does not. Asking for zero bytes at the very end holds, so an empty array may end a table.
    bool has(std::size_t offset, std::size_t bytes) const {
        return offset >= begin && offset <= end && bytes <= end - offset;
    }
    // Font files are big-endian, so the first byte is the high one: 0x01 0x02 reads as 258. The
    // caller must have checked both bytes.
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(base[at] << 8 | base[at + 1]); }
    // Bytes 0xFF 0xFF read as -1 here; glyph() needs the sign to tell a composite from a simple
    // outline.
    std::int16_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    // The bytes are widened before the shift, since a top byte of 0x80 or more moved up 24 bits
    // would not fit a signed int.
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(base[at]) << 24 | static_cast<std::uint32_t>(base[at + 1]) << 16 |
               static_cast<std::uint32_t>(base[at + 2]) << 8 | base[at + 3];
    }
};

// One directory entry. The default value, with present false and both numbers zero, is what find()
// gives for a missing tag.
struct Table {
    std::size_t offset = 0, length = 0;
    bool present = false;
    // The sum cannot pass the end of the file for an entry from find(), because directory() has
    // already tested each offset and length against the file size.
    Span span(const std::uint8_t* base) const { return {base, offset, offset + length}; }
};

// Serves one file and one run(): the fields fill up as the checks proceed and are not reset as a
// whole. It keeps a pointer to the caller's bytes, which must outlive it.
class Checker {
public:
    Checker(const std::uint8_t* data, std::size_t size) : file_{data, 0, size} {}

    // Returns the empty string on success. Otherwise it returns the missing table's message
    // directly, or whatever text the failing check left in fault_.
    std::string run() {
        if (!directory()) return fault_;
        // The table checks call find() for these seven tags without looking at present, so their
        // presence is settled first. Offset 0 counts as absent, as it does for the optional tables
        // in kern() and gpos().
        for (const char* tag : {"cmap", "head", "hhea", "hmtx", "loca", "glyf", "maxp"})
            if (!find(tag).present || find(tag).offset == 0)
                return "no '" + std::string(tag) + "' table (a TrueType font needs one)";
        // The order matters. head() sets the format loca() reads by, maxp() sets the glyph count
        // that hhea(), loca(), glyphs() and kern() size their checks with, and loca() fills the
        // offsets glyphs() walks. The || chain stops at the first failure, so no check runs on
        // values an earlier one refused.
        if (!head() || !maxp() || !hhea() || !loca() || !glyphs() || !cmap() || !kern() || !gpos()) return fault_;
        return "";
    }

private:
    Span file_;
    std::string fault_;
    std::size_t tableCount_ = 0;
    // 0 means 'loca' holds 16-bit halves of the offsets, 1 means it holds full 32-bit offsets;
    // head() refuses other values.
    int locFormat_ = 0;
    // Read from a 16-bit field, so at most 65535; it is at least 1 once maxp() has passed.
    std::uint32_t glyphCount_ = 0;
    std::vector<std::uint32_t> loca_; // glyph i is [loca_[i], loca_[i + 1]) of glyf
    std::vector<long long> points_;   // points of each glyph's outline, composites expanded; -1 not known
    std::vector<std::uint8_t> state_; // composite walk: 0 not seen, 1 being walked, 2 done

    // Returns false so that a check can record its reason and leave in one statement. A later call
    // replaces the text, which glyph() uses to put the glyph's number in front.
    bool fail(const std::string& why) {
        fault_ = why;
        return false;
    }

    // Checks the entries of all tables, including those no later check opens. Until it succeeds,
    // find() may not be called, since find() reads directory records without testing them.
    bool directory() {
        if (!file_.has(0, 12)) return fail("too short for a font");
        const std::uint32_t version = file_.u32(0);
        if (version == 0x74746366) return fail("a font collection (one font a file)");
        if (version != 0x00010000 && version != 0x74727565) return fail("not a TrueType font");
        tableCount_ = file_.u16(4);
        // The header takes 12 bytes and each record 16, so a font of 10 tables needs 172 bytes
        // before any table data.
        if (!file_.has(12, tableCount_ * 16)) return fail("the table directory runs past the end of the file");
        for (std::size_t i = 0; i < tableCount_; ++i) {
            const std::size_t rec = 12 + 16 * i;
            const std::size_t offset = file_.u32(rec + 8), length = file_.u32(rec + 12);
            if (!file_.has(offset, length)) {
                // Five zeroed bytes for a four-byte tag leave a terminator after the copy, as tags
                // in the file have none.
                char tag[5] = {};
                std::memcpy(tag, file_.base + rec, 4);
                return fail("table '" + std::string(tag) + "' (offset " + std::to_string(offset) + ", " +
                            std::to_string(length) + " bytes) runs past the end of the file of " +
                            std::to_string(file_.end) + " bytes");
            }
        }
        return true;
    }

    // The first table of the tag, as the parser finds it.
    Table find(const char* tag) const {
        for (std::size_t i = 0; i < tableCount_; ++i) {
            const std::size_t rec = 12 + 16 * i;
            // Compares exactly four bytes, so tag must have at least four characters. When a tag
            // occurs twice the earlier record wins, and the checks look at the same table the
            // parser will use.
            if (std::memcmp(file_.base + rec, tag, 4) == 0) return {file_.u32(rec + 8), file_.u32(rec + 12), true};
        }
        return {};
    }

    // Apart from the units range, its main result is locFormat_, without which the size of a
    // 'loca' entry is unknown.
    bool head() {
        const Span h = find("head").span(file_.base);
        if (!h.has(h.begin, 54)) return fail("the 'head' table is too short");
        const std::uint16_t unitsPerEm = h.u16(h.begin + 18);
        if (unitsPerEm < 16 || unitsPerEm > 16384)
            return fail("units per em " + std::to_string(unitsPerEm) + " (16 to 16384)");
        // Read as signed, so 0xFFFF becomes -1 and is refused with the other unknown formats.
        locFormat_ = h.s16(h.begin + 50);
        if (locFormat_ != 0 && locFormat_ != 1) return fail("unknown 'loca' format " + std::to_string(locFormat_));
        return true;
    }

    bool maxp() {
        const Span m = find("maxp").span(file_.base);
        if (!m.has(m.begin, 6)) return fail("the 'maxp' table is too short");
        glyphCount_ = m.u16(m.begin + 4);
        if (glyphCount_ == 0) return fail("the font has no glyphs");
        return true;
    }

    // Checks 'hhea' and 'hmtx' together, since the number of full metrics in the first fixes the
    // size of the second.
    bool hhea() {
        const Span h = find("hhea").span(file_.base);
        if (!h.has(h.begin, 36)) return fail("the 'hhea' table is too short");
        const std::size_t longMetrics = h.u16(h.begin + 34);
        // At least one full metric is needed because glyphs beyond the full ones take their
        // advance from the last of them. The upper limit also keeps glyphCount_ - longMetrics
        // below from wrapping round.
        if (longMetrics == 0 || longMetrics > glyphCount_)
            return fail("'hhea' gives " + std::to_string(longMetrics) + " horizontal metrics for " +
                        std::to_string(glyphCount_) + " glyphs");
        const Span m = find("hmtx").span(file_.base);
        // A full metric is 4 bytes, and each remaining glyph has only a 2-byte side bearing. With
        // 10 glyphs and 3 full metrics that is 12 + 14 = 26 bytes.
        if (!m.has(m.begin, 4 * longMetrics + 2 * (glyphCount_ - longMetrics)))
            return fail("the 'hmtx' table is too short for its glyphs");
        return true;
    }

    // Leaves loca_ rising or level and within 'glyf', so glyph() can build a glyph's range from
    // two neighbouring entries without testing it again.
    bool loca() {
        const Span l = find("loca").span(file_.base);
        const std::size_t entry = locFormat_ == 0 ? 2 : 4;
        // There is one entry more than there are glyphs, because the last glyph needs an end as
        // well as a start.
        if (!l.has(l.begin, entry * (std::size_t{glyphCount_} + 1)))
            return fail("the 'loca' table is too short for its glyphs");
        const std::size_t glyfLength = find("glyf").length;
        loca_.resize(std::size_t{glyphCount_} + 1);
        for (std::size_t i = 0; i <= glyphCount_; ++i) {
            // The short format stores half the offset: a stored 50 means byte 100 of 'glyf'.
            // Widening before the doubling keeps values above 32767 whole.
            loca_[i] = locFormat_ == 0 ? std::uint32_t{l.u16(l.begin + 2 * i)} * 2 : l.u32(l.begin + 4 * i);
            if (loca_[i] > glyfLength)
                return fail("glyph " + std::to_string(i) + " starts past the end of the 'glyf' table");
            // Equal neighbours pass and mean a glyph without an outline, such as a space. The
            // fault belongs to the glyph before, whose end this entry is.
            if (i > 0 && loca_[i] < loca_[i - 1])
                return fail("glyph " + std::to_string(i - 1) + " ends before it starts ('loca' out of order)");
        }
        return true;
    }

    // Starts a walk from each glyph in turn. Those already finished as a part of an earlier
    // composite return at once, so each outline is read only once.
    bool glyphs() {
        points_.assign(glyphCount_, -1);
        state_.assign(glyphCount_, 0);
        for (std::uint32_t g = 0; g < glyphCount_; ++g)
            if (!glyph(g, 0)) return false;
        return true;
    }

    // One glyph's outline, walked as the parser walks it; composites recursively.
    bool glyph(std::uint32_t g, int depth) {
        // Finished glyphs have their total in points_ already; state 1 means the glyph is still
        // open further up the recursion, so meeting it again is a cycle.
        if (state_[g] == 2) return true;
        if (state_[g] == 1) return fail("composite glyph " + std::to_string(g) + " contains itself");
        if (depth > kMaxCompositeDepth)
            return fail("composite glyphs nested deeper than " + std::to_string(kMaxCompositeDepth));
        state_[g] = 1;
        const std::string at = "glyph " + std::to_string(g) + ": ";
        const Table glyf = find("glyf");
        // The end comes from the next 'loca' entry, so a record that runs into the following glyph
        // is refused even though its bytes lie inside the file.
        const Span s{file_.base, glyf.offset + loca_[g], glyf.offset + loca_[g + 1]};
        long long points = 0;
        // An empty range has no header to read and counts zero points.
        if (s.begin != s.end) {
            if (!s.has(s.begin, 10)) return fail(at + "too short");
            // The sign chooses the layout: positive is the number of contours of a simple outline,
            // negative marks a composite, and zero leaves the glyph with no points.
            const int contours = s.s16(s.begin);
            if (contours > 0) {
                if (!simple(s, contours, points)) return fail(at + fault_);
            } else if (contours < 0) {
                // A fault found inside a part already starts with that part's number and is passed
                // up unchanged, so the message names the glyph where it arose. Other faults get
                // this glyph's number.
                if (!composite(s, depth, points)) return fail(fault_.rfind("glyph ", 0) == 0 ? fault_ : at + fault_);
            }
        }
        // Also catches a composite whose walk stopped early because its running total went over
        // the limit.
        if (points > kMaxGlyphPoints)
            return fail(at + std::to_string(points) + " points (at most " + std::to_string(kMaxGlyphPoints) + ")");
        points_[g] = points;
        state_[g] = 2;
        return true;
    }

    // Follows the outline's parts in file order, as each one's position depends on the size of the
    // one before: contour ends, instructions, flags, coordinates. The total goes to points only on
    // success.
    bool simple(const Span& s, int contours, long long& points) {
        std::size_t p = s.begin + 10;
        // The 10 bytes skipped are the glyph header. The 2 extra bytes hold the instruction
        // length, read right after the contour ends.
        if (!s.has(p, 2 * static_cast<std::size_t>(contours) + 2)) return fail("contour ends run past the glyph");
        int last = -1;
        for (int c = 0; c < contours; ++c) {
            const int end = s.u16(p + 2 * static_cast<std::size_t>(c));
            // Each value is the index of a contour's last point and must rise strictly, so no
            // contour is empty. Starting from -1 lets the first contour end at point 0.
            if (end <= last) return fail("contour ends out of order");
            last = end;
        }
        p += 2 * static_cast<std::size_t>(contours);
        const std::size_t instructions = s.u16(p);
        p += 2;
        if (!s.has(p, instructions)) return fail("instructions run past the glyph");
        p += instructions;
        // The last contour's end fixes the number of points: ends 3 and 7 give 8.
        const std::size_t n = static_cast<std::size_t>(last) + 1;
        // Flags, with their repeats; then how many bytes each point's x and y take.
        std::size_t xBytes = 0, yBytes = 0;
        for (std::size_t i = 0; i < n;) {
            if (!s.has(p, 1)) return fail("point flags run past the glyph");
            const std::uint8_t flags = s.base[p++];
            std::size_t repeat = 1;
            // Bit 8 says that another byte follows with the number of extra points sharing this
            // flag. With 5 points, 3 of them done and a repeat byte of 4, the run of 5 is cut to
            // the 2 points left.
            if (flags & 8) {
                if (!s.has(p, 1)) return fail("point flags run past the glyph");
                repeat += s.base[p++];
            }
            // The parser reads a repeat past the last point, but no further flag.
            repeat = std::min(repeat, n - i);
            // A set short bit means one byte. Without it, bit 16 means x is unchanged and takes no
            // byte, and otherwise x takes two. The next line does the same for y with bits 4 and
            // 32.
            xBytes += repeat * ((flags & 2) ? 1 : (flags & 16) ? 0 : 2);
            yBytes += repeat * ((flags & 4) ? 1 : (flags & 32) ? 0 : 2);
            i += repeat;
        }
        if (!s.has(p, xBytes + yBytes)) return fail("point coordinates run past the glyph");
        // Adds two per contour to the stored points as room for those made while the outline is
        // built: 10 points in 2 contours count as 14.
        points = static_cast<long long>(n) + 2LL * contours;
        return true;
    }

    // Reads part records until one lacks the continue bit, walking each part before adding its
    // points. Each round moves p forward by at least 6 bytes, so the glyph's range also bounds the
    // loop.
    bool composite(const Span& s, int depth, long long& points) {
        std::size_t p = s.begin + 10;
        for (bool more = true; more;) {
            if (!s.has(p, 4)) return fail("composite record runs past the glyph");
            const std::uint16_t flags = s.u16(p), part = s.u16(p + 2);
            p += 4;
            if (!(flags & 2)) return fail("composite part placed by matching points (not read)");
            // Offsets take 4 bytes as words or 2 as bytes, then at most one kind of scale follows:
            // 2, 4 or 8 bytes, the lowest set bit deciding. Word offsets with a single scale make
            // 6 bytes after the 4 of flags and part number.
            std::size_t bytes = (flags & 1) ? 4 : 2;
            if (flags & (1 << 3))
                bytes += 2;
            else if (flags & (1 << 6))
                bytes += 4;
            else if (flags & (1 << 7))
                bytes += 8;
            if (!s.has(p, bytes)) return fail("composite record runs past the glyph");
            p += bytes;
            if (part >= glyphCount_)
                return fail("composite part is glyph " + std::to_string(part) + " of " + std::to_string(glyphCount_));
            // Must come before points_ is read, which holds -1 until the part is finished. The
            // fault is already recorded, so it is only passed on.
            if (!glyph(part, depth + 1)) return false;
            // A finished part has at most kMaxGlyphPoints, and the loop leaves once the total
            // exceeds that, so the sum stays small however many parts are listed.
            points += points_[part];
            if (points > kMaxGlyphPoints) return true; // the caller refuses it
            more = (flags & (1 << 5)) != 0;
        }
        return true;
    }

    // The encoding the parser picks: the last Unicode one of the list.
    bool cmap() {
        const Span c = find("cmap").span(file_.base);
        if (!c.has(c.begin, 4)) return fail("the 'cmap' table is too short");
        const std::size_t count = c.u16(c.begin + 2);
        if (!c.has(c.begin + 4, 8 * count)) return fail("the 'cmap' encodings run past the table");
        std::size_t chosen = 0;
        bool found = false;
        // Does not stop at a match: a later Unicode record replaces an earlier one. Offsets of
        // matching records that are replaced later are still tested.
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t rec = c.begin + 4 + 8 * i;
            const std::uint16_t platform = c.u16(rec), encoding = c.u16(rec + 2);
            if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
                // The parser reads each such offset as a signed sum of shifted bytes.
                chosen = c.u32(rec + 4);
                if (chosen > c.end - c.begin) return fail("a character map starts past the 'cmap' table");
                found = true;
            }
        }
        if (!found || chosen == 0) return fail("no Unicode character map");
        if (chosen > c.end - c.begin) return fail("the character map starts past the 'cmap' table");
        const std::size_t m = c.begin + chosen;
        // Ends at the end of 'cmap', because the map's own length field has not been checked.
        const Span sub{file_.base, m, c.end};
        if (!sub.has(m, 2)) return fail("the character map is too short");
        const std::uint16_t format = sub.u16(m);
        switch (format) {
        case 0:
            if (!sub.has(m, 6) || !sub.has(m, sub.u16(m + 2)))
                return fail("the character map (format 0) runs past its table");
            return true;
        case 4:
            return cmap4(sub);
        case 6:
            // A 10-byte header, its last field the number of entries, then a 2-byte glyph for
            // each.
            if (!sub.has(m, 10) || !sub.has(m + 10, 2 * std::size_t{sub.u16(m + 8)}))
                return fail("the character map (format 6) runs past its table");
            return true;
        case 12:
        case 13: {
            if (!sub.has(m, 16) || !sub.has(m + 16, 12 * std::size_t{sub.u32(m + 12)}))
                return fail("the character map (format " + std::to_string(format) + ") runs past its table");
            // The parser reads these 32-bit values into a signed int: the top bit must be clear.
            for (std::size_t g = 0, n = sub.u32(m + 12); g < n; ++g)
                for (std::size_t k = 0; k < 3; ++k)
                    if (sub.u32(m + 16 + 12 * g + 4 * k) > 0x7FFFFFFFu)
                        return fail("the character map (format " + std::to_string(format) + ") has a value past 2^31");
            return true;
        }
        default:
            return fail("character map of format " + std::to_string(format) + " (not read)");
        }
    }

    // Checks the segmented map, whose four arrays of segX2 bytes each lie one after another. The
    // span must start at the map, as all positions are counted from sub.begin.
    bool cmap4(const Span& sub) {
        const std::size_t m = sub.begin;
        if (!sub.has(m, 14)) return fail("the character map (format 4) is too short");
        const std::size_t segX2 = sub.u16(m + 6), searchRange = sub.u16(m + 8), selector = sub.u16(m + 10),
                          shift = sub.u16(m + 12);
        const std::size_t segs = segX2 / 2;
        if (segs == 0 || segX2 % 2) return fail("the character map (format 4) has no segments");
        // The parser's binary search trusts these three: they must be the ones the count makes.
        std::size_t power = 1, log = 0;
        while (power * 2 <= segs) power *= 2, ++log;
        // For 5 segments segX2 is 10, power stops at 4 and log at 2, so the header must hold 8, 2
        // and 10 - 8 = 2.
        if (searchRange != 2 * power || selector != log || shift != segX2 - searchRange)
            return fail("the character map (format 4) has a search header that does not fit its segments");
        // Two padding bytes separate the end codes from the start codes, which is the + 2 here and
        // in the size check below.
        const std::size_t ends = m + 14, starts = ends + segX2 + 2, deltas = starts + segX2, ranges = deltas + segX2;
        if (!sub.has(ends, 4 * segX2 + 2)) return fail("the character map (format 4) runs past its table");
        for (std::size_t i = 0; i < segs; ++i) {
            const std::uint16_t end = sub.u16(ends + 2 * i), start = sub.u16(starts + 2 * i);
            if (i > 0 && end < sub.u16(ends + 2 * i - 2)) return fail("the character map (format 4) is out of order");
            const std::size_t offset = sub.u16(ranges + 2 * i);
            // The offset counts from its own place in the ranges array, not from the start of the
            // map. For characters 65 to 90 and offset 40, 52 bytes must follow the point 40 bytes
            // past the entry. Offset 0 means the glyph comes from the delta alone, and a segment
            // with start after end covers no character.
            if (offset != 0 && start <= end && !sub.has(ranges + 2 * i + offset, 2 * (std::size_t{end} - start) + 2))
                return fail("the character map (format 4) points past its table");
        }
        return true;
    }

    // An absent table is no fault, as kerning is optional.
    bool kern() {
        const Table t = find("kern");
        if (!t.present || t.offset == 0) return true;
        const Span k = t.span(file_.base);
        if (!k.has(k.begin, 12)) return fail("the 'kern' table is too short");
        if (k.u16(k.begin + 2) < 1 || k.u16(k.begin + 8) != 1) return true; // the parser reads no pairs
        const std::size_t pairs = k.u16(k.begin + 10);
        // The pairs begin 18 bytes into the table, 6 bytes each: left glyph, right glyph and
        // adjustment.
        if (!k.has(k.begin + 18, 6 * pairs)) return fail("the 'kern' pairs run past the table");
        // The parser shifts the left glyph 16 bits up in a signed int.
        if (glyphCount_ > 0x8000) return fail("'kern' pairs in a font of more than 32768 glyphs");
        for (std::size_t i = 0; i < pairs; ++i)
            if (k.u16(k.begin + 18 + 6 * i) >= 0x8000) return fail("a 'kern' pair of a glyph past 32767");
        return true;
    }

    // The pair adjustments (lookup type 2) the parser reads for kerning.
    bool gpos() {
        const Table t = find("GPOS");
        if (!t.present || t.offset == 0) return true;
        const Span g = t.span(file_.base);
        if (!g.has(g.begin, 10)) return fail("the 'GPOS' table is too short");
        if (g.u16(g.begin) != 1 || g.u16(g.begin + 2) != 0) return true; // the parser reads no other version
        const std::size_t list = g.begin + g.u16(g.begin + 8);
        if (!g.has(list, 2) || !g.has(list + 2, 2 * std::size_t{g.u16(list)}))
            return fail("the GPOS lookups run past the table");
        for (std::size_t i = 0, n = g.u16(list); i < n; ++i) {
            const std::size_t lookup = list + g.u16(list + 2 + 2 * i);
            if (!g.has(lookup, 6)) return fail("a GPOS lookup runs past the table");
            if (g.u16(lookup) != 2) continue;
            const std::size_t subtables = g.u16(lookup + 4);
            if (!g.has(lookup + 6, 2 * subtables)) return fail("a GPOS lookup runs past the table");
            for (std::size_t k = 0; k < subtables; ++k)
                if (!pairs(g, lookup + g.u16(lookup + 6 + 2 * k))) return false;
        }
        return true;
    }

    // Largest index a coverage table gives a glyph; -1 for none.
    bool coverage(const Span& g, std::size_t at, long long& maxIndex) {
        maxIndex = -1;
        if (!g.has(at, 4)) return fail("a GPOS coverage table runs past the table");
        const std::uint16_t format = g.u16(at), count = g.u16(at + 2);
        if (format == 1) {
            if (!g.has(at + 4, 2 * std::size_t{count})) return fail("a GPOS coverage table runs past the table");
            maxIndex = static_cast<long long>(count) - 1;
        } else if (format == 2) {
            if (!g.has(at + 4, 6 * std::size_t{count})) return fail("a GPOS coverage table runs past the table");
            for (std::size_t r = 0; r < count; ++r) {
                const std::size_t rec = at + 4 + 6 * r;
                const long long start = g.u16(rec), end = g.u16(rec + 2);
                // A range numbers its glyphs upwards from its third value: glyphs 40 to 49
                // starting at index 20 reach 29. A range with end before start covers no glyph and
                // is left out.
                if (end >= start) maxIndex = std::max(maxIndex, g.u16(rec + 4) + end - start);
            }
        }
        return true;
    }

    // Format 1 lists a class for each glyph in a run, format 2 gives 6-byte ranges. Other formats
    // pass once the format field itself fits.
    bool classes(const Span& g, std::size_t at) {
        if (!g.has(at, 2)) return fail("a GPOS class table runs past the table");
        const std::uint16_t format = g.u16(at);
        if (format == 1 && (!g.has(at, 6) || !g.has(at + 6, 2 * std::size_t{g.u16(at + 4)})))
            return fail("a GPOS class table runs past the table");
        if (format == 2 && (!g.has(at, 4) || !g.has(at + 4, 6 * std::size_t{g.u16(at + 2)})))
            return fail("a GPOS class table runs past the table");
        return true;
    }

    // The coverage table comes first because its largest index, not the subtable's own count,
    // decides how many pair set offsets format 1 must hold.
    bool pairs(const Span& g, std::size_t table) {
        if (!g.has(table, 8)) return fail("a GPOS pair table runs past the table");
        long long maxIndex = -1;
        if (!coverage(g, table + g.u16(table + 2), maxIndex)) return false;
        const std::uint16_t format = g.u16(table), value1 = g.u16(table + 4), value2 = g.u16(table + 6);
        if (maxIndex < 0 || value1 != 4 || value2 != 0) return true; // the parser reads no further
        if (format == 1) {
            // The parser reads the pair set's offset for any index the coverage gives, and the
            // count there, before it compares the index with the number of sets.
            if (!g.has(table, 10)) return fail("a GPOS pair table runs past the table");
            const std::size_t sets = g.u16(table + 8);
            // A largest index of 9 calls for 10 offsets, so 20 bytes from byte 10 of the subtable.
            if (!g.has(table + 10, 2 * static_cast<std::size_t>(maxIndex + 1)))
                return fail("GPOS pair sets run past the table");
            for (std::size_t i = 0; i <= static_cast<std::size_t>(maxIndex); ++i) {
                const std::size_t set = table + g.u16(table + 10 + 2 * i);
                // Each pair takes 4 bytes, the second glyph and one value, which holds because
                // other value formats have returned above.
                if (!g.has(set, 2) || (i < sets && !g.has(set + 2, 4 * std::size_t{g.u16(set)})))
                    return fail("a GPOS pair set runs past the table");
            }
        } else if (format == 2) {
            if (!g.has(table, 16)) return fail("a GPOS pair table runs past the table");
            if (!classes(g, table + g.u16(table + 8)) || !classes(g, table + g.u16(table + 10))) return false;
            const std::size_t c1 = g.u16(table + 12), c2 = g.u16(table + 14);
            // One 2-byte value for each combination of classes: 3 by 4 classes take 24 bytes.
            if (!g.has(table + 16, 2 * c1 * c2)) return fail("GPOS class pairs run past the table");
        }
        return true;
    }
};

} // namespace

// The bytes are read in place and needed only during the call. A file of exactly kMaxFontFileBytes
// is still accepted.
std::string checkTrueType(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0) return "an empty file";
    if (size > kMaxFontFileBytes)
        return "font file of " + std::to_string(size) + " bytes is too large (at most " +
               std::to_string(kMaxFontFileBytes) + ")";
    return Checker(data, size).run();
}

} // namespace ld
