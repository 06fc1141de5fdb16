// The grown-ups' words: one table per language, picked from the system's preferred languages
// with English as the fallback; every key a scene or the code names is in every table.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "game/shell/texts.h"

namespace ld::game {
namespace {

TEST(GrownupTexts, TheFirstPreferredLanguageWithATableWinsAndEnglishIsTheFallback) {
    struct Case {
        std::vector<std::string> preferred;
        const char* picked;
    };
    for (const Case& c :
         {Case{{"de_DE"}, "de"}, Case{{"de-AT", "en"}, "de"}, Case{{"fr_FR", "DE"}, "de"}, Case{{"en_GB", "de"}, "en"},
          Case{{"fr", "it"}, "en"}, Case{{}, "en"}, Case{{""}, "en"}, Case{{"de.UTF-8"}, "de"}})
        EXPECT_EQ(tableFor(c.preferred).language, c.picked) << (c.preferred.empty() ? "(none)" : c.preferred[0]);
}

TEST(GrownupTexts, EveryTableHasEveryKeyAndEveryKeyTheScenesNameIsThere) {
    const TextTable& english = textTables().front();
    ASSERT_EQ(english.language, "en");
    for (const TextTable& t : textTables()) {
        EXPECT_EQ(t.texts.size(), english.texts.size()) << t.language;
        for (const auto& [key, text] : english.texts) {
            const std::string_view* own = t.find(key);
            ASSERT_TRUE(own) << t.language << " lacks " << key;
            EXPECT_FALSE(own->empty()) << t.language << " " << key;
        }
        // The number words are ten different words, so a question reads one way only.
        std::set<std::string_view> words;
        for (int d = 0; d <= 9; ++d) words.insert(*t.find("digit." + std::to_string(d)));
        EXPECT_EQ(words.size(), 10u) << t.language;
        EXPECT_NE(t.find("gate.question")->find("{2}"), std::string_view::npos) << t.language;
    }
    // The keys of the scenes: LocalText keys and the settings cards' state labels.
    std::set<std::string> named;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            if (j.value("type", "") == "LocalText") named.insert(j.at("key").get<std::string>());
            if (j.value("type", "") == "SettingToggle")
                for (const auto& l : j.at("labels")) named.insert(l.get<std::string>());
            for (const auto& [k, v] : j.items()) walk(v);
        } else if (j.is_array()) {
            for (const auto& v : j) walk(v);
        }
    };
    for (const char* f : {"scenes/Settings.json", "scenes/Rest.json", "templates/shell/GatePanel.json"}) {
        std::ifstream in(std::string(LD_ASSETS_DIR) + "/" + f);
        ASSERT_TRUE(in) << f;
        walk(nlohmann::json::parse(in));
    }
    EXPECT_GE(named.size(), 15u);
    for (const std::string& k : named) EXPECT_TRUE(english.find(k)) << k << " is no key of the texts";
}

} // namespace
} // namespace ld::game
