#include "engine/services/progress_store.h"

#include "app/host.h"
#include "app/scenario.h"
#include "tests/support/faulty_vfs.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/shell/level_advance.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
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
        if (const std::string name = e.path().filename().string();
            name.rfind("progress.db.broken-", 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos && name.find("-journal") == std::string::npos)
            found.push_back(e.path());
    return found;
}

int countLines(const std::string& text) {
    int n = 0;
    for (const auto& line : ld::log::history())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

// Runs body in a child process: its exit code, or minus the signal that ended it.
int inChild(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
        ld::log::setPrinting(false);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Copies the files of one folder into another, replacing what is there.
void copyFolder(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), to / e.path().filename());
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
    void SetUp() override {
        ld::log::clearHistory();
        ld::test::faultyVfs() = ld::test::FaultyVfs{};
    }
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
    const bool hadLog = fs::exists(tmp.path() / "progress.db-wal");
    ld::log::clearHistory();

    auto s = ld::openFileStore(dir());
    EXPECT_EQ(s->getInt("coins"), 0);
    s->setInt("coins", 5);

    auto broken = brokenFiles(tmp.path());
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(readAll(broken[0]), before);
    if (hadLog) {
        EXPECT_TRUE(fs::exists(broken[0].string() + "-wal")) << "the log stays with its store";
    }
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
        // A log left by another store: read while the store is examined, never copied into it.
        BrokenCase{"LogOfAnotherStore",
                   [](const fs::path& d) {
                       const fs::path other = d / "other.db";
                       sqlite3* h = nullptr;
                       ASSERT_EQ(sqlite3_open(other.string().c_str(), &h), SQLITE_OK);
                       ASSERT_EQ(sqlite3_exec(h,
                                              "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                              "CREATE TABLE progress (a INTEGER, b BLOB);"
                                              "INSERT INTO progress VALUES (1, zeroblob(9000));",
                                              nullptr, nullptr, nullptr),
                                 SQLITE_OK);
                       fs::copy_file(other.string() + "-wal", d / "log-of-other");
                       sqlite3_close(h);
                       ld::openFileStore(d.string())->setInt("coins", 70);
                       ASSERT_FALSE(fs::exists(d / "progress.db-wal"));
                       fs::rename(d / "log-of-other", d / "progress.db-wal");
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

// Another program holding the write lock: no save waits longer than a frame can spare, the game
// reads what it wrote, and the values land once the lock is free (on a later save, on a later
// frame, or when the store closes); until then a fresh read shows what is on disk.
class HeldLock {
public:
    explicit HeldLock(const fs::path& db) {
        EXPECT_EQ(sqlite3_open(db.string().c_str(), &h_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~HeldLock() { release(); }
    void release() {
        if (!h_) return;
        sqlite3_exec(h_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(h_);
        h_ = nullptr;
    }

private:
    sqlite3* h_ = nullptr;
};

TEST_F(ProgressStoreTest, BusyStoreHoldsValuesBackWithoutStallingAndSavesThemWhenFree) {
    ld::test::FaultyVfs& vfs = ld::test::faultyVfs();
    const ld::FileStoreOptions through{vfs.name};
    auto s = ld::openFileStore(dir(), through);
    s->setInt("coins", 1);

    enum class LandsBy { NextSave, Frames, Close };
    for (LandsBy way : {LandsBy::NextSave, LandsBy::Frames, LandsBy::Close}) {
        SCOPED_TRACE(static_cast<int>(way));
        HeldLock lock(dbFile());
        ld::log::clearHistory();
        for (int i = 2; i <= 4; ++i) {
            vfs.resetCounts();
            s->setInt("coins", i);
            EXPECT_LE(vfs.sleptMicros, 50'000) << "a save waited longer than a frame can spare";
            EXPECT_EQ(s->getInt("coins"), i);
            EXPECT_EQ(s->savedInt("coins"), 1) << "a value held back reads as saved";
        }
        s->setInts({{"stars", 3}, {"truck", 2}});
        EXPECT_FALSE(s->savePending());
        EXPECT_EQ(countLines("is held by another program"), 1) << "one line per spell of waiting";
        EXPECT_FALSE(ld::log::contains("could not save"));
        lock.release();

        if (way == LandsBy::NextSave) s->setInt("lives", 9);
        if (way == LandsBy::Frames) {
            ld::Engine engine;
            engine.setService<ld::ProgressStore>(std::shared_ptr<ld::ProgressStore>(s.get(), [](auto*) {}));
            ld::ProgressSaver::addTo(engine);
            for (unsigned f = 0; f < ld::ProgressSaver::kRetryFrames; ++f) engine.step(1.0f / 60);
        }
        if (way == LandsBy::Close) {
            s.reset();
            s = ld::openFileStore(dir(), through);
        }
        EXPECT_EQ(s->savedInt("coins"), 4);
        EXPECT_EQ(s->savedInt("stars"), 3);
        EXPECT_EQ(s->savedInt("truck"), 2);
        EXPECT_TRUE(s->savePending());
        s->setInt("coins", 1);
    }
    s.reset();
    EXPECT_EQ(ld::openFileStore(dir())->getInt("lives"), 9);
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

// Two game processes on one store: every write of both lands by the time each has closed it,
// none is refused as locked.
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
            s.reset(); // values the other process's lock held back land as the store closes
            int failed = 0;
            for (const auto& line : ld::log::history())
                if (line.find("could not save") != std::string::npos || line.find("not saved") != std::string::npos) {
                    std::fprintf(stderr, "%s\n", line.c_str());
                    ++failed;
                }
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
    out << "saved " << s->savedInt("level").value_or(-1) << "\n";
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
    int level = -1, now = -1, saved = -2, reopened = -1;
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
        else if (word == "saved")
            words >> saved;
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
        if (!c.progressSaved) {
            EXPECT_EQ(lines.size(), 1u);
        }
        for (const auto& line : lines) EXPECT_NE(line.find("the disk is full"), std::string::npos) << line;
    }
    EXPECT_EQ(level, c.levelRead);
    EXPECT_EQ(now, 9) << "a write holds for the session";
    EXPECT_EQ(reopened, c.levelReopened);
    EXPECT_EQ(saved, c.levelReopened) << "what a fresh read of the store shows is what the next start reads";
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

// A folder with 400 KB free: every save lands, and the store's files stay the size of its data
// while the game runs (a log that grew with each save filled such a disk after ~90 saves).
TEST_F(ProgressStoreTest, SavesGoOnOnANearlyFullDiskAndTheFilesStaySmall) {
    ld::test::FaultyVfs& vfs = ld::test::faultyVfs();
    vfs.folder = tmp.path();
    vfs.budget = 400 * 1024;
    auto s = ld::openFileStore(dir(), {vfs.name});
    long long largest = 0;
    for (int i = 1; i <= 500; ++i) {
        s->setInt("LevelTrainGame" + std::to_string(i % 5 + 1), i);
        largest = std::max(largest, vfs.folderBytes());
    }
    EXPECT_FALSE(ld::log::contains("could not save"));
    EXPECT_TRUE(s->savePending());
    // The file (a few pages), its log's shared index (32 KB) and a log of at most 9 pages.
    EXPECT_LE(largest, 96 * 1024);
    s.reset();
    vfs.budget = -1;
    auto again = ld::openFileStore(dir());
    for (int i = 496; i <= 500; ++i) EXPECT_EQ(again->getInt("LevelTrainGame" + std::to_string(i % 5 + 1)), i);
}

// A save that finds the disk full empties the store's own log and tries once more.
TEST_F(ProgressStoreTest, ASaveThatFindsTheDiskFullFreesTheLogAndTriesAgain) {
    ld::test::FaultyVfs& vfs = ld::test::faultyVfs();
    vfs.folder = tmp.path();
    auto s = ld::openFileStore(dir(), {vfs.name});
    s->setInt("coins", 0);
    {
        // A reader (another copy of the game, say) keeps the log from being emptied meanwhile.
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(dbFile().string().c_str(), &reader), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        ASSERT_EQ(sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT count(*) FROM progress", -1, &q, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        for (int i = 1; i <= 20; ++i) s->setInt("coins", i);
        sqlite3_finalize(q);
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
    }
    ASSERT_GT(fs::file_size(tmp.path() / "progress.db-wal"), 20u * 4096u);
    vfs.budget = vfs.folderBytes() + 1024; // the disk fills up: 1 KB left
    ld::log::clearHistory();
    s->setInt("coins", 21);
    EXPECT_FALSE(ld::log::contains("could not save")) << testing::PrintToString(ld::log::history());
    EXPECT_EQ(s->savedInt("coins"), 21);
    EXPECT_LT(vfs.folderBytes(), vfs.budget - 40 * 1024) << "the log was not emptied";
}

// Two copies of the game started at once on a new data folder, 20 times over: both save, no
// store is set aside, and no file of a half-made store is left behind.
TEST_F(ProgressStoreTest, TwoCopiesStartingAtOnceOnANewFolderBothSave) {
    int unsaved = 0;
    for (int round = 0; round < 20; ++round) {
        const fs::path data = tmp.path() / ("round" + std::to_string(round));
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> copies;
        for (int copy = 0; copy < 2; ++copy) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(go[1]);
                ld::log::setPrinting(false);
                ld::log::clearHistory();
                char b = 0;
                if (read(go[0], &b, 1) != 0) _exit(3); // both start when the parent closes the pipe
                auto s = ld::openFileStore(data.string());
                s->setInt("copy" + std::to_string(copy), round + 1);
                s.reset();
                const bool saved = !ld::log::contains("will not be saved") && !ld::log::contains("could not save") &&
                                   !ld::log::contains("not saved");
                _exit(saved ? 0 : 1);
            }
            copies.push_back(child);
        }
        close(go[0]);
        close(go[1]);
        for (pid_t child : copies) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) != 0) ++unsaved;
        }
        auto s = ld::openFileStore(data.string());
        EXPECT_EQ(s->getInt("copy0"), round + 1) << "round " << round;
        EXPECT_EQ(s->getInt("copy1"), round + 1) << "round " << round;
        EXPECT_TRUE(brokenFiles(data).empty()) << "round " << round;
        for (const auto& e : fs::directory_iterator(data))
            EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << e.path();
    }
    EXPECT_EQ(unsaved, 0) << "copies that could not save, of 40";
}

// The values reset progress puts back, over a store where each differs.
const std::vector<std::pair<std::string, int>> kResetValues = {
    {"LevelTrainGame1", 1}, {"LevelTrainGame2", 1}, {"LevelTrainGame3", 1}, {"LevelTrainGame4", 1},
    {"LevelTrainGame5", 1}, {"levelTruckGame1", 1}, {"levelTruckGame2", 1}, {"levelTruckGame3", 1},
    {"CoinGame3", 0},       {"CurrentTruck", 0}};

// A batch is one change: killed at any one of its writes, the store holds all of it or none.
TEST_F(ProgressStoreTest, ABatchKilledAtAnyWriteLeavesAllOrNothing) {
    const fs::path pristine = tmp.path() / "pristine", data = tmp.path() / "data";
    {
        auto s = ld::openFileStore(pristine.string());
        for (const auto& [key, first] : kResetValues) s->setInt(key, first + 7);
    }
    ld::test::FaultyVfs& vfs = ld::test::faultyVfs();
    copyFolder(pristine, data);
    auto dry = ld::openFileStore(data.string(), {vfs.name});
    vfs.resetCounts();
    dry->setInts(kResetValues);
    const long long writes = vfs.writes;
    dry.reset();
    ASSERT_GT(writes, 2);

    for (long long n = 1; n <= writes; ++n) {
        SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
        copyFolder(pristine, data);
        const int end = inChild([&] {
            auto s = ld::openFileStore(data.string(), {vfs.name});
            vfs.resetCounts();
            vfs.killAtWrite = n;
            s->setInts(kResetValues);
            return 0;
        });
        EXPECT_EQ(end, -SIGKILL);
        auto s = ld::openFileStore(data.string());
        int reset = 0;
        for (const auto& [key, first] : kResetValues) reset += s->getInt(key) == first ? 1 : 0;
        EXPECT_TRUE(reset == 0 || reset == static_cast<int>(kResetValues.size())) << reset << " keys reset";
        EXPECT_TRUE(brokenFiles(data).empty());
    }
}

// kill -9 at every write of a run of level advances: each advance that returned is on disk, the
// one cut off reads its old or its new value, and the store opens as it is (nothing torn).
TEST_F(ProgressStoreTest, KilledAtAnyWriteOfLevelAdvancesNothingIsLostOrTorn) {
    constexpr int kAdvances = 6, kLastLevel = 4;
    std::vector<int> levels{0}; // the value after each advance: 1 2 3 4 1 2
    for (int a = 0; a < kAdvances; ++a) levels.push_back(levels.back() >= kLastLevel ? 1 : levels.back() + 1);
    ld::test::FaultyVfs& vfs = ld::test::faultyVfs();
    const fs::path data = tmp.path() / "data";
    auto advanceAll = [&](long long killAt, int reportTo) {
        auto s = ld::openFileStore(data.string(), {vfs.name});
        vfs.resetCounts();
        vfs.killAtWrite = killAt;
        for (int a = 0; a < kAdvances; ++a) {
            ld::game::advanceLevelKey(*s, "LevelTrainGame1", kLastLevel);
            const char b = 1;
            if (reportTo >= 0 && write(reportTo, &b, 1) != 1) return 2;
        }
        return 0;
    };
    ASSERT_EQ(advanceAll(-1, -1), 0);
    const long long writes = vfs.writes;
    ASSERT_GE(writes, kAdvances);

    for (long long n = 1; n <= writes; ++n) {
        SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
        fs::remove_all(data);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int end = inChild([&] {
            close(fds[0]);
            return advanceAll(n, fds[1]);
        });
        close(fds[1]);
        int returned = 0;
        for (char b = 0; read(fds[0], &b, 1) == 1;) ++returned;
        close(fds[0]);
        EXPECT_EQ(end, -SIGKILL);
        ASSERT_LE(returned, kAdvances); // all of them when the kill comes as the store closes
        auto s = ld::openFileStore(data.string());
        const int level = s->getInt("LevelTrainGame1");
        EXPECT_TRUE(level == levels[returned] || (returned < kAdvances && level == levels[returned + 1]))
            << "level " << level << " after " << returned << " advances returned";
        EXPECT_TRUE(brokenFiles(data).empty());
    }
}

// expect-pref reads the store afresh: a save held back (or failed) fails the scenario, and passes
// once the value is on disk.
TEST_F(ProgressStoreTest, ExpectPrefReadsWhatIsOnDisk) {
    ld::HostConfig config;
    config.assetsDir = std::string(LD_TEST_DATA_DIR) + "/shell";
    config.dataDir = dir();
    ld::ScenarioRunner r{config};
    ASSERT_TRUE(r.command("pref coins 5"));
    ASSERT_TRUE(r.command("expect-pref coins 5"));
    HeldLock lock(dbFile());
    ASSERT_TRUE(r.command("pref coins 6"));
    EXPECT_FALSE(r.command("expect-pref coins 6"));
    ASSERT_EQ(r.failures().size(), 1u);
    EXPECT_NE(r.failures()[0].find("expected coins = 6 saved, got 5 (6 not saved)"), std::string::npos)
        << r.failures()[0];
    lock.release();
    ASSERT_TRUE(r.command("start"));
    ASSERT_TRUE(r.command("frames 15"));
    EXPECT_TRUE(r.command("expect-pref coins 6")) << testing::PrintToString(r.failures());
}

/// Points the per-user data root (XDG_DATA_HOME) at a folder for one test.
class ScopedDataHome {
public:
    explicit ScopedDataHome(const std::string& dir) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    ~ScopedDataHome() {
        if (saved_)
            setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST_F(ProgressStoreTest, DefaultDataDirIsOneLittleDepotFolderUnderTheUsersDataFolder) {
    const ScopedDataHome home(dir());
    const std::string d = ld::defaultDataDir();
    EXPECT_EQ(fs::path(d), tmp.path() / "little-depot");
    EXPECT_TRUE(fs::is_directory(d));
    EXPECT_FALSE(fs::exists(tmp.path() / "LittleDepot")) << "no old folder is made";
}

// The folder of versions before 1.0 (LittleDepot/LittleDepot): its progress moves, side files
// and all, on the first start that finds it, and a store in the new folder is never replaced.
TEST_F(ProgressStoreTest, ProgressInTheOldDataFolderMovesToTheNewOneOnFirstStart) {
    const fs::path old = tmp.path() / "LittleDepot" / "LittleDepot";
    {
        auto store = ld::openFileStore(old.string());
        store->setInt("LevelTrainGame1", 4);
        store->setInt("coins", 17);
    }
    std::ofstream(old / "progress.db-journal") << "side";
    const ScopedDataHome home(dir());
    ld::log::clearHistory();
    const std::string d = ld::defaultDataDir();
    EXPECT_TRUE(ld::log::contains("progress moved from the old data folder"));
    EXPECT_FALSE(fs::exists(old / "progress.db"));
    EXPECT_FALSE(fs::exists(tmp.path() / "LittleDepot")) << "the emptied old folders are removed";
    EXPECT_TRUE(fs::exists(fs::path(d) / "progress.db-journal"));
    fs::remove(fs::path(d) / "progress.db-journal"); // made up: not for SQLite to read
    {
        auto store = ld::openFileStore(d);
        EXPECT_EQ(store->getInt("LevelTrainGame1"), 4);
        EXPECT_EQ(store->getInt("coins"), 17);
        store->setInt("coins", 20);
    }

    // An old folder that comes back (an old copy run again) is left alone: the new one is kept.
    {
        auto again = ld::openFileStore(old.string());
        again->setInt("coins", 99);
    }
    ld::log::clearHistory();
    EXPECT_EQ(ld::defaultDataDir(), d);
    EXPECT_TRUE(ld::log::contains("is left alone"));
    EXPECT_TRUE(fs::exists(old / "progress.db"));
    EXPECT_EQ(ld::openFileStore(d)->getInt("coins"), 20);
    EXPECT_EQ(ld::openFileStore(old.string())->getInt("coins"), 99);
}

} // namespace
