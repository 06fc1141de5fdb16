// The scenario runner: plays a text file of commands through real input events and checks
// expectations. One command per line; '#' starts a comment. The commands are rows of a table
// (engine/core/scenario_commands.h) that each module fills; the runner splits lines, finds
// rows, resolves selectors and keeps the pass/fail record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"
#include "engine/core/scenario_commands.h"

namespace ld {

class ScenarioRunner : public ScenarioDriver {
public:
    explicit ScenarioRunner(HostConfig config);
    /// A runner over a game that is already running (the page's probe asks it questions with
    /// the expect- commands and selectors); the game stays its owner's.
    explicit ScenarioRunner(GameHost& running);
    ~ScenarioRunner() override;

    /// Runs a scenario file; prints failures and the "N passed, N failed" line to out.
    /// Returns true when nothing failed.
    bool runFile(const std::string& file);
    /// Runs scenario text (file names the source in messages).
    bool runText(const std::string& text, const std::string& file = "scenario");
    /// Runs one command line; false when it failed (the message goes to failures()).
    bool command(const std::string& line);

    int passed() const { return passed_; }
    int failed() const { return failed_; }
    const std::vector<std::string>& failures() const { return failures_; }
    /// The running game (created before start, so "seed" and "pref" can come first).
    GameHost& host() { return *host_; }
    /// The commands this runner plays (tests may add their own rows).
    ScenarioCommands& commands() { return commands_; }
    /// Frames beyond this many in all are not run (the fuzzer's bound on slow inputs); -1: no bound.
    void setFrameBudget(long frames) { frameBudget_ = frames; }
    bool frameBudgetSpent() const { return frameBudget_ == 0; }

    // ScenarioDriver
    Engine& engine() override { return host_->engine(); }
    std::vector<Object*> select(const std::string& selector, std::string& error,
                                std::optional<Vec3>* offset = nullptr) override;
    std::optional<Vec2> screenPoint(Object& o, const Vec3& offset) override;
    bool pass() override;
    bool fail(const std::string& expected, const std::string& got) override;
    void frames(long n) override;

    /// Converts a world point to logical screen pixels (set by the renderer; null headless).
    static std::function<std::optional<Vec2>(const Engine&, const Vec3&)>& worldToScreen();
    /// Writes a screenshot of that many pixels (0, 0: the logical screen size); set by the
    /// windowed runtime. Returns an error text or "".
    static std::function<std::string(Engine&, const std::string&, int, int)>& screenshot();

    /// Adverts delivered when 'advert' or 'wait-advert' last ran.
    int& advertMark() { return advertMark_; }
    /// The log's length when the runner began ("expect-log" reads what came after).
    std::uint64_t logMark() const { return logMark_; }

private:
    HostConfig config_;
    std::unique_ptr<GameHost> owned_;
    GameHost* host_ = nullptr;
    ScenarioCommands commands_;
    int advertMark_ = 0;
    long frameBudget_ = -1;
    std::string file_;
    int line_ = 0;
    int passed_ = 0, failed_ = 0;
    std::vector<std::string> failures_;
    std::uint64_t logMark_ = 0; ///< log line number at the scenario's start
};

/// Every module's commands: the runner's own (core and game), the interface's and the sound's.
/// A new module adds its line here.
ScenarioCommands scenarioCommandTable();
/// The commands that need only core: frames, input, scenes, objects and fields, the log.
void addCoreScenarioCommands(ScenarioCommands& t);
/// `little-depot --scenario-help`: the table and the selector grammar.
std::string scenarioHelp();

/// Splits a command line into words; "double quoted" words keep their spaces.
std::vector<std::string> splitWords(const std::string& line);

} // namespace ld
