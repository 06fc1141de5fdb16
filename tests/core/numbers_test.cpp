/*
 * Checks the conversions between numbers and text: which texts parse accepts, how it rounds, and
 * how fixed, general and shortest print. The first three tests go through tables of hand-picked
 * texts and values. The last, built only with libstdc++, takes random bit patterns, prints them,
 * compares the text with std::to_chars and parses it back to the same number. Float and double are
 * checked apart, because rounding to one by way of the other can give a different result.
 */
#include "engine/core/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace ld {
namespace {

TEST(Numbers, ParseReadsDecimalTextAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Digits are needed on at least one side of the point, so "3." and ".25" pass and "." does
    // not. The whole text must be the number, so a space at either end refuses it. Too small a
    // number is accepted as 0 (1e-400), while too large a one is refused (1e999).
    for (const Case c :
         {Case{"0", true, 0},      Case{"-0.5", true, -0.5}, Case{"+2", true, 2},       Case{"3.", true, 3},
          Case{".25", true, 0.25}, Case{"1e3", true, 1000},  Case{"1E-3", true, 0.001}, Case{"12.5e+1", true, 125},
          Case{"0.1", true, 0.1},  Case{"1e-400", true, 0},  Case{"1e999", false, 0},   Case{"", false, 0},
          Case{".", false, 0},     Case{"-", false, 0},      Case{"1e", false, 0},      Case{"1e+", false, 0},
          Case{" 1", false, 0},    Case{"1 ", false, 0},     Case{"1,5", false, 0},     Case{"inf", false, 0},
          Case{"nan", false, 0},   Case{"0x10", false, 0},   Case{"1.2.3", false, 0},   Case{"--1", false, 0}}) {
        // 42 is not the value of any row, so a write to v on a refused text shows up.
        double v = 42;
        EXPECT_EQ(num::parse(c.text, v), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_EQ(v, 42) << "a refused text leaves the number alone: " << c.text;
    }
    double v = 0;
    ASSERT_TRUE(num::parse("-0", v));
    // -0.0 equals 0.0 in a comparison; only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(v));
    float f = 0;
    ASSERT_TRUE(num::parse("3.4028235e38", f));
    EXPECT_EQ(f, std::numeric_limits<float>::max());
    // 3.5e38 is well within a double, so the limit applied must be that of the type asked for.
    EXPECT_FALSE(num::parse("3.5e38", f)) << "past the largest float";
}

// Hard cases: halfway points, subnormals, the ends of the range, very long digit runs.
TEST(Numbers, ParseRoundsToNearestTiesToEven) {
    struct Case {
        const char* text;
        double value;
    };
    // Named outside the loop because its row keeps only the c_str() pointer, which is valid as
    // long as this string lives.
    const std::string many = "0." + std::string(600, '3');
    // From 2^53 on, doubles lie 2 apart. 9007199254740993 is halfway between ...992 and ...994,
    // and the even significand is ...992; the tiny fraction in the third row breaks the tie
    // upwards, so digits far behind the point still count.
    for (const Case c :
         {Case{"9007199254740993", 9007199254740992.0}, // 2^53 + 1: tie, to even
          Case{"9007199254740995", 9007199254740996.0}, // 2^53 + 3: tie, to even
          Case{"9007199254740993.0000000001", 9007199254740994.0},
          Case{"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
          Case{"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
          Case{"2.4703282292062327e-324", 0.0}, Case{"1.7976931348623157e308", std::numeric_limits<double>::max()},
          Case{"2.2250738585072011e-308", 2.2250738585072009e-308},
          Case{"123456789012345678901234567890", 1.2345678901234568e29}, Case{many.c_str(), 1.0 / 3.0}}) {
        double v = 0;
        ASSERT_TRUE(num::parse(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    double v = 0;
    EXPECT_FALSE(num::parse("1.7976931348623159e308", v)) << "rounds to infinity";
    float f = 0;
    ASSERT_TRUE(num::parse("16777217", f));
    EXPECT_EQ(f, 16777216.0f) << "2^24 + 1 as a float: tie, to even";
    ASSERT_TRUE(num::parse("0.1", f));
    EXPECT_EQ(f, 0.1f) << "straight to float, not through double";
    // The text is 1 + 2^-24, the midpoint between two floats, plus 1e-29. A double cannot hold
    // that excess: going through one would leave an exact tie, which rounds down to 1.0f.
    ASSERT_TRUE(num::parse("1.00000005960464477539062500001", f));
    EXPECT_EQ(f, std::nextafter(1.0f, 2.0f)) << "just past the halfway point";
}

TEST(Numbers, PrintsLikeTheCLocalesPrintf) {
    struct Case {
        std::string got, want;
    };
    // fixed rounds the exact binary value, with ties to even: 0.125 and 0.375 are exact ties and
    // give 0.12 and 0.38. general keeps six significant digits and turns to an exponent below 1e-4
    // or from 1e6 on. shortest needs its own float overload: 0.1f widened to double would need
    // many more digits than "0.1".
    for (const Case& c : {Case{num::fixed(0.5, 2), "0.50"},
                          Case{num::fixed(-0.001, 2), "-0.00"},
                          Case{num::fixed(2.675, 2), "2.67"}, // 2.67499999... in binary
                          Case{num::fixed(0.125, 2), "0.12"},
                          Case{num::fixed(0.375, 2), "0.38"},
                          Case{num::fixed(9.999, 2), "10.00"},
                          Case{num::fixed(1e21, 0), "1000000000000000000000"},
                          Case{num::fixed(0.004, 2), "0.00"},
                          Case{num::fixed(0.006, 2), "0.01"},
                          Case{num::fixed(7, 0), "7"},
                          Case{num::general(0.1f), "0.1"},
                          Case{num::general(100000), "100000"},
                          Case{num::general(1000000), "1e+06"},
                          Case{num::general(0.0001), "0.0001"},
                          Case{num::general(0.00001234), "1.234e-05"},
                          Case{num::general(-2.5), "-2.5"},
                          Case{num::general(123456789), "1.23457e+08"},
                          Case{num::general(0), "0"},
                          Case{num::general(std::nan("")), "nan"},
                          Case{num::shortest(0.1), "0.1"},
                          Case{num::shortest(0.1f), "0.1"},
                          Case{num::shortest(1e20), "1e+20"},
                          Case{num::shortest(123.0), "123"},
                          Case{num::shortest(-1.5e-7), "-1.5e-07"},
                          Case{num::shortest(5e-324), "5e-324"},
                          Case{num::shortest(1.7976931348623157e308), "1.7976931348623157e+308"},
                          Case{num::shortest(-std::numeric_limits<double>::infinity()), "-inf"},
                          Case{num::shortest(3.4028235e38f), "3.4028235e+38"}}) {
        EXPECT_EQ(c.got, c.want);
    }
}

#if defined(__GLIBCXX__)
// Against the desktop library's own (correct) conversions, over random bit patterns of every
// magnitude: the same shortest digits, and each reads back to the same number.
TEST(Numbers, AgreeWithTheDesktopLibraryOverManyValues) {
    std::mt19937_64 gen(17);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = gen();
        double d = 0;
        // Copying raw bits spreads the values over all exponents, which an even draw from a range
        // would not do. Infinities and NaNs also turn up and are skipped, as a NaN never equals
        // itself.
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        // to_chars writes no terminating zero, so the end of the text comes from r.ptr.
        const std::string theirs(buf, r.ptr);
        ASSERT_EQ(num::shortest(d), theirs);
        double back = 0;
        ASSERT_TRUE(num::parse(theirs, back)) << theirs;
        ASSERT_EQ(back, d) << theirs;

        float f = 0;
        // Bits 7 to 38 of the same draw become the float's 32 bits.
        const auto fbits = static_cast<std::uint32_t>(bits >> 7);
        std::memcpy(&f, &fbits, sizeof f);
        if (!std::isfinite(f)) continue;
        const auto rf = std::to_chars(buf, buf + sizeof buf, f);
        const std::string ftext(buf, rf.ptr);
        ASSERT_EQ(num::shortest(f), ftext);
        float fback = 0;
        ASSERT_TRUE(num::parse(ftext, fback)) << ftext;
        ASSERT_EQ(fback, f) << ftext;

        // Short decimals as a designer writes them, read straight to float.
        const std::string typed =
            std::to_string(static_cast<int>(bits % 20000) - 10000) + "." + std::to_string(bits % 997);
        // typed has a whole part from -10000 to 9999 and one to three decimals: remainders of 9963
        // and 42 give "-37.42".
        float ours = 0, lib = 0;
        ASSERT_TRUE(num::parse(typed, ours));
        std::from_chars(typed.data(), typed.data() + typed.size(), lib);
        ASSERT_EQ(ours, lib) << typed;
    }
}
#endif

} // namespace
} // namespace ld
