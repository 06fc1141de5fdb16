#include "app/sdl_stand_in.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace ld {

namespace {

const char* envOrNull(const char* name) { return std::getenv(name); }

/// SDL keeps the locale list in a buffer of 128 bytes.
constexpr std::size_t kLocaleBuffer = 127;

void addLocale(std::string& csv, std::string entry) {
    for (char cut : {'.', '@'})
        if (const auto at = entry.find(cut); at != std::string::npos) entry.resize(at);
    if (entry.empty() || entry == "C") return;
    if (!csv.empty()) csv += ',';
    csv += entry;
}

/// SDL's priorities: 1 verbose ... 6 critical; 7 (quiet) shows nothing.
constexpr const char* kPrefixes[] = {"", "VERBOSE", "DEBUG", "INFO", "WARN", "ERROR", "CRITICAL"};

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<int> parsePriority(std::string_view text) {
    constexpr std::string_view names[] = {"verbose", "debug", "info", "warn", "error", "critical", "quiet"};
    for (int i = 0; i < 7; ++i)
        if (sameText(text, names[i])) return i + 1;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    int value = 0; // any number past quiet shows nothing, as quiet does
    for (char digit : text) value = std::min(value * 10 + (digit - '0'), 7);
    return value;
}

/// The priority of the first "category=priority" entry of a list naming one of the categories;
/// the list is read up to an entry without '='.
std::optional<int> entryFor(std::string_view list, std::initializer_list<std::string_view> categories) {
    while (!list.empty()) {
        const auto eq = list.find('=');
        if (eq == std::string_view::npos) break;
        const auto comma = list.find(',', eq);
        const std::string_view category = list.substr(0, eq);
        const std::string_view value = list.substr(eq + 1, comma == std::string_view::npos ? comma : comma - eq - 1);
        for (std::string_view c : categories)
            if (sameText(category, c)) return parsePriority(value);
        if (comma == std::string_view::npos) break;
        list = list.substr(comma + 1);
    }
    return std::nullopt;
}

/// The application category's priority as SDL reads SDL_LOGGING: a bare priority for every
/// category, else the category's own entry ("app", "0"), else the entry for any ("*"); info
/// without one.
int appPriority() {
    const char* env = envOrNull("SDL_LOGGING");
    if (!env) return 3;
    const std::string_view list = env;
    if (list.find('=') == std::string_view::npos) return parsePriority(list).value_or(3);
    if (const auto p = entryFor(list, {"app", "0"})) return *p;
    return entryFor(list, {"*"}).value_or(3);
}

} // namespace

int sdlPriorityOf(log::Level level) {
    switch (level) {
    case log::Level::Debug:
        return 2;
    case log::Level::Info:
        return 3;
    case log::Level::Warn:
        return 4;
    case log::Level::Error:
        return 5;
    }
    return 3;
}

std::optional<std::string> plainPrefPath(const std::string& app, std::string& why) {
    std::string base;
    if (const char* data = envOrNull("XDG_DATA_HOME")) {
        base = data;
        if (base.empty() || base.back() != '/') base += '/';
    } else if (const char* home = envOrNull("HOME")) {
        base = home;
        base += base.empty() || base.back() != '/' ? "/.local/share/" : ".local/share/";
    } else {
        why = "neither XDG_DATA_HOME nor HOME environment is set";
        return std::nullopt;
    }
    const std::string path = base + app + "/";
    // Every folder on the way, as SDL makes them (the first character is never cut at).
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "Couldn't create directory '" + folder + "': '" + std::strerror(errno) + "'";
            return std::nullopt;
        }
    }
    return path;
}

std::vector<std::string> plainPreferredLocales() {
    std::string csv;
    if (const char* hint = envOrNull("SDL_PREFERRED_LOCALES")) {
        csv = std::string(hint).substr(0, kLocaleBuffer);
    } else {
        std::string all = envOrNull("LANG") ? envOrNull("LANG") : "";
        if (const char* more = envOrNull("LANGUAGE")) {
            if (!all.empty()) all += ':';
            all += more;
        }
        all.resize(std::min(all.size(), kLocaleBuffer));
        std::size_t from = 0;
        for (std::size_t colon; (colon = all.find(':', from)) != std::string::npos; from = colon + 1)
            addLocale(csv, all.substr(from, colon - from));
        addLocale(csv, all.substr(from));
        csv.resize(std::min(csv.size(), kLocaleBuffer));
    }
    // "language_COUNTRY" entries split at commas; a space ends the name it is in, the last '_'
    // starts the country.
    std::vector<std::string> out;
    std::string language, country;
    bool inCountry = false, ended = false;
    const auto flush = [&] {
        if (!language.empty()) out.push_back(inCountry ? language + "_" + country : language);
        language.clear();
        country.clear();
        inCountry = ended = false;
    };
    for (char ch : csv) {
        if (ch == ' ' && language.empty()) continue; // spaces before an entry
        if (ch == ',') {
            flush();
        } else if (ch == '_' && !language.empty()) {
            country.clear();
            inCountry = true;
            ended = false;
        } else if (ch == ' ') {
            ended = true;
        } else if (!ended) {
            (inCountry ? country : language) += ch;
        }
    }
    flush();
    return out;
}

std::optional<std::string> plainLogLine(log::Level level, const std::string& line) {
    const int priority = sdlPriorityOf(level);
    if (priority < appPriority()) return std::nullopt;
    std::string text = line;
    // SDL drops one final line end ("\n" or "\r\n").
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    return std::string(kPrefixes[priority]) + ": " + text + "\n";
}

} // namespace ld
