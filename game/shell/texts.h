// The words of the grown-ups' corner (the settings, the gate, the rest scene): one table of
// texts per language, picked from the languages the system prefers, English when none of them
// has a table. Scenes name a text by its key ("settings.title"); LocalText puts it on a Text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/ui/ui.h"

namespace ld::game {

/// One language's texts: its code ("en", "de") and key-text pairs.
struct TextTable {
    std::string_view language;
    std::vector<std::pair<std::string_view, std::string_view>> texts;
    /// The text under key, or nullptr.
    const std::string_view* find(std::string_view key) const;
};

/// Every table, English first (the fallback, and the one every other table has each key of).
const std::vector<TextTable>& textTables();

/// The table for the first preferred language that has one ("de_DE" and "de-AT" pick "de"),
/// else English.
const TextTable& tableFor(const std::vector<std::string>& preferred);
/// The table of this run (engine().state<PreferredLanguages>()).
const TextTable& texts(Engine& engine);

/// The text of key in this run's language (English where that table lacks it); a string that
/// is no key comes back as it is (a scene's own words).
std::string localText(Engine& engine, std::string_view key);

/// The number words of the gate's question: "seven" for 7.
std::string digitWord(Engine& engine, int digit);
/// The digit a number word names in this run's language (any case), or -1.
int digitOfWord(Engine& engine, std::string_view word);

/// Sets its object's Text to the text of key at creation.
class LocalText : public Behaviour {
public:
    std::string key;
    static void describe(ClassBuilder<LocalText>& b);
    void onCreate() override;
};

} // namespace ld::game
