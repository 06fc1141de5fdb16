// Decimal text to floating point and back, our own, the same on every standard library and in
// every locale (a decimal point is always '.').
//
// Reading is correctly rounded (the nearest double or float, ties to even); printing works on
// the exact binary value, so every build prints the same digits for the same number.
#pragma once

#include <string>
#include <string_view>

namespace ld::num {

/// The whole text as a number: [+-]digits[.digits][(e|E)[+-]digits], either digit run may be
/// empty but not both. False for anything else and for a value too large to hold (no infinity,
/// no NaN, no spaces); a value too small to hold reads as zero.
bool parse(std::string_view text, double& out);
bool parse(std::string_view text, float& out);

/// The shortest text that reads back as the same number: plain digits or an exponent,
/// whichever is shorter ("0.25", "1e+20", "-3"). "inf", "-inf", "nan" for those.
std::string shortest(double v);
std::string shortest(float v);

/// Fixed notation with `decimals` digits after the point, rounded to nearest, ties to even
/// (printf's "%.*f").
std::string fixed(double v, int decimals);

/// At most `significant` significant digits, trailing zeros dropped, an exponent for very
/// large or small values (printf's "%.*g").
std::string general(double v, int significant = 6);

} // namespace ld::num
