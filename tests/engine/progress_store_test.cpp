#include "engine/services/progress_store.h"

#include "app/host.h"

#include "engine/core/log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "ld_progress_XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<fs::path> brokenFiles(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("progress.db.broken-", 0) == 0) found.push_back(e.path());
    return found;
}

// Runs SQL on a database file through a separate connection.
void execSql(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.string().c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(h);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

class ProgressStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ld::log::clearHistory(); }
    fs::path dbFile() const { return tmp.path() / "progress.db"; }
    std::string dir() const { return tmp.path().string(); }
    TempDir tmp;
};

// Values and keys that a store must keep exactly, including keys that would break SQL built
// by pasting strings together.
const std::vector<std::pair<std::string, int>> kSamples = {
    {"coins", 42},
    {"Coins", -7},
    {"COINS", 0},
    {"level.3.stars", 3},
    {"max", std::numeric_limits<int>::max()},
    {"min", std::numeric_limits<int>::min()},
    {"it's", 5},
    {"x'); DROP TABLE progress; --", 11},
    {"", 99},
    {"b\xC3\xA4r \xF0\x9F\x9A\x82", 12},
    {std::string("nul\0inside", 10), 13},
};

void writeSamples(ld::ProgressStore& s) {
    for (const auto& [k, v] : kSamples) s.setInt(k, v);
}

void expectSamples(ld::ProgressStore& s) {
    for (const auto& [k, v] : kSamples) EXPECT_EQ(s.getInt(k), v) << "key '" << k << "'";
    EXPECT_EQ(s.getInt("never written"), 0);
    EXPECT_EQ(s.getInt("coins "), 0);
    EXPECT_EQ(s.getInt("nul"), 0);
}

TEST(MemoryProgressStore, ReadsZeroUntilWrittenAndKeepsExactKeys) {
    auto s = ld::openMemoryStore();
    EXPECT_EQ(s->getInt("coins"), 0);
    writeSamples(*s);
    expectSamples(*s);
    s->setInt("coins", 1);
    s->setInt("coins", 2);
    EXPECT_EQ(s->getInt("coins"), 2);
    EXPECT_EQ(s->getInt("Coins"), -7);
}

TEST_F(ProgressStoreTest, FileStoreKeepsValuesAcrossReopen) {
    {
        auto s = ld::openFileStore(dir());
        EXPECT_EQ(s->getInt("coins"), 0);
        writeSamples(*s);
        s->setInt("level", 1);
        s->setInt("level", 4);
        expectSamples(*s);
    }
    ASSERT_TRUE(fs::exists(dbFile()));
    auto s = ld::openFileStore(dir());
    expectSamples(*s);
    EXPECT_EQ(s->getInt("level"), 4);
    EXPECT_TRUE(brokenFiles(tmp.path()).empty());
    EXPECT_FALSE(ld::log::contains("cannot"));
}

TEST_F(ProgressStoreTest, CreatesMissingDataFolder) {
    fs::path nested = tmp.path() / "a" / "b";
    ld::openFileStore(nested.string())->setInt("k", 8);
    ASSERT_TRUE(fs::exists(nested / "progress.db"));
    EXPECT_EQ(ld::openFileStore(nested.string())->getInt("k"), 8);
}

TEST_F(ProgressStoreTest, KeepsOtherTablesInAnExistingDatabase) {
    execSql(dbFile(), "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('hello');");
    ld::openFileStore(dir())->setInt("k", 3);
    EXPECT_TRUE(brokenFiles(tmp.path()).empty());
    EXPECT_EQ(ld::openFileStore(dir())->getInt("k"), 3);
}

