// The scenario runner: plays a text file of commands through real input events and checks
// expectations. One command per line; '#' starts a comment.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"

namespace ld {

class ScenarioRunner {
public:
    explicit ScenarioRunner(HostConfig config);
    ~ScenarioRunner();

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

    /// Every object matching a selector, in scene order (inactive ones included).
    std::vector<Object*> select(const std::string& selector, std::string& error, std::optional<Vec3>* offset = nullptr);
    /// The screen point of an object: canvas pixels, or the main camera's view of a world object.
    std::optional<Vec2> screenPoint(Object& o, const Vec3& offset);

    /// Converts a world point to logical screen pixels (set by the renderer; null headless).
    static std::function<std::optional<Vec2>(const Engine&, const Vec3&)>& worldToScreen();
    /// Writes a screenshot of that many pixels (0, 0: the logical screen size); set by the
    /// windowed runtime. Returns an error text or "".
    static std::function<std::string(Engine&, const std::string&, int, int)>& screenshot();

private:
    bool fail(const std::string& expected, const std::string& got);
    bool pass();
    void frames(long n);
    void waitSeconds(double s);
    bool pointAt(const std::vector<std::string>& args, std::size_t& i, Vec2& out);

    HostConfig config_;
    std::unique_ptr<GameHost> host_;
    int advertMark_ = 0; ///< adverts delivered when 'advert' or 'wait-advert' last ran
    bool started_ = false;
    std::string file_;
    int line_ = 0;
    int passed_ = 0, failed_ = 0;
    std::vector<std::string> failures_;
    std::size_t logMark_ = 0;
};

/// Splits a command line into words; "double quoted" words keep their spaces.
std::vector<std::string> splitWords(const std::string& line);

} // namespace ld
