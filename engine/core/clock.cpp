/*
 * Keeps the game's date and time, either from the system or from a set starting point plus the
 * engine's real time since then. Arithmetic goes through a count of days from 1970, so month ends
 * and leap years need no special handling in plusSeconds(). The parser sends each date through the
 * same conversion and back to reject days that do not exist. The scenario command passes the
 * parsed time to set(), after which now() ignores the system until useSystemTime() is called.
 */
#include "engine/core/clock.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/core/engine.h"
#include "engine/core/scenario_commands.h"

namespace ld {

namespace {

// Days from 1970-01-01 to a civil date and back (the proleptic Gregorian calendar).
long long daysFromCivil(int y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down: year -1
    // lands in era -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153LL * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. 2000-03-01 gives era 5 and doe 0, so 730485 - 719468 =
    // 11017 days after 1970-01-01.
    return era * 146097 + doe - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Leap days are taken out before dividing, or the last day of a leap year would spill into the
    // next: doe 1460 gives 1459 / 365 = 3, not 4.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Takes exactly the given number of digits and moves pos only on success. The digits are checked
// first because from_chars would accept a minus sign or stop early.
bool readInt(std::string_view s, std::size_t& pos, std::size_t digits, int& out) {
    if (pos + digits > s.size()) return false;
    const char* b = s.data() + pos;
    for (std::size_t i = 0; i < digits; ++i)
        if (b[i] < '0' || b[i] > '9') return false;
    std::from_chars(b, b + digits, out);
    pos += digits;
    return true;
}

bool readChar(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

} // namespace

LocalTime LocalTime::plusSeconds(long long seconds) const {
    const long long base = daysFromCivil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second;
    const long long t = base + seconds;
    long long days = t / 86400, rest = t % 86400;
    // Times before 1970 leave a negative remainder: -1 second becomes 86399 seconds into the
    // previous day.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LocalTime out;
    civilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

std::string LocalTime::text() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

std::optional<LocalTime> parseLocalTime(std::string_view s) {
    LocalTime t;
    std::size_t p = 0;
    if (!readInt(s, p, 4, t.year) || !readChar(s, p, '-') || !readInt(s, p, 2, t.month) || !readChar(s, p, '-') ||
        !readInt(s, p, 2, t.day) || !readChar(s, p, ' ') || !readInt(s, p, 2, t.hour) || !readChar(s, p, ':') ||
        !readInt(s, p, 2, t.minute))
        return std::nullopt;
    // Seconds may be left out and then stay 0, but anything after the minutes must be a complete
    // ":SS".
    if (p < s.size() && (!readChar(s, p, ':') || !readInt(s, p, 2, t.second))) return std::nullopt;
    if (p != s.size() || t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 ||
        t.second > 59)
        return std::nullopt;
    // A day the month does not have (2026-02-30) comes back as another date.
    int y, m, d;
    civilFromDays(daysFromCivil(t.year, t.month, t.day), y, m, d);
    if (y != t.year || m != t.month || d != t.day) return std::nullopt;
    return t;
}

Clock& Clock::addTo(Engine& e) { return e.addModule<Clock>(); }

Clock* Clock::of(const Engine& e) { return e.findModule<Clock>(); }

void Clock::set(const LocalTime& t) {
    set_ = t;
    // With no engine installed no time is counted, and the clock stands still at t.
    setAtRealTime_ = engine_ ? engine_->time().realTime : 0;
}

LocalTime Clock::now() const {
    if (set_) {
        const double ran = engine_ ? engine_->time().realTime - setAtRealTime_ : 0;
        // Summed frame times can fall just short of a whole second; the small allowance makes
        // 59.9999999 count as 60.
        return set_->plusSeconds(static_cast<long long>(std::floor(ran + 1e-6)));
    }
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    // The two platforms take these arguments in opposite order.
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

void addClockScenarioCommands(ScenarioCommands& t) {
    t.add({"clock", "YYYY-MM-DD HH:MM[:SS] | system",
           "the date and time the game reads from now on (it runs on with the frames), or the system's", false,
           [](ScenarioDriver& d, const ScenarioArgs& a) {
               Clock* clock = Clock::of(d.engine());
               if (!clock) return d.fail("a clock", "none installed");
               if (a.size() == 2 && a[1] == "system") {
                   clock->useSystemTime();
                   return true;
               }
               if (!d.need(a, 2)) return false;
               // Date and time arrive as two arguments and are rejoined with the single space the
               // parser requires.
               const auto t = parseLocalTime(a[1] + " " + a[2]);
               if (!t) return d.fail("a date and time YYYY-MM-DD HH:MM[:SS]", "'" + a[1] + " " + a[2] + "'");
               clock->set(*t);
               return true;
           }});
}

} // namespace ld
