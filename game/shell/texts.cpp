/*
 * Looks up the words shown to grown-ups in tables built into the program, one per language. A
 * lookup first turns the engine's preferred language tags into a table, then searches it for the
 * key, then the first table, and at last hands back the key itself, so it always yields a string.
 * Number words take the same path in both directions, from digit to word and back. Nothing is
 * cached: the language is picked again on each lookup.
 */
#include "game/shell/texts.h"

#include <algorithm>
#include <cctype>

#include "engine/core/clock.h"

namespace ld::game {

namespace {

// Keys: "digit.N" the number words, "gate.question" with {0} {1} {2} for the three words.
const std::vector<TextTable> kTables = {
    {"en",
     {
         {"settings.title", "Settings"},
         {"settings.sound", "Sound effects"},
         {"settings.music", "Music"},
         {"settings.easy", "Easy placing"},
         {"settings.adverts", "Adverts"},
         {"settings.limit", "Play time"},
         {"settings.reset", "Reset progress"},
         {"settings.resetHint", "asks the question first"},
         {"settings.devMenu", "Developer menu"},
         {"settings.on", "On"},
         {"settings.off", "Off"},
         {"settings.noLimit", "No limit"},
         {"settings.15min", "15 min"},
         {"settings.30min", "30 min"},
         {"settings.60min", "60 min"},
         {"gate.title", "For grown-ups"},
         {"gate.question", "Tap {0}, {1}, {2}"},
         {"rest.line", "Play time is over for today. A grown-up can change it in the settings."},
         {"digit.0", "zero"},
         {"digit.1", "one"},
         {"digit.2", "two"},
         {"digit.3", "three"},
         {"digit.4", "four"},
         {"digit.5", "five"},
         {"digit.6", "six"},
         {"digit.7", "seven"},
         {"digit.8", "eight"},
         {"digit.9", "nine"},
     }},
    {"de",
     {
         {"settings.title", "Einstellungen"},
         {"settings.sound", "Geräusche"},
         {"settings.music", "Musik"},
         {"settings.easy", "Leichtes Einsetzen"},
         {"settings.adverts", "Werbung"},
         {"settings.limit", "Spielzeit"},
         {"settings.reset", "Fortschritt löschen"},
         {"settings.resetHint", "fragt zuerst nach"},
         {"settings.devMenu", "Entwicklermenü"},
         {"settings.on", "An"},
         {"settings.off", "Aus"},
         {"settings.noLimit", "Unbegrenzt"},
         {"settings.15min", "15 Min."},
         {"settings.30min", "30 Min."},
         {"settings.60min", "60 Min."},
         {"gate.title", "Für Erwachsene"},
         {"gate.question", "Tippe {0}, {1}, {2}"},
         {"rest.line", "Die Spielzeit für heute ist um. Erwachsene können sie in den Einstellungen ändern."},
         {"digit.0", "null"},
         {"digit.1", "eins"},
         {"digit.2", "zwei"},
         {"digit.3", "drei"},
         {"digit.4", "vier"},
         {"digit.5", "fünf"},
         {"digit.6", "sechs"},
         {"digit.7", "sieben"},
         {"digit.8", "acht"},
         {"digit.9", "neun"},
     }},
};

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // the bytes of a letter such as the ü in "fünf" can be where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// A linear search in which the first of two equal keys wins. The result points into the table
// itself, so it holds only as long as the table's texts are left unchanged.
const std::string_view* TextTable::find(std::string_view key) const {
    for (const auto& [k, v] : texts)
        if (k == key) return &v;
    return nullptr;
}

const std::vector<TextTable>& textTables() { return kTables; }

const TextTable& tableFor(const std::vector<std::string>& preferred) {
    // The order of preference decides, not the order of the tables: "fr", "de", "en" gives German,
    // as no table matches "fr".
    for (const std::string& tag : preferred) {
        // Cuts the tag at its first separator: "de_DE.UTF-8" becomes "de". A plain "EN" has none,
        // so substr keeps all of it and it becomes "en".
        const std::string code = lower(tag.substr(0, tag.find_first_of("_-.@")));
        for (const TextTable& t : kTables)
            if (t.language == code) return t;
    }
    return kTables.front();
}

const TextTable& texts(Engine& engine) { return tableFor(engine.state<PreferredLanguages>().tags); }

std::string localText(Engine& engine, std::string_view key) {
    if (const std::string_view* s = texts(engine).find(key)) return std::string(*s);
    if (const std::string_view* s = kTables.front().find(key)) return std::string(*s);
    return std::string(key);
}

// A number outside 0 to 9 has no key, so 12 comes back as "digit.12".
std::string digitWord(Engine& engine, int digit) { return localText(engine, "digit." + std::to_string(digit)); }

// Tries the ten words in turn, both sides in lower case. With German texts "Sieben" gives 7, while
// "seven" gives -1.
int digitOfWord(Engine& engine, std::string_view word) {
    const std::string w = lower(word);
    for (int d = 0; d <= 9; ++d)
        if (lower(digitWord(engine, d)) == w) return d;
    return -1;
}

void LocalText::describe(ClassBuilder<LocalText>& b) { b.name("LocalText").field("key", &LocalText::key); }

// The only lookup: a later change of key or of the preferred languages leaves the Text as it is.
void LocalText::onCreate() { object().requireComponent<Text>().text = localText(engine(), key); }

} // namespace ld::game
