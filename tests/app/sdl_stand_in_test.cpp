// The desktop's plain forms of what app/ asks SDL (app/sdl_stand_in.h) against SDL itself, in
// the same environments: a run that never opens SDL keeps the user's data folder, languages
// and log lines. Then the executable: headless it opens neither SDL nor GL ES, a window opens
// both, and a library that is missing or lacks a function ends the game with its message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/sdl_stand_in.h"
#include "engine/services/progress_store.h"
#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace ld {
namespace {

/// Sets (or, with nullptr, unsets) environment variables for one test and puts them back.
class ScopedEnv {
public:
    // Each name may appear once in the list. A second entry would save the value the first had
    // just set, and the destructor, which goes through the list in order, would leave that value
    // behind.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // The old value is copied because setenv may invalidate the pointer from getenv. The
            // optional keeps an unset variable apart from one set to "". The name stays a bare
            // pointer, so it must outlive this object, as a string literal does.
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            value ? setenv(name, value, 1) : unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    // A copy would put the old values back a second time, possibly over a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The process id keeps test processes running at once apart, and removing the folder first clears
// what an earlier run with the same id left. Within one process two tests need different names.
// The caller removes the folder at the end.
fs::path freshDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("ld-standin-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct FolderCase {
    const char* name;
    const char* xdg;  ///< XDG_DATA_HOME under the case's folder (@ is the folder); nullptr: unset
    const char* home; ///< HOME, the same way
};

// In CannotMake the parent, "@/file", is the regular file the test writes first, so no folder can
// be made below it and both sides have to fail.
const FolderCase kFolderCases[] = {
    {"XdgDataHome", "@/data", "@/home"},           {"XdgWithSlash", "@/data/", "@/home"},
    {"XdgNotYetMade", "@/not/yet/made", "@/home"}, {"HomeOnly", nullptr, "@/home"},
    {"HomeWithSlash", nullptr, "@/home/"},         {"Neither", nullptr, nullptr},
    {"CannotMake", "@/file/below", "@/home"},
};

class DataFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DataFolder, IsTheFolderSdlGives) {
    const FolderCase& c = GetParam();
    const fs::path dir = freshDir(c.name);
    std::ofstream(dir / "file") << "a file where a folder would go\n";
    // A value that is not null must contain "@", since replace throws when find returns npos. With
    // the folder /tmp/x, "@/data/" becomes "/tmp/x/data/"; the final slash is kept, as some cases
    // are about it.
    const auto at = [&dir](const char* v) -> std::optional<std::string> {
        if (!v) return std::nullopt;
        std::string s = v;
        s.replace(s.find('@'), 1, dir.string());
        return s;
    };
    const auto xdg = at(c.xdg), home = at(c.home);
    // One environment spans both calls below, so the plain form and SDL answer the same question.
    // The strings in xdg and home stay alive while their c_str pointers are read.
    const ScopedEnv env{{"XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr}, {"HOME", home ? home->c_str() : nullptr}};
    std::string why;
    const auto plain = plainPrefPath("little-depot", why);
    // SDL hands over a string that must go back through SDL_free, or null on failure with the
    // reason in SDL_GetError.
    char* sdl = SDL_GetPrefPath("", "little-depot");
    // This has to be an ASSERT: once both sides agree on success or failure, *plain can be read in
    // the branch where sdl is not null.
    ASSERT_EQ(plain.has_value(), sdl != nullptr) << why;
    if (sdl) {
        EXPECT_EQ(*plain, std::string(sdl));
        EXPECT_TRUE(fs::is_directory(*plain));
        SDL_free(sdl);
    } else {
        // On failure the reason must match as well, word for word.
        EXPECT_EQ(why, std::string(SDL_GetError()));
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Environments, DataFolder, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// SDL's list ends with an entry whose language is null, and the list itself may be null, which
// gives an empty vector here. The country is optional: de with DE becomes "de_DE", de alone stays
// "de". One SDL_free releases the whole list.
std::vector<std::string> sdlLocales() {
    std::vector<std::string> out;
    SDL_Locale* locales = SDL_GetPreferredLocales();
    for (const SDL_Locale* l = locales; l && l->language; ++l)
        out.push_back(l->country ? std::string(l->language) + "_" + l->country : std::string(l->language));
    SDL_free(locales);
    return out;
}

TEST(StandIn, LanguagesAreTheOnesSdlGives) {
    struct Case {
        const char *lang, *language, *preferred;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, nullptr},
        {"de_AT.UTF-8@euro", "fr_CH:en_GB:en", nullptr},
        {"C.UTF-8", "pt_BR", nullptr},
        {"C", nullptr, nullptr},
        {"", "", nullptr},
        {nullptr, nullptr, nullptr},
        {"en_US.UTF-8", nullptr, "fr_FR, de,it_IT"},
        {"POSIX", "sr_RS@latin:zh_Hant_TW", nullptr},
    };
    for (const Case& c : cases) {
        // SDL_PREFERRED_LOCALES is set or unset in every case, because a value left over from the
        // machine would take the place of LANG and LANGUAGE. The guard lives for one turn of the
        // loop, so no case sees the variables of the one before.
        const ScopedEnv env{{"LANG", c.lang}, {"LANGUAGE", c.language}, {"SDL_PREFERRED_LOCALES", c.preferred}};
        EXPECT_EQ(plainPreferredLocales(), sdlLocales())
            << "LANG=" << (c.lang ? c.lang : "(unset)") << " LANGUAGE=" << (c.language ? c.language : "(unset)");
    }
}

TEST(StandIn, LogLinesAreTheOnesSdlWrites) {
    const ScopedEnv env{{"SDL_LOGGING", nullptr}};
    const std::pair<log::Level, SDL_LogPriority> levels[] = {{log::Level::Debug, SDL_LOG_PRIORITY_DEBUG},
                                                             {log::Level::Info, SDL_LOG_PRIORITY_INFO},
                                                             {log::Level::Warn, SDL_LOG_PRIORITY_WARN},
                                                             {log::Level::Error, SDL_LOG_PRIORITY_ERROR}};
    for (const auto& [level, priority] : levels)
        for (const char* text : {"a line", "a line that ends\n", "100% of it"}) {
            ::testing::internal::CaptureStderr();
            // The text goes through "%s" so that the percent sign in "100% of it" is not taken for
            // a format.
            SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, priority, "%s", text);
            const std::string sdl = ::testing::internal::GetCapturedStderr();
            // A level that is not shown gives no value from plainLogLine and nothing on stderr
            // from SDL; value_or("") makes these two equal, so a dropped line is compared too.
            EXPECT_EQ(plainLogLine(level, text).value_or(""), sdl) << text;
        }
}

// SDL_LOGGING as SDL reads it: the category's own entry first, then "*", a bare priority for
// every category; the application's info without one.
TEST(StandIn, LoggingVariableSetsTheApplicationsPriority) {
    struct Case {
        const char* logging;
        bool debugShown, infoShown;
    };
    // In "*=error,app=debug" the application's own entry wins although it comes second.
    // "audio=debug" names another category and leaves the default: info shown, debug not.
    const Case cases[] = {
        {nullptr, false, true},
        {"app=debug", true, true},
        {"*=error", false, false},
        {"*=error,app=debug", true, true},
        {"debug", true, true},
        {"app=quiet", false, false},
        {"audio=debug", false, true},
        {"app=2", true, true},
        {"app=nonsense,*=warn", false, false},
        {"app=99999999999", false, false},
    };
    for (const Case& c : cases) {
        const ScopedEnv env{{"SDL_LOGGING", c.logging}};
        // The expected values are written out in the table; SDL is not asked here. Testing debug
        // and info together places the threshold: both shown means debug or lower, info alone
        // means info, neither means something higher.
        EXPECT_EQ(plainLogLine(log::Level::Debug, "x").has_value(), c.debugShown) << (c.logging ? c.logging : "unset");
        EXPECT_EQ(plainLogLine(log::Level::Info, "x").has_value(), c.infoShown) << (c.logging ? c.logging : "unset");
    }
}

#if LD_LIBRARIES_ON_DEMAND
/// The libraries a run of the game opened, from the dynamic loader's own report.
test::CommandRun runReportingLibraries(const std::string& env, const std::string& args) {
    // env stands first because it may be a whole "env -u NAME ..." command, which then takes
    // LD_DEBUG as one more assignment; when it is empty, the shell does. LD_DEBUG=files makes the
    // loader report the libraries it handles.
    return test::runCommand(env + " LD_DEBUG=files " + LD_GAME_EXE + " --assets " + LD_ASSETS_DIR + " " + args);
}
bool opened(const test::CommandRun& run, const char* library) {
    // The loader's report names a library as "file=NAME", so the prefix keeps the game's own
    // messages that mention the library from counting.
    return run.out.find(std::string("file=") + library) != std::string::npos;
}

TEST(OnDemandLibraries, HeadlessOpensNeitherAndAWindowOpensBoth) {
    const fs::path dir = freshDir("headless");
    // The user's own data folder, languages from the environment, log lines: all without SDL.
    const auto headless = runReportingLibraries("env -u XDG_DATA_HOME HOME=" + dir.string() + " LANG=de_DE.UTF-8",
                                                "--headless --frames 120");
    EXPECT_EQ(headless.code, 0) << headless.out;
    EXPECT_FALSE(opened(headless, "libSDL2-2.0.so.0")) << headless.out;
    EXPECT_FALSE(opened(headless, "libGLESv2.so.2")) << headless.out;
    // With XDG_DATA_HOME removed, the data folder comes from HOME, here the test's folder, plus
    // .local/share. The file shows that progress was saved there without SDL being opened.
    EXPECT_TRUE(fs::exists(dir / ".local/share/little-depot" / kProgressFileName));

    const auto windowed = runReportingLibraries("", "--data-dir memory --screenshot " + (dir / "shot.png").string());
    EXPECT_EQ(windowed.code, 0) << windowed.out;
    // Finding both names here also shows that the search works on this loader's report, which the
    // two checks for absence above depend on.
    EXPECT_TRUE(opened(windowed, "libSDL2-2.0.so.0")) << windowed.out;
    EXPECT_TRUE(opened(windowed, "libGLESv2.so.2")) << windowed.out;
    fs::remove_all(dir);
}

struct BrokenCase {
    const char* name;
    const char* file; ///< put in the folder searched first
    bool stub;        ///< the stub library (opens, lacks everything); else a file that is no library
    const char* args; ///< the game's command line
    const char* expected;
};

// The expected texts stop at "(" or at the start of a function name, because the loader's reason
// and the first function found lacking can differ between systems. The last case meets the broken
// SDL in an ordinary run, where the message starts with "screenshot:".
const BrokenCase kBrokenCases[] = {
    {"SdlNotALibrary", "libSDL2-2.0.so.0", false, "--check-libraries",
     "little-depot: cannot open the library libSDL2-2.0.so.0 ("},
    {"SdlLacksFunctions", "libSDL2-2.0.so.0", true, "--check-libraries",
     "little-depot: the library libSDL2-2.0.so.0 has no SDL_"},
    {"GlesLacksFunctions", "libGLESv2.so.2", true, "--check-libraries",
     "little-depot: the library libGLESv2.so.2 has no gl"},
    {"WindowWithoutSdl", "libSDL2-2.0.so.0", false, "--data-dir memory --screenshot @/shot.png",
     "screenshot: cannot open the library libSDL2-2.0.so.0 ("},
};

class BrokenLibrary : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenLibrary, EndsTheGameWithOneMessage) {
    const BrokenCase& c = GetParam();
    const fs::path dir = freshDir(c.name);
    if (c.stub)
        fs::copy_file(LD_STUB_LIBRARY, dir / c.file);
    else
        std::ofstream(dir / c.file) << "not a library\n";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // game starts.
    std::string args = c.args;
    if (const auto at = args.find('@'); at != std::string::npos) args.replace(at, 1, dir.string());
    // The loader searches LD_LIBRARY_PATH before the system's folders, so it meets the broken file
    // first. The folder holds just that one library; the other is still found in its usual place.
    const auto run = test::runCommand("LD_LIBRARY_PATH=" + dir.string() + " " + LD_GAME_EXE + " --assets " +
                                      LD_ASSETS_DIR + " " + args);
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Libraries, BrokenLibrary, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the broken cases: the same option with no broken folder in the search path
// has to succeed and name both libraries.
TEST(OnDemandLibraries, CheckNamesBoth) {
    const auto run = test::runCommand(std::string(LD_GAME_EXE) + " --check-libraries");
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("libraries ok: libSDL2-2.0.so.0, libGLESv2.so.2"), std::string::npos) << run.out;
}
#endif

} // namespace
} // namespace ld