// Each case leaves progress.db unreadable in its own way; the store must move it aside
// untouched, say so once, and carry on with a fresh file.
struct BrokenCase {
    const char* name;
    std::function<void(const fs::path& dir)> damage;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenStoreTest : public ProgressStoreTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenStoreTest, SetsFileAsideAndStartsFresh) {
    GetParam().damage(tmp.path());
    ASSERT_TRUE(fs::exists(dbFile()));
    const std::string before = readAll(dbFile());
    ld::log::clearHistory();

    auto s = ld::openFileStore(dir());
    EXPECT_EQ(s->getInt("coins"), 0);
    s->setInt("coins", 5);

    auto broken = brokenFiles(tmp.path());
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(readAll(broken[0]), before);
    int setAsideLines = 0;
    for (const auto& line : ld::log::history())
        if (line.find(dbFile().string()) != std::string::npos && line.find(broken[0].string()) != std::string::npos)
            ++setAsideLines;
    EXPECT_EQ(setAsideLines, 1);

    s.reset();
    auto again = ld::openFileStore(dir());
    EXPECT_EQ(again->getInt("coins"), 5);
    EXPECT_EQ(brokenFiles(tmp.path()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    ProgressStore, BrokenStoreTest,
    ::testing::Values(
        BrokenCase{"Garbage",
                   [](const fs::path& d) {
                       std::string junk;
                       for (int i = 0; i < 3000; ++i) junk.push_back(static_cast<char>((i * 37 + 11) & 0xff));
                       writeAll(d / "progress.db", junk);
                   }},
        BrokenCase{"TextFile", [](const fs::path& d) { writeAll(d / "progress.db", "coins=100\nlevel=3\n"); }},
        BrokenCase{"WrongColumns",
                   [](const fs::path& d) { execSql(d / "progress.db", "CREATE TABLE progress (a INTEGER, b BLOB);"); }},
        BrokenCase{"ProgressIsAView",
                   [](const fs::path& d) {
                       execSql(d / "progress.db", "CREATE TABLE t (x); CREATE VIEW progress AS SELECT x FROM t;");
                   }},
        BrokenCase{"DamagedPages",
                   [](const fs::path& d) {
                       execSql(d / "progress.db",
                               "CREATE TABLE progress (key TEXT PRIMARY KEY, value INTEGER);"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                               "INSERT INTO progress SELECT 'key number ' || i, i FROM n;");
                       std::string bytes = readAll(d / "progress.db");
                       ASSERT_GT(bytes.size(), 4u * 4096u);
                       for (std::size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0xA5);
                       writeAll(d / "progress.db", bytes);
                   }}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST_F(ProgressStoreTest, SkipsValuesThatAreNotIntegers) {
    execSql(dbFile(),
            "CREATE TABLE progress (key TEXT PRIMARY KEY, value INTEGER);"
            "INSERT INTO progress VALUES ('good', 4), ('text', 'abc'), ('huge', 9000000000), ('none', NULL);");
    auto s = ld::openFileStore(dir());
    EXPECT_EQ(s->getInt("good"), 4);
    EXPECT_EQ(s->getInt("text"), 0);
    EXPECT_EQ(s->getInt("huge"), 0);
    EXPECT_EQ(s->getInt("none"), 0);
    EXPECT_TRUE(brokenFiles(tmp.path()).empty());
    s->setInt("huge", 1);
    s.reset();
    EXPECT_EQ(ld::openFileStore(dir())->getInt("huge"), 1);
}

TEST_F(ProgressStoreTest, FailedWriteIsLoggedAndValueKeptForSession) {
    auto s = ld::openFileStore(dir());
    s->setInt("coins", 1);

    // Another connection holding the write lock makes our writes fail, as a full disk would.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbFile().string().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ld::log::clearHistory();
    s->setInt("coins", 2);
    EXPECT_EQ(s->getInt("coins"), 2);
    EXPECT_TRUE(ld::log::contains("could not save 'coins'")) << "no error logged";
    EXPECT_TRUE(ld::log::contains(dbFile().string()));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    s->setInt("stars", 3);
    s.reset();
    auto again = ld::openFileStore(dir());
    EXPECT_EQ(again->getInt("coins"), 1);
    EXPECT_EQ(again->getInt("stars"), 3);
}

TEST_F(ProgressStoreTest, UnusableFolderFallsBackToMemory) {
    fs::path blocker = tmp.path() / "file";
    writeAll(blocker, "x");
    auto s = ld::openFileStore((blocker / "sub").string());
    ASSERT_NE(s, nullptr);
    s->setInt("k", 2);
    EXPECT_EQ(s->getInt("k"), 2);
    EXPECT_TRUE(ld::log::contains("progress will not be saved"));
}

TEST_F(ProgressStoreTest, WriteSurvivesSigkillRightAfterSetInt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        ld::log::setPrinting(false);
        auto s = ld::openFileStore(dir());
        s->setInt("level", 7);
        s->setInt("coins", 1234);
        char b = 1;
        if (write(fds[1], &b, 1) != 1) _exit(2);
        for (;;) pause();
    }
    close(fds[1]);
    char b = 0;
    ASSERT_EQ(read(fds[0], &b, 1), 1);
    kill(child, SIGKILL);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto s = ld::openFileStore(dir());
    EXPECT_EQ(s->getInt("level"), 7);
    EXPECT_EQ(s->getInt("coins"), 1234);
    EXPECT_TRUE(brokenFiles(tmp.path()).empty());
}

// Two game processes on one store: every write of both lands, none is refused as locked.
TEST_F(ProgressStoreTest, TwoProcessesWritingAtOnceWaitForEachOther) {
    constexpr int kWriters = 2;
    constexpr int kWrites = 1000;
    ld::openFileStore(dir()); // created once, so neither child races to create the table
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            ld::log::setPrinting(false);
            auto s = ld::openFileStore(dir());
            char b = 0;
            if (read(go[0], &b, 1) != 0) _exit(3); // both start when the parent closes the pipe
            // As fast as the disk allows: far denser than a game's writes, so the two collide.
            for (int i = 0; i < kWrites; ++i) s->setInt("w" + std::to_string(w) + "." + std::to_string(i), i + 1);
            int failed = 0;
            for (const auto& line : ld::log::history())
                if (line.find("could not save") != std::string::npos) ++failed;
            _exit(failed > 100 ? 100 : failed);
        }
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes refused in one process";
    }
    auto s = ld::openFileStore(dir());
    int missing = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kWrites; ++i)
            if (s->getInt("w" + std::to_string(w) + "." + std::to_string(i)) != i + 1) ++missing;
    EXPECT_EQ(missing, 0);
}

