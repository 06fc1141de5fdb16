#include "app/options.h"

#include <climits>
#include <vector>

#include "engine/core/numbers.h"

namespace ld {

std::string usage() {
    return "usage: little-depot [options]\n"
           "  --headless            run without a window (tests, benchmarks)\n"
           "  --frames N            headless: run N frames of 1/60 s, then exit\n"
           "  --seed N              random seed\n"
           "  --data-dir DIR        folder of the progress store (\"memory\": keep nothing)\n"
           "  --scene NAME          open this scene instead of the boot scene\n"
           "  --assets DIR          assets folder to load\n"
           "  --check-assets        check every file of the assets folder and exit\n"
           "  --write-asset-manifest  check the files of the assets folder and write its manifest\n"
           "                        (the build does this; see docs/scene-format.md)\n"
           "  --scenario FILE       play a scenario file and report\n"
           "  --scenario-help       list the commands of scenario files and exit\n"
           "  --screenshot FILE     draw one frame of the scene to a PNG and exit\n"
           "  --adverts PROVIDER    advert provider: house (default in a window), never (default\n"
           "                        headless), instant\n"
           "  --advert-delay S      seconds the house adverts take to load (default 1)\n"
           "  --fullscreen          start full screen (F11 toggles)\n"
           "  --size WxH            window size (default 1280x720)\n";
}

std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options o;
    std::vector<std::string> a(argv + 1, argv + argc);
    auto value = [&](std::size_t& i, const std::string& flag) -> std::optional<std::string> {
        if (i + 1 >= a.size()) {
            error = flag + " needs a value\n" + usage();
            return std::nullopt;
        }
        return a[++i];
    };
    // A whole number from min to max, written in digits (an optional leading '-').
    auto integer = [&](const std::string& s, long long& out, const std::string& flag, long long min, long long max) {
        const bool digits =
            !s.empty() && s.find_first_not_of("0123456789", s[0] == '-' ? 1 : 0) == std::string::npos && s != "-";
        if (!digits) {
            error = flag + ": '" + s + "' is not a whole number";
            return false;
        }
        try {
            std::size_t u = 0;
            out = std::stoll(s, &u);
            if (u == s.size() && out >= min && out <= max) return true;
        } catch (...) {
        }
        error = flag + ": expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                ", got '" + s + "'";
        return false;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string& f = a[i];
        long long n = 0;
        if (f == "--headless")
            o.headless = true;
        else if (f == "--check-assets")
            o.checkAssets = true;
        else if (f == "--write-asset-manifest")
            o.writeManifest = true;
        else if (f == "--fullscreen")
            o.fullscreen = true;
        else if (f == "--scenario-help")
            o.scenarioHelp = true;
        else if (f == "--help" || f == "-h") {
            error = usage();
            return std::nullopt;
        } else if (f == "--frames" || f == "--seed") {
            auto v = value(i, f);
            if (!v || !integer(*v, n, f, 0, f == "--seed" ? 4294967295LL : LONG_MAX)) return std::nullopt;
            if (f == "--frames")
                o.frames = static_cast<long>(n);
            else
                o.seed = static_cast<std::uint32_t>(n);
        } else if (f == "--data-dir" || f == "--scene" || f == "--assets" || f == "--scenario" || f == "--screenshot" ||
                   f == "--size" || f == "--adverts" || f == "--advert-delay") {
            auto v = value(i, f);
            if (!v) return std::nullopt;
            if (f == "--data-dir")
                o.dataDir = *v;
            else if (f == "--scene")
                o.scene = *v;
            else if (f == "--assets")
                o.assets = *v;
            else if (f == "--scenario")
                o.scenario = *v;
            else if (f == "--screenshot")
                o.screenshot = *v;
            else if (f == "--adverts") {
                if (*v != "house" && *v != "never" && *v != "instant") {
                    error = "--adverts: expected house, never or instant, got '" + *v + "'";
                    return std::nullopt;
                }
                o.adverts = *v;
            } else if (f == "--advert-delay") {
                if (!num::parse(*v, o.advertDelay) || !(o.advertDelay >= 0) || o.advertDelay > 600) {
                    error = "--advert-delay: expected seconds from 0 to 600, got '" + *v + "'";
                    return std::nullopt;
                }
            } else {
                const auto x = v->find('x');
                long long w = 0, h = 0;
                if (x == std::string::npos || !integer(v->substr(0, x), w, f, 160, 7680) ||
                    !integer(v->substr(x + 1), h, f, 120, 4320)) {
                    error = "--size: expected WxH from 160x120 to 7680x4320, got '" + *v + "'";
                    return std::nullopt;
                }
                o.width = static_cast<int>(w);
                o.height = static_cast<int>(h);
            }
        } else {
            error = "unknown option '" + f + "'\n" + usage();
            return std::nullopt;
        }
    }
    return o;
}

} // namespace ld
