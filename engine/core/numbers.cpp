#include "engine/core/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ld::num {

namespace {

// ---- a small unsigned big integer: just what exact decimal <-> binary needs -----------------

class Big {
public:
    explicit Big(std::uint64_t v = 0) {
        while (v) {
            w_.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }
    /// The integer that a run of decimal digits spells.
    static Big fromDigits(std::string_view digits) {
        Big b;
        std::size_t i = 0;
        while (i < digits.size()) {
            std::uint32_t chunk = 0, scale = 1;
            for (int k = 0; k < 9 && i < digits.size(); ++k, ++i) {
                chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i] - '0');
                scale *= 10;
            }
            b.mulAdd(scale, chunk);
        }
        return b;
    }
    void mulAdd(std::uint32_t m, std::uint32_t add = 0) {
        std::uint64_t carry = add;
        for (auto& x : w_) {
            const std::uint64_t t = static_cast<std::uint64_t>(x) * m + carry;
            x = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) w_.push_back(static_cast<std::uint32_t>(carry));
    }
    void mulPow5(int n) {
        static constexpr std::uint32_t pow5[] = {1,     5,      25,      125,     625,      3125,     15625,
                                                 78125, 390625, 1953125, 9765625, 48828125, 244140625};
        for (; n >= 13; n -= 13) mulAdd(1220703125u); // 5^13
        if (n > 0) mulAdd(pow5[n]);
    }
    void shiftLeft(int bits) {
        if (w_.empty() || bits <= 0) return;
        const int words = bits / 32, rest = bits % 32;
        if (rest) {
            std::uint32_t carry = 0;
            for (auto& x : w_) {
                const std::uint32_t next = x >> (32 - rest);
                x = x << rest | carry;
                carry = next;
            }
            if (carry) w_.push_back(carry);
        }
        w_.insert(w_.begin(), static_cast<std::size_t>(words), 0u);
    }
    /// Divides in place; the remainder.
    std::uint32_t divSmall(std::uint32_t d) {
        std::uint64_t rem = 0;
        for (std::size_t i = w_.size(); i-- > 0;) {
            const std::uint64_t cur = rem << 32 | w_[i];
            w_[i] = static_cast<std::uint32_t>(cur / d);
            rem = cur % d;
        }
        while (!w_.empty() && w_.back() == 0) w_.pop_back();
        return static_cast<std::uint32_t>(rem);
    }
    bool zero() const { return w_.empty(); }
    std::string decimal() const {
        Big b = *this;
        std::string s;
        while (!b.zero()) {
            std::uint32_t r = b.divSmall(1000000000u);
            for (int k = 0; k < 9; ++k, r /= 10) s.push_back(static_cast<char>('0' + r % 10));
        }
        while (s.size() > 1 && s.back() == '0') s.pop_back();
        return {s.rbegin(), s.rend()};
    }
    friend int compare(const Big& a, const Big& b) {
        if (a.w_.size() != b.w_.size()) return a.w_.size() < b.w_.size() ? -1 : 1;
        for (std::size_t i = a.w_.size(); i-- > 0;)
            if (a.w_[i] != b.w_[i]) return a.w_[i] < b.w_[i] ? -1 : 1;
        return 0;
    }

private:
    std::vector<std::uint32_t> w_; ///< little-endian 32-bit words, no leading zero word
};

// ---- decimal form ----------------------------------------------------------------------------

/// digits × 10^exp10; digits has no leading zero and is empty for zero.
struct Decimal {
    std::string digits;
    int exp10 = 0;
    bool negative = false;
};