// A data folder the store cannot write, or an empty store file: the game plays on, and one
// log line says what happened and what the game does now. The folder and the disk are real:
// each case runs in a child process with a mount namespace of its own, where the data folder
// is a bind mount made read-only or a small memory disk filled to the last byte.
enum class Damage { EmptyFile, ReadOnlyFolder, FullDisk };

struct UnwritableCase {
    const char* name;
    Damage damage;
    bool progressSaved;  // "level" = 5 was saved before the damage
    const char* message; // in the one line logged
    int levelRead;       // what the game reads at start
    int levelReopened;   // what a second start reads after the game wrote 9
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

constexpr int kNoNamespace = 77;

bool privateMounts() {
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In the child: damages the data folder, starts the store twice and writes what it saw.
int runUnwritableCase(const UnwritableCase& c, const fs::path& data, const fs::path& report) {
    ld::log::setPrinting(false);
    fs::create_directories(data);
    if (c.damage != Damage::EmptyFile && !privateMounts()) return kNoNamespace;
    if (c.damage == Damage::FullDisk && mount("tmpfs", data.c_str(), "tmpfs", 0, "size=64k") != 0) return 3;
    if (c.progressSaved) ld::openFileStore(data.string())->setInt("level", 5);
    switch (c.damage) {
    case Damage::EmptyFile:
        writeAll(data / "progress.db", "");
        break;
    case Damage::ReadOnlyFolder:
        if (mount(data.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return 4;
        break;
    case Damage::FullDisk: {
        std::ofstream fill(data / "fill", std::ios::binary);
        std::string block(4096, 'x');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
        }
        break;
    }
    }
    std::error_code ec;
    if (c.damage == Damage::FullDisk && fs::space(data, ec).available != 0) return 5;

    ld::log::clearHistory();
    auto s = ld::openFileStore(data.string());
    std::ofstream out(report);
    out << "level " << s->getInt("level") << "\n";
    s->setInt("level", 9);
    out << "now " << s->getInt("level") << "\n";
    s.reset();
    for (const auto& line : ld::log::history()) out << "log " << line << "\n";
    out << "reopened " << ld::openFileStore(data.string())->getInt("level") << "\n";
    const fs::path file = data / "progress.db";
    out << "file " << (fs::exists(file) ? static_cast<long long>(fs::file_size(file)) : -1LL) << "\n";
    return 0;
}

class UnwritableStoreTest : public ProgressStoreTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableStoreTest, SaysWhatHappenedAndPlaysOn) {
    const UnwritableCase& c = GetParam();
    // URI characters in the folder name: the store reads a file it cannot write through a URI.
    const fs::path data = tmp.path() / "data ?x=1#%41", report = tmp.path() / "report";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(runUnwritableCase(c, data, report));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no private mount namespace in this environment";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the case could not be set up";

    std::istringstream in(readAll(report));
    std::vector<std::string> lines;
    int level = -1, now = -1, reopened = -1;
    long long fileBytes = -1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "log")
            lines.push_back(line.substr(4));
        else if (word == "level")
            words >> level;
        else if (word == "now")
            words >> now;
        else if (word == "reopened")
            words >> reopened;
        else if (word == "file")
            words >> fileBytes;
    }
    int matching = 0;
    for (const auto& line : lines)
        if (line.find(c.message) != std::string::npos) ++matching;
    EXPECT_EQ(matching, 1) << "log:\n" << testing::PrintToString(lines);
    if (c.damage == Damage::FullDisk) {
        EXPECT_EQ(lines.size(), 1u);
        for (const auto& line : lines) EXPECT_NE(line.find("the disk is full"), std::string::npos) << line;
    }
    EXPECT_EQ(level, c.levelRead);
    EXPECT_EQ(now, 9) << "a write holds for the session";
    EXPECT_EQ(reopened, c.levelReopened);
    if (!c.progressSaved) {
        EXPECT_EQ(fileBytes, -1) << "a store file left behind that the next start would find empty";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ProgressStore, UnwritableStoreTest,
    ::testing::Values(
        UnwritableCase{"EmptyFile", Damage::EmptyFile, true,
                       "was empty (0 bytes), so there was no saved progress to read; starting fresh progress in it", 0,
                       9},
        UnwritableCase{"ReadOnlyFolder", Damage::ReadOnlyFolder, false,
                       "progress will not be saved: the data folder is read-only", 0, 0},
        UnwritableCase{"ReadOnlyFolderWithProgress", Damage::ReadOnlyFolder, true,
                       "progress will not be saved: the data folder is read-only (", 5, 5},
        UnwritableCase{"FullDisk", Damage::FullDisk, false, "progress will not be saved: the disk is full", 0, 0},
        // The store opens (it only reads); the write is what fails.
        UnwritableCase{"FullDiskWithProgress", Damage::FullDisk, true, "could not save 'level' = 9 to ", 5, 5}),
    [](const ::testing::TestParamInfo<UnwritableCase>& info) { return std::string(info.param.name); });

TEST_F(ProgressStoreTest, DefaultDataDirIsPerUserFolder) {
    // Point the per-user data root at the temp folder so the test leaves no trace behind.
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", dir().c_str(), 1);
    std::string d = ld::defaultDataDir();
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    EXPECT_EQ(fs::path(d), tmp.path() / "LittleDepot" / "LittleDepot");
    EXPECT_TRUE(fs::is_directory(d));
}

} // namespace
