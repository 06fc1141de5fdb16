// Level advance: the wrap rule of the level keys, and the advert asked for by every press.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "engine/core/registry.h"
#include "engine/services/adverts.h"
#include "engine/services/progress_store.h"
#include "game/assembly/next_level.h"

namespace ld::game {
namespace {

HostConfig fixture() {
    HostConfig c;
    c.assetsDir = std::string(LD_TEST_DATA_DIR) + "/game1";
    return c;
}

struct AdvanceCase {
    int stored, maxLevel, after;
};
const AdvanceCase kAdvanceCases[] = {{1, 6, 2},        {5, 6, 6},
                                     {6, 6, 1},        {7, 6, 1},
                                     {0, 6, 1},        {-3, 6, -2},
                                     {3, 0, 1}, // no level manager: every press lands on 1
                                     {INT_MAX, 24, 1}, {INT_MAX - 1, INT_MAX, INT_MAX}};

std::string describe(const AdvanceCase& c) {
    return std::to_string(c.stored) + " with last level " + std::to_string(c.maxLevel);
}

TEST(LevelAdvance, AddsOneAndWrapsToOnePastTheLastLevel) {
    ScenarioRunner r{fixture()};
    ProgressStore& prefs = r.host().prefs();
    for (const AdvanceCase& c : kAdvanceCases) {
        SCOPED_TRACE(describe(c));
        prefs.setInt("LevelTrainGame1", c.stored);
        EXPECT_EQ(advanceLevelKey(prefs, "LevelTrainGame1", c.maxLevel), c.after);
        EXPECT_EQ(prefs.getInt("LevelTrainGame1"), c.after);
    }
}

// A store that keeps every write, in order.
class RecordingStore final : public ProgressStore {
public:
    int getInt(const std::string& key) override { return values_->getInt(key); }
    void setInt(const std::string& key, int value) override {
        writes.push_back(key + "=" + std::to_string(value));
        values_->setInt(key, value);
    }
    std::vector<std::string> writes;

private:
    std::unique_ptr<ProgressStore> values_ = openMemoryStore();
};

// Each write is a commit of its own: a press that wrote the key twice could be cut off between
// the two and leave a level that has no picture.
TEST(LevelAdvance, APressIsOneWriteOfTheFinalValue) {
    for (const AdvanceCase& c : kAdvanceCases) {
        SCOPED_TRACE(describe(c));
        RecordingStore prefs;
        prefs.setInt("LevelTrainGame1", c.stored);
        prefs.writes.clear();
        advanceLevelKey(prefs, "LevelTrainGame1", c.maxLevel);
        EXPECT_EQ(prefs.writes, std::vector<std::string>{"LevelTrainGame1=" + std::to_string(c.after)});
    }
}

// Scenes name the classes, their fields and the button's method: one shared implementation
// must keep each game's names and field order.
TEST(LevelAdvance, EachGamesButtonKeepsItsNameFieldsAndMethod) {
    ScenarioRunner r{fixture()};
    struct Expected {
        const char* name;
        std::vector<std::string> fields;
    } expected[] = {{"NextLevelGame1", {"gameManagerGame1", "maxLevel"}},
                    {"NextLevelGame2", {"gameManagerGame2", "maxLevel"}}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const ClassInfo* info = Registry::get().find(e.name);
        ASSERT_NE(info, nullptr);
        std::vector<std::string> fields;
        for (const FieldInfo& f : info->fields) fields.push_back(f.name);
        EXPECT_EQ(fields, e.fields);
        ASSERT_NE(info->method("NextLevel"), nullptr);
        EXPECT_EQ(info->method("NextLevel")->arg, ArgKind::None);
    }
}

TEST(LevelAdvance, EveryPressAsksForANewAdvertAndTheSceneDoesNotWaitForIt) {
    ScenarioRunner r{fixture()};
    auto run = [&](const std::string& line) { ASSERT_TRUE(r.command(line)) << line << ": " << r.failures().back(); };
    run("advert never");
    run("pref LevelTrainGame1 1");
    run("start Level");
    AdService& ads = r.host().engine().service<AdService>();
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        run("frames 1");
        run("drag name:A name:Top");
        run("drag name:B name:Top");
        run("drag name:C name:Right");
        run("drag name:D name:Right");
        run("wait 0.6");
        const ObjectRef before(r.host().engine().findByName("GameManager"));
        run("tap Canvas/Panel/Next");
        run("frames 1");
        EXPECT_FALSE(before) << "the scene reopened";
        EXPECT_EQ(ads.pendingCount(), press) << "one more advert loading, none given up";
        run("expect-advert none");
        // Three templates: level 1 advances to 2, and 2 wraps to 1.
        run(press == 1 ? "expect-text Canvas/LevelText \"Level 2\"" : "expect-text Canvas/LevelText \"Level 1\"");
    }
}

} // namespace
} // namespace ld::game
