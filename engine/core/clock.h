// The date and time of day as the game reads them: one engine module per run, reading the
// system's local time, or a time set by a test or scenario that then runs on with the frames.
// The play-time limit counts per day through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/module.h"

namespace ld {

class ScenarioCommands;

/// A local date and time of day (no time zone: what the wall clock shows).
struct LocalTime {
    int year = 2000, month = 1, day = 1; ///< month 1-12, day 1-31
    int hour = 0, minute = 0, second = 0;
    /// The date as one number, year * 10000 + month * 100 + day (20261225).
    int dayKey() const { return year * 10000 + month * 100 + day; }
    /// This time plus whole seconds (dates roll over months and years).
    LocalTime plusSeconds(long long seconds) const;
    /// "YYYY-MM-DD HH:MM:SS".
    std::string text() const;
    bool operator==(const LocalTime&) const = default;
};

/// Reads "YYYY-MM-DD HH:MM" (or "...:SS"): a real date of the years 1970-9999 and a time of day,
/// or nullopt.
std::optional<LocalTime> parseLocalTime(std::string_view text);

/// The engine's clock. Unset, it reads the system's local time; set (tests, scenarios), it
/// starts at the set time and runs on with the engine's frame time, paused or not.
class Clock : public EngineModule {
public:
    /// Adds the module to an engine and returns it.
    static Clock& addTo(Engine& e);
    /// The clock of an engine, or nullptr when none is installed.
    static Clock* of(const Engine& e);

    /// The local date and time now.
    LocalTime now() const;
    /// From now on the clock reads t, and runs on from there with the frames.
    void set(const LocalTime& t);
    /// Back to the system's local time.
    void useSystemTime() { set_.reset(); }
    bool isSet() const { return set_.has_value(); }

    std::string_view moduleName() const override { return "clock"; }
    void install(Engine& e) override { engine_ = &e; }

private:
    Engine* engine_ = nullptr;
    std::optional<LocalTime> set_;
    double setAtRealTime_ = 0; ///< the engine's frame seconds when set
};

/// The languages the system prefers, best first ("de_DE", "en-GB", "fr"), as the platform
/// layer reports them: plain data the game picks its texts by (engine().state<...>()).
struct PreferredLanguages {
    std::vector<std::string> tags;
};

/// The clock's scenario row: `clock YYYY-MM-DD HH:MM[:SS]` sets the date and time (may come
/// before 'start'); `clock system` goes back to the system's time.
void addClockScenarioCommands(ScenarioCommands& t);

} // namespace ld
