// The scenario runner's table of commands: a module's rows and selectors play without the
// runner knowing them, names are not taken twice, --scenario-help prints every row, and the one
// tolerance of number comparisons.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/scenario.h"
#include "engine/core/engine.h"
#include "tests/support/run_command.h"

namespace ld {
namespace {

HostConfig shellFixture() {
    HostConfig c;
    c.assetsDir = std::string(LD_TEST_DATA_DIR) + "/shell";
    return c;
}

TEST(ScenarioTable, AModulesRowsAndSelectorsPlayWithoutTheRunnerKnowingThem) {
    ScenarioRunner r{shellFixture()};
    // A command of a module: the number of roots of the open scene.
    r.commands().add(
        {"expect-roots", "N", "the open scene has N roots", true, [](ScenarioDriver& d, const ScenarioArgs& a) {
             double n;
             // need and number come first, so a missing or unreadable argument returns false
             // before a[1] is compared. The 999 used below lies inside 0 to 1000, so it gets past
             // this check and fails in the comparison instead.
             if (!d.need(a, 1) || !d.number(a[1], n, 0, 1000, true)) return false;
             const auto got = static_cast<double>(d.engine().roots().size());
             return got == n ? d.pass() : d.fail(a[1] + " roots", formatScenarioNumber(got));
         }});
    // A selector kind of a module: "root:N", the N-th root.
    r.commands().addSelector({"root:", "root:N", "the N-th root",
                              [](const std::string& sel, std::size_t& pos, const std::vector<Object*>& all,
                                 std::vector<Object*>& out, std::string& error) {
                                  // Reading stops at "@" or ".", which leaves the rest of the
                                  // selector to the runner: in "root:0@0" the word is "0" and "@0"
                                  // is still to be read from pos.
                                  const std::string n = readSelectorWord(sel, pos, "@.");
                                  std::size_t k = 0;
                                  // The && stops at objects with a parent, so k advances on roots
                                  // alone: the first root is 0 and the next is 1, however many
                                  // children lie between them in all. The index is compared as
                                  // text.
                                  for (Object* o : all)
                                      if (!o->transform().parent() && std::to_string(k++) == n) out.push_back(o);
                                  // Only an empty word is an error. An index with no root, such as
                                  // root:7, just leaves out empty, which is why "expect-exists
                                  // root:7 false" passes.
                                  if (n.empty()) error = "expected root:N";
                              }});
    // The shell fixture's first scene has one root.
    EXPECT_FALSE(r.runText("start\nexpect-roots 1\nexpect-roots 999\nexpect-exists root:0 true\n"
                           "expect-exists root:0@0 true\nexpect-exists root:7 false\nexpect-exists root: true\n"));
    EXPECT_EQ(r.passed(), 4);
    ASSERT_EQ(r.failures().size(), 2u);
    EXPECT_EQ(r.failures()[0], "scenario:3: expected 999 roots, got 1");
    EXPECT_EQ(r.failures()[1], "scenario:7: expected a valid selector, got selector 'root:': expected root:N");
}

TEST(ScenarioTable, ANameIsNotTakenTwice) {
    ScenarioCommands t = scenarioCommandTable();
    auto nothing = [](ScenarioDriver&, const ScenarioArgs&) { return true; };
    // The function is a valid one here, so the taken name is the only ground for the refusal; the
    // last add below turns this round, with a new name and a null function.
    EXPECT_THROW(t.add({"wait", "", "", true, nothing}), std::logic_error);
    EXPECT_THROW(t.addSelector({"button:", "", "", [](auto&, auto&, auto&, auto&, auto&) {}}), std::logic_error);
    EXPECT_THROW(t.add({"without-function", "", "", true, nullptr}), std::logic_error);
    EXPECT_NE(t.find("wait"), nullptr);
}

TEST(ScenarioTable, ScenarioHelpPrintsEveryRow) {
    const auto run = test::runCommand(std::string(LD_GAME_EXE) + " --scenario-help");
    EXPECT_EQ(run.code, 0) << run.out;
    const ScenarioCommands t = scenarioCommandTable();
    // Without a lower bound an empty table would pass, because the loops below would have nothing
    // to check.
    ASSERT_GT(t.commands().size(), 20u);
    for (const auto& c : t.commands()) {
        // The line break and two spaces tie the name to the start of a printed row, so a mention
        // inside another command's help text does not count.
        EXPECT_NE(run.out.find("\n  " + c.name + (c.args.empty() ? "" : " " + c.args)), std::string::npos) << c.name;
        EXPECT_NE(run.out.find(c.help), std::string::npos) << c.name;
    }
    for (const auto& s : t.selectors()) EXPECT_NE(run.out.find("  " + s.syntax), std::string::npos) << s.prefix;
}

TEST(ScenarioTable, NumbersCompareWithinOneTolerance) {
    struct Case {
        const char *got, *want;
        bool match;
    };
    // The pairs bracket the tolerance: a difference of 0.00009 matches and 0.0002 does not. Text
    // that is not wholly a number, such as "1x" or "", is not read as 1 or 0.
    const Case cases[] = {{"0.5", "0.50001", true}, {"0.5", "0.5002", false}, {"1", "1.0", true},
                          {"abc", "abc", true},     {"1x", "1", false},       {"", "0", false},
                          {"nan", "0", false},      {"-3", "-3.00009", true}};
    for (const auto& c : cases) EXPECT_EQ(textsMatch(c.got, c.want), c.match) << c.got << " vs " << c.want;
    EXPECT_TRUE(numbersNear(2.0, 2.0 + 0.9 * kScenarioTolerance));
    EXPECT_FALSE(numbersNear(2.0, 2.0 + 2 * kScenarioTolerance));
}

} // namespace
} // namespace ld