constexpr std::size_t kMaxDigits = 800; // past every digit that can decide a double's rounding

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool readDecimal(std::string_view s, Decimal& d) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
    int seen = 0;
    bool droppedNonZero = false;
    long long exp = 0;
    auto take = [&](char c, bool fraction) {
        ++seen;
        if (fraction) --exp;
        if (d.digits.empty() && c == '0') return;
        if (d.digits.size() < kMaxDigits) {
            d.digits.push_back(c);
        } else {
            ++exp; // the digit is dropped; its place stays
            droppedNonZero = droppedNonZero || c != '0';
        }
    };
    while (i < s.size() && isDigit(s[i])) take(s[i++], false);
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) take(s[i++], true);
    }
    if (seen == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        if (i == s.size() || !isDigit(s[i])) return false;
        long long e = 0;
        for (; i < s.size() && isDigit(s[i]); ++i) e = std::min(e * 10 + (s[i] - '0'), 100000000LL);
        exp += negative ? -e : e;
    }
    if (i != s.size()) return false;
    if (droppedNonZero) { // a last digit 1 past the kept ones stands for the dropped tail
        d.digits.push_back('1');
        --exp;
    }
    exp = std::clamp(exp, -100000000LL, 100000000LL);
    d.exp10 = static_cast<int>(exp);
    return true;
}

// ---- decimal to binary -----------------------------------------------------------------------

template <typename F> struct Format;
template <> struct Format<double> {
    static constexpr int bits = 53, minExp = -1074, maxDecimal = 310, minDecimal = -330, exactDigits = 15,
                         exactPow = 22;
};
template <> struct Format<float> {
    static constexpr int bits = 24, minExp = -149, maxDecimal = 40, minDecimal = -50, exactDigits = 7, exactPow = 10;
};

/// digits × 10^exp10 against k × 2^e: -1, 0, 1.
int compareExact(const Big& digits, int exp10, std::uint64_t k, int e) {
    Big l = digits, r(k);
    int le = 0, re = e;
    if (exp10 >= 0) {
        l.mulPow5(exp10);
        le += exp10;
    } else {
        r.mulPow5(-exp10);
        re -= exp10;
    }
    const int low = std::min(le, re);
    l.shiftLeft(le - low);
    r.shiftLeft(re - low);
    return compare(l, r);
}

/// A positive finite value as m × 2^e, m below 2^bits, e at least the format's least.
template <typename F> void split(F v, std::uint64_t& m, int& e) {
    int ex = 0;
    const double fr = std::frexp(static_cast<double>(v), &ex);
    m = static_cast<std::uint64_t>(std::ldexp(fr, Format<F>::bits));
    e = ex - Format<F>::bits;
    if (e < Format<F>::minExp) {
        m >>= (Format<F>::minExp - e);
        e = Format<F>::minExp;
    }
}

