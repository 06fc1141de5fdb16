/*
 * Turns the words of the command line into an Options value or a reason to stop, and holds the
 * texts for --help and --version. parseOptions walks the words once from left to right and looks a
 * name up first among the flags, which set a bool, then among the valued options, whose setters
 * check the text and store it. A setter that refuses writes the message itself, and the walk ends
 * there. An option given twice keeps the later value. A new option needs a row in one of the two
 * tables and a line in usage().
 */
#include "app/options.h"

#include <climits>
#include <functional>
#include <vector>

#include "engine/core/numbers.h"

#ifndef LD_VERSION
#error "LD_VERSION is set by the build from the project's version"
#endif

namespace ld {

std::string versionLine() { return std::string("little-depot ") + LD_VERSION; }

// parseOptions appends this to the line that names a fault, so it ends with a newline and starts
// without a blank line. It is written by hand: a default or range changed in Options or in a
// setter has to be changed here too.
std::string usage() {
    return "usage: little-depot [options]\n"
           "  --headless            run without a window (tests, benchmarks)\n"
           "  --frames N            headless: run N frames of 1/60 s, then exit\n"
           "  --seed N              random seed\n"
           "  --data-dir DIR        folder of the progress store (\"memory\": keep nothing)\n"
           "  --scene NAME          open this scene instead of the boot scene\n"
           "  --assets DIR          assets folder to load\n"
           "  --check-assets        check every file of the assets folder and exit\n"
           "  --check-libraries     open SDL2 and OpenGL ES as a window would, say which, and exit\n"
           "  --write-asset-manifest  check the files of the assets folder and write its manifest\n"
           "                        (the build does this; see docs/scene-format.md)\n"
           "  --scenario FILE       play a scenario file and report\n"
           "  --scenario-help       list the commands of scenario files and exit\n"
           "  --screenshot FILE     draw one frame of the scene to a PNG and exit\n"
           "  --adverts PROVIDER    advert provider: house (default in a window), never (default\n"
           "                        headless), instant\n"
           "  --advert-delay S      seconds the house adverts take to load (default 1)\n"
           "  --fullscreen          start full screen (F11 toggles)\n"
           "  --size WxH            window size (default 1280x720)\n"
           "  --language CODE       the grown-ups' texts in this language (en, de; default: the system's)\n"
           "  --exit-after-first-frame  windowed: exit once the first frame is shown\n"
           "  --version             print the version and exit\n"
           "  --help                print this help and exit\n"
           "A value goes after a space or '=' (--seed 3, --seed=3); an empty value is refused.\n"
           "exit codes:\n"
           "  0  success\n"
           "  1  failure: asset faults, a failed scenario, a game that could not start, a library\n"
           "     that could not be opened\n"
           "  2  usage error: an unknown option or a value that is refused\n";
}

namespace {

// A whole number from min to max, written in digits (an optional leading '-').
bool integer(const std::string& s, long long& out, const std::string& flag, long long min, long long max,
             std::string& error) {
    // s[0] is read once the empty check has passed. A lone '-' needs its own test, because the
    // search from position 1 finds nothing wrong with it.
    const bool digits =
        !s.empty() && s.find_first_not_of("0123456789", s[0] == '-' ? 1 : 0) == std::string::npos && s != "-";
    if (!digits) {
        error = flag + ": '" + s + "' is not a whole number";
        return false;
    }
    // Digits alone can still be too large: 99999999999999999999 makes stoll throw, which ends in
    // the same range message as -5 does for --frames. out may hold the refused number, so callers
    // use it after true alone.
    try {
        std::size_t u = 0;
        out = std::stoll(s, &u);
        if (u == s.size() && out >= min && out <= max) return true;
    } catch (...) {
    }
    error = flag + ": expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", got '" +
            s + "'";
    return false;
}

bool adverts(const std::string& v, Options& o, std::string& error) {
    if (v != "house" && v != "never" && v != "instant") {
        error = "--adverts: expected house, never or instant, got '" + v + "'";
        return false;
    }
    o.adverts = v;
    return true;
}

bool advertDelay(const std::string& v, Options& o, std::string& error) {
    // Parses straight into o. A refused value may stay there, but parseOptions then returns
    // nullopt and o is gone. A NaN fails the comparisons and is refused.
    if (num::parse(v, o.advertDelay) && o.advertDelay >= 0 && o.advertDelay <= 600) return true;
    error = "--advert-delay: expected seconds from 0 to 600, got '" + v + "'";
    return false;
}

bool size(const std::string& v, Options& o, std::string& error) {
    // Splits at the first 'x': 1280x720 gives "1280" and "720". A second 'x' lands in the height
    // and fails its digits check.
    const auto x = v.find('x');
    long long w = 0, h = 0;
    if (x == std::string::npos || !integer(v.substr(0, x), w, "--size", 160, 7680, error) ||
        !integer(v.substr(x + 1), h, "--size", 120, 4320, error)) {
        // Replaces the message integer() wrote for one side with one that shows the whole value
        // and both ranges.
        error = "--size: expected WxH from 160x120 to 7680x4320, got '" + v + "'";
        return false;
    }
    o.width = static_cast<int>(w);
    o.height = static_cast<int>(h);
    // Tells a requested 1280x720 apart from the default of the same size.
    o.sizeGiven = true;
    return true;
}

using Setter = std::function<bool(const std::string&, Options&, std::string&)>;

// Makes a setter that stores the text unchecked. The pointer to member is captured by value, so
// the setter outlives this call. parseOptions refuses empty values beforehand, so "" in such a
// field still means that the option was not given.
Setter text(std::string Options::*field) {
    return [field](const std::string& v, Options& o, std::string&) {
        o.*field = v;
        return true;
    };
}

struct ValueOption {
    const char* name;
    Setter set;
};

// Built on the first call and kept for the rest of the process, so the pointers findValueOption
// returns stay valid.
const std::vector<ValueOption>& valueOptions() {
    static const std::vector<ValueOption> options = {
        {"--frames",
         [](const std::string& v, Options& o, std::string& e) {
             long long n = 0;
             // Starting at 0 keeps the default -1 out of reach of the command line. LONG_MAX keeps
             // the cast exact where long is narrower than long long.
             if (!integer(v, n, "--frames", 0, LONG_MAX, e)) return false;
             o.frames = static_cast<long>(n);
             return true;
         }},
        {"--seed",
         [](const std::string& v, Options& o, std::string& e) {
             long long n = 0;
             // The bound is the largest std::uint32_t, so the cast below loses nothing.
             if (!integer(v, n, "--seed", 0, 4294967295LL, e)) return false;
             o.seed = static_cast<std::uint32_t>(n);
             return true;
         }},
        {"--data-dir", text(&Options::dataDir)},
        {"--scene", text(&Options::scene)},
        {"--assets", text(&Options::assets)},
        {"--scenario", text(&Options::scenario)},
        {"--screenshot", text(&Options::screenshot)},
        {"--adverts", adverts},
        {"--advert-delay", advertDelay},
        {"--size", size},
        {"--language", text(&Options::language)},
    };
    return options;
}

struct FlagOption {
    const char* name;
    bool Options::*field;
};

constexpr FlagOption kFlags[] = {
    {"--headless", &Options::headless},
    {"--check-assets", &Options::checkAssets},
    {"--check-libraries", &Options::checkLibraries},
    {"--write-asset-manifest", &Options::writeManifest},
    {"--fullscreen", &Options::fullscreen},
    {"--scenario-help", &Options::scenarioHelp},
    {"--exit-after-first-frame", &Options::exitAfterFirstFrame},
};

const ValueOption* findValueOption(const std::string& name) {
    for (const auto& v : valueOptions())
        if (name == v.name) return &v;
    return nullptr;
}

const FlagOption* findFlag(const std::string& name) {
    for (const auto& f : kFlags)
        if (name == f.name) return &f;
    return nullptr;
}

} // namespace

// Expects argc of at least 1, as the words start at argv + 1. The first fault, --help or --version
// ends the walk: with --bad --help the result is a usage error, with --help --bad it is the help.
std::optional<Options> parseOptions(int argc, char** argv, ParseStop& stop, std::string& message) {
    Options o;
    // Set up front, so the returns for a fault below need to set message alone.
    stop = ParseStop::Usage;
    const std::vector<std::string> a(argv + 1, argv + argc);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string& word = a[i];
        // '=' splits words that begin with "--", so -h=1 stays whole and is unknown. Without a '='
        // eq is npos, and substr takes the whole word as the name.
        const auto eq = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        const std::string name = word.substr(0, eq);
        if (name == "--help" || name == "-h" || name == "--version") {
            stop = name == "--version" ? ParseStop::Version : ParseStop::Help;
            message = stop == ParseStop::Version ? versionLine() + "\n" : usage();
            // With a value attached, as in --version=1, the request turns back into a usage fault.
            if (eq == std::string::npos) return std::nullopt;
            stop = ParseStop::Usage;
            message = name + " takes no value\n" + usage();
            return std::nullopt;
        }
        if (const FlagOption* f = findFlag(name)) {
            if (eq != std::string::npos) {
                message = name + " takes no value\n" + usage();
                return std::nullopt;
            }
            o.*(f->field) = true;
            continue;
        }
        const ValueOption* v = findValueOption(name);
        if (!v) {
            message = "unknown option '" + word + "'\n" + usage();
            return std::nullopt;
        }
        std::string value;
        if (eq != std::string::npos) {
            value = word.substr(eq + 1);
        } else if (i + 1 < a.size()) {
            // The next word is taken whatever it looks like, so --seed -5 reaches the range check.
            // Moving i keeps the loop from reading the value as an option.
            value = a[++i];
        } else {
            message = name + " needs a value\n" + usage();
            return std::nullopt;
        }
        if (value.empty()) {
            message = name + ": the value is empty\n" + usage();
            return std::nullopt;
        }
        // The setter's message is passed on as it stands, without the usage text.
        if (!v->set(value, o, message)) return std::nullopt;
    }
    return o;
}

} // namespace ld