template <typename F> F powerOfTen(int n) {
    F p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

/// The nearest F to the decimal (ties to even); false when it is past the largest F.
template <typename F> bool toBinary(const Decimal& d, F& out) {
    using T = Format<F>;
    const F sign = d.negative ? F(-1) : F(1);
    const int n = static_cast<int>(d.digits.size());
    if (n == 0 || n - 1 + d.exp10 < T::minDecimal) {
        out = sign * F(0);
        return true;
    }
    if (n - 1 + d.exp10 > T::maxDecimal) return false;
    std::uint64_t lead = 0;
    const int leadDigits = std::min(n, 19);
    for (int i = 0; i < leadDigits; ++i)
        lead = lead * 10 + static_cast<std::uint64_t>(d.digits[static_cast<std::size_t>(i)] - '0');
    // Both exact and one IEEE operation: the result is correctly rounded.
    if (n <= T::exactDigits && std::abs(d.exp10) <= T::exactPow) {
        const F m = static_cast<F>(lead), p = powerOfTen<F>(std::abs(d.exp10));
        out = sign * (d.exp10 < 0 ? m / p : m * p);
        return true;
    }
    // A near guess, then steps of one unit until the value lies within half a unit.
    const long double guess = static_cast<long double>(lead) * std::pow(10.0L, d.exp10 + (n - leadDigits));
    F c = static_cast<F>(guess);
    if (std::isinf(c)) c = std::numeric_limits<F>::max();
    if (!(c > 0)) c = std::numeric_limits<F>::denorm_min();
    const Big digits = Big::fromDigits(d.digits);
    for (int step = 0; step < 4096; ++step) {
        std::uint64_t m = 0;
        int e = 0;
        split(c, m, e);
        const int up = compareExact(digits, d.exp10, 2 * m + 1, e - 1);
        if (up > 0 || (up == 0 && (m & 1))) {
            if (c == std::numeric_limits<F>::max()) return false;
            c = std::nextafter(c, std::numeric_limits<F>::infinity());
            continue;
        }
        const bool binadeFloor = m == (std::uint64_t{1} << (T::bits - 1)) && e > T::minExp;
        const int down = binadeFloor ? compareExact(digits, d.exp10, 4 * m - 1, e - 2)
                                     : compareExact(digits, d.exp10, 2 * m - 1, e - 1);
        if (down < 0 || (down == 0 && (m & 1))) {
            c = std::nextafter(c, F(0));
            if (c == 0) break;
            continue;
        }
        break;
    }
    out = sign * c;
    return true;
}

template <typename F> bool parseAs(std::string_view text, F& out) {
    Decimal d;
    F v = 0;
    if (!readDecimal(text, d) || !toBinary(d, v)) return false;
    out = v;
    return true;
}

// ---- binary to decimal -----------------------------------------------------------------------

/// A positive value as digits d0.d1d2... × 10^sci, digits with no trailing zero.
struct Digits {
    std::string s;
    int sci = 0;
};

Digits exactDigits(double v) {
    int ex = 0;
    const double fr = std::frexp(v, &ex);
    std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(fr, 53));
    int e = ex - 53;
    while (!(m & 1)) {
        m >>= 1;
        ++e;
    }
    Big n(m);
    int exp10 = 0;
    if (e >= 0) {
        n.shiftLeft(e);
    } else {
        n.mulPow5(-e);
        exp10 = e;
    }
    std::string s = n.decimal();
    const int sci = static_cast<int>(s.size()) - 1 + exp10;
    while (s.back() == '0') s.pop_back();
    return {s, sci};
}

/// Rounds to `keep` significant digits, ties to even; keep may be 0 (the value may round up
/// to one unit of the next place) or less (zero).
Digits roundDigits(Digits d, int keep) {
    if (keep < 0) return {"", 0};
    if (keep == 0) {
        d.s.insert(d.s.begin(), '0');
        ++d.sci;
        keep = 1;
    }
    if (static_cast<int>(d.s.size()) <= keep) return d;
    const std::size_t k = static_cast<std::size_t>(keep);
    bool up = d.s[k] > '5';
    if (d.s[k] == '5') up = d.s.find_first_not_of('0', k + 1) != std::string::npos || ((d.s[k - 1] - '0') & 1);
    d.s.resize(k);
    if (up) {
        std::size_t i = k;
        while (i > 0 && d.s[i - 1] == '9') d.s[--i] = '0';
        if (i == 0) {
            d.s.insert(d.s.begin(), '1');
            ++d.sci;
        } else {
            ++d.s[i - 1];
        }
    }
    while (!d.s.empty() && d.s.back() == '0') d.s.pop_back();
    if (!d.s.empty() && d.s.front() == '0') { // the leading zero of keep == 0 stayed
        d.s.erase(d.s.begin());
        --d.sci;
    }
    return d;
}

char digitAt(const Digits& d, int place) { // the digit of 10^place
    const int i = d.sci - place;
    return i >= 0 && i < static_cast<int>(d.s.size()) ? d.s[static_cast<std::size_t>(i)] : '0';
}

std::string plainText(const Digits& d, int decimals) {
    std::string out;
    for (int q = std::max(d.sci, 0); q >= 0; --q) out.push_back(d.s.empty() ? '0' : digitAt(d, q));
    if (decimals > 0) out.push_back('.');
    for (int q = -1; q >= -decimals; --q) out.push_back(d.s.empty() ? '0' : digitAt(d, q));
    return out;
}

std::string exponentText(const Digits& d) {
    std::string out(1, d.s[0]);
    if (d.s.size() > 1) out += "." + d.s.substr(1);
    const int a = std::abs(d.sci);
    out += d.sci < 0 ? "e-" : "e+";
    if (a < 10) out.push_back('0');
    out += std::to_string(a);
    return out;
}

int decimalsOf(const Digits& d) { return std::max(0, static_cast<int>(d.s.size()) - 1 - d.sci); }

bool special(double v, std::string& out) {
    if (std::isnan(v))
        out = "nan";
    else if (std::isinf(v))
        out = v < 0 ? "-inf" : "inf";
    else if (v == 0)
        out = std::signbit(v) ? "-0" : "0";
    else
        return false;
    return true;
}

template <typename F> bool readsBack(const Digits& d, F v) {
    if (d.s.empty()) return false;
    Decimal dec{d.s, d.sci - static_cast<int>(d.s.size()) + 1, false};
    F back = 0;
    return toBinary(dec, back) && back == v;
}

/// One unit more in the last of `keep` digits (d already has at most keep digits).
Digits bumpLast(Digits d, int keep) {
    d.s.resize(static_cast<std::size_t>(keep), '0');
    d.s.push_back('9'); // anything past a half rounds the last kept digit up
    d.s.push_back('9');
    return roundDigits(d, keep);
}

template <typename F> std::string shortestOf(F value) {
    std::string out;
    if (special(static_cast<double>(value), out)) return out;
    const F a = std::abs(value);
    const Digits exact = exactDigits(static_cast<double>(a));
    Digits best = exact;
    for (int keep = 1; keep <= 17; ++keep) {
        const Digits nearest = roundDigits(exact, keep);
        if (readsBack(nearest, a)) {
            best = nearest;
            break;
        }
        // Near a power of two the closest short decimal can lie outside the narrower side
        // while the other side's neighbour reads back.
        Digits down = exact;
        down.s.resize(std::min(down.s.size(), static_cast<std::size_t>(keep)));
        while (!down.s.empty() && down.s.back() == '0') down.s.pop_back();
        const Digits up = bumpLast(down, keep);
        if (readsBack(down, a)) {
            best = down;
            break;
        }
        if (readsBack(up, a)) {
            best = up;
            break;
        }
    }
    const std::string plain = plainText(best, decimalsOf(best));
    const std::string sci = exponentText(best);
    // A whole number written out in full shows its exact digits, not the short ones padded
    // with zeros (as the standard library's shortest form does): same length, same value.
    const bool whole = decimalsOf(best) == 0;
    return (value < 0 ? "-" : "") + (sci.size() < plain.size() ? sci : whole ? plainText(exact, 0) : plain);
}

} // namespace

bool parse(std::string_view text, double& out) { return parseAs(text, out); }
bool parse(std::string_view text, float& out) { return parseAs(text, out); }

std::string shortest(double v) { return shortestOf(v); }
std::string shortest(float v) { return shortestOf(v); }

std::string fixed(double v, int decimals) {
    decimals = std::max(decimals, 0);
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    const std::string sign = std::signbit(v) ? "-" : "";
    if (v == 0) return sign + plainText({}, decimals);
    const Digits exact = exactDigits(std::abs(v));
    return sign + plainText(roundDigits(exact, exact.sci + 1 + decimals), decimals);
}

std::string general(double v, int significant) {
    std::string out;
    if (special(v, out)) return out;
    const int p = std::max(significant, 1);
    const Digits r = roundDigits(exactDigits(std::abs(v)), p);
    const std::string sign = v < 0 ? "-" : "";
    if (r.sci < p && r.sci >= -4) return sign + plainText(r, decimalsOf(r));
    return sign + exponentText(r);
}

} // namespace ld::num
