#include "engine/services/progress_store.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ld {
namespace {

constexpr const char* kFileName = kProgressFileName;
// How long opening the store waits for another process (a second copy of the game creating or
// changing the same store). Opening happens before the first frame; a stray lock gives up.
constexpr auto kOpenWait = std::chrono::milliseconds(5000);
// The log is copied into the file and emptied once it holds this many pages (about 4 KB each,
// one or two a save): the store's files stay within ~40 KB of its data, at one checkpoint (three
// syncs) every few saves rather than at each.
constexpr int kLogFrames = 8;

using Values = std::unordered_map<std::string, int>;
using SteadyClock = std::chrono::steady_clock;

// Waits for a lock held by another connection by retrying every millisecond until a deadline
// each operation sets. SQLite's own timeout backs off to 100 ms between tries, so a process
// that commits in quick succession would keep a waiter out for as long as it goes on writing.
// It sleeps through the connection's file interface, so a test's interface sees every wait.
struct BusyWait {
    sqlite3_vfs* vfs = nullptr;
    SteadyClock::time_point deadline;

    void allow(std::chrono::milliseconds wait) { deadline = SteadyClock::now() + wait; }
    static int retry(void* self, int) {
        auto& w = *static_cast<BusyWait*>(self);
        if (SteadyClock::now() >= w.deadline) return 0;
        w.vfs->xSleep(w.vfs, 1000);
        return 1;
    }
};

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

bool isBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

bool isFull(int rc, int sysErrno) { return (rc & 0xff) == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EDQUOT; }

class MemoryStore final : public ProgressStore {
public:
    MemoryStore() = default;
    // A store standing in for a file that cannot be written: saved holds what the file has.
    explicit MemoryStore(Values saved) : values_(saved), saved_(std::move(saved)) {}
    int getInt(const std::string& key) override { return find(values_, key); }
    void setInt(const std::string& key, int value) override { values_[key] = value; }
    std::optional<int> savedInt(const std::string& key) override { return saved_ ? find(*saved_, key) : getInt(key); }

private:
    static int find(const Values& values, const std::string& key) {
        auto it = values.find(key);
        return it == values.end() ? 0 : it->second;
    }
    Values values_;
    std::optional<Values> saved_;
};

// The prepared statements of a store's connection.
struct Statements {
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* select = nullptr;
    void finalize() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(select);
        upsert = select = nullptr;
    }
};

class SqliteStore final : public ProgressStore {
public:
    SqliteStore(sqlite3* db, Statements stmts, std::unique_ptr<BusyWait> wait, std::string path, Values values)
        : db_(db), stmts_(stmts), wait_(std::move(wait)), path_(std::move(path)), values_(std::move(values)) {
        // Replaces SQLite's own checkpoint every 1,000 pages: the log is kept far smaller below.
        sqlite3_wal_hook(db_, &SqliteStore::onCommit, this);
        wait_->allow(kSaveWait);
        shrinkLog(); // a log left by a run that was killed
    }
    ~SqliteStore() override {
        if (!pending_.empty()) {
            save(kCloseWait);
            if (!pending_.empty())
                log::error("Progress store: closing with ", pending_.size(), " value(s) not saved to ", path_, ": ",
                           cause_, " (", describePending(), ")");
        }
        stmts_.finalize();
        sqlite3_close_v2(db_);
    }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int getInt(const std::string& key) override {
        auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }

    void setInt(const std::string& key, int value) override {
        hold(key, value);
        save(kSaveWait);
    }

    void setInts(const std::vector<std::pair<std::string, int>>& values) override {
        for (const auto& [key, value] : values) hold(key, value);
        save(kSaveWait);
    }

    std::optional<int> savedInt(const std::string& key) override {
        wait_->allow(kSaveWait);
        sqlite3_stmt* s = stmts_.select;
        int rc = sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        std::optional<int> value;
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const sqlite3_int64 v = sqlite3_column_int64(s, 0);
            const bool whole = sqlite3_column_type(s, 0) == SQLITE_INTEGER && v >= std::numeric_limits<int>::min() &&
                               v <= std::numeric_limits<int>::max();
            value = whole ? static_cast<int>(v) : 0; // what a start would read
        } else if (rc == SQLITE_DONE) {
            value = 0;
        } else {
            log::error("Progress store: cannot read '", key, "' from ", path_, ": ", failure(rc));
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return value;
    }

    bool savePending() override {
        save(std::chrono::milliseconds(0));
        return pending_.empty();
    }

private:
    enum class Trouble { None, Busy, Failed };

    void hold(const std::string& key, int value) {
        values_[key] = value;
        pending_[key] = value;
        lastKey_ = key;
        lastValue_ = value;
    }

    // Saves every held value in one transaction, waiting up to `wait` for another process's
    // lock; a save that fails for space is tried once more after the log is checkpointed.
    void save(std::chrono::milliseconds wait) {
        if (pending_.empty()) return;
        wait_->allow(wait);
        int rc = commitPending();
        if (isFull(rc, sqlite3_system_errno(db_))) {
            shrinkLog();
            sqlite3_db_release_memory(db_);
            rc = commitPending();
        }
        if (rc != SQLITE_OK) return report(rc);
        if (trouble_ != Trouble::None)
            log::info("Progress store: saved ", pending_.size(), " value(s) held back until now to ", path_);
        pending_.clear();
        trouble_ = Trouble::None;
        if (logFrames_ >= kLogFrames) shrinkLog();
    }

    static int onCommit(void* self, sqlite3*, const char*, int frames) {
        static_cast<SqliteStore*>(self)->logFrames_ = frames;
        return SQLITE_OK;
    }

    int commitPending() {
        int rc = exec(db_, "BEGIN IMMEDIATE");
        for (auto it = pending_.begin(); rc == SQLITE_OK && it != pending_.end(); ++it)
            rc = upsert(it->first, it->second);
        if (rc == SQLITE_OK) rc = exec(db_, "COMMIT");
        if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
        return rc;
    }

    int upsert(const std::string& key, int value) {
        sqlite3_stmt* s = stmts_.upsert;
        // The key lives in pending_ until reset below, so SQLite need not copy it.
        int rc = sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(s, 2, value);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // Copies the log into the file and empties it, so the store holds no more than its data.
    // A reader or writer of another process in the way leaves it for the next save.
    void shrinkLog() {
        if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK)
            logFrames_ = 0;
    }

    // One line per spell of trouble: held back while busy, or a save that failed.
    void report(int rc) {
        cause_ = failure(rc);
        if (isBusy(rc)) {
            if (trouble_ == Trouble::None)
                log::warn("Progress store: ", path_, " is held by another program; '", lastKey_, "' = ", lastValue_,
                          " is kept in memory and saved as soon as the store is free");
            if (trouble_ != Trouble::Failed) trouble_ = Trouble::Busy;
            return;
        }
        if (trouble_ != Trouble::Failed)
            log::error("Progress store: could not save '", lastKey_, "' = ", lastValue_, " to ", path_, ": ", cause_,
                       "; the value is kept in memory and saved again with the next save");
        trouble_ = Trouble::Failed;
    }

    std::string failure(int rc) const {
        const int primary = rc & 0xff;
        if (isFull(rc, sqlite3_system_errno(db_))) return "the disk is full";
        if (primary == SQLITE_READONLY) return "the file or its folder is read-only";
        if (isBusy(rc)) return "another program holds the store";
        return std::string(sqlite3_errmsg(db_)) + " (" + sqlite3_errstr(rc) + ")";
    }

    std::string describePending() const {
        std::string out;
        for (const auto& [key, value] : pending_) {
            if (!out.empty()) out += ", ";
            out += "'" + key + "' = " + std::to_string(value);
        }
        return out;
    }

    sqlite3* db_;
    Statements stmts_;
    std::unique_ptr<BusyWait> wait_; // the connection's busy handler state; outlives db_ (closed first)
    std::string path_;
    Values values_;
    std::map<std::string, int> pending_; // written, not yet on disk
    std::string lastKey_;
    int lastValue_ = 0;
    Trouble trouble_ = Trouble::None;
    std::string cause_;
    int logFrames_ = 0; // pages in the log since it was last emptied
};

enum class OpenStatus { Ok, Broken, Failed };

struct OpenResult {
    OpenStatus status = OpenStatus::Failed;
    std::string reason;
    int rc = SQLITE_OK;    // the SQLite code of the failure
    int sysErrno = 0;      // the system's error number behind it, when there was one
    bool wasEmpty = false; // an existing file of 0 bytes, opened as a fresh store
    std::unique_ptr<ProgressStore> store;
};

bool exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool isUnreadable(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Owns a connection until it is handed to the store.
struct DbGuard {
    sqlite3* db = nullptr;
    Statements stmts;
    std::unique_ptr<BusyWait> wait;
    ~DbGuard() {
        stmts.finalize();
        sqlite3_close_v2(db);
    }
    // Opens path with flags through vfs (nullptr: the platform's own) and installs the busy
    // wait, allowing kOpenWait. Until the store takes it, closing copies no log into the file.
    int open(const std::string& path, int flags, const char* vfs) {
        int rc = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
        if (rc != SQLITE_OK) return rc;
        sqlite3_extended_result_codes(db, 1);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        wait = std::make_unique<BusyWait>();
        wait->vfs = sqlite3_vfs_find(vfs);
        wait->allow(kOpenWait);
        sqlite3_busy_handler(db, &BusyWait::retry, wait.get());
        return SQLITE_OK;
    }
};

OpenResult fail(OpenStatus status, std::string reason) {
    OpenResult r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

OpenResult sqliteFailure(sqlite3* db, int rc, const char* what) {
    std::string reason = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    OpenResult r = fail(isUnreadable(rc) ? OpenStatus::Broken : OpenStatus::Failed, std::move(reason));
    r.rc = rc;
    r.sysErrno = db ? sqlite3_system_errno(db) : 0;
    return r;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string columnText(sqlite3_stmt* stmt, int col) {
    const unsigned char* text = sqlite3_column_text(stmt, col);
    int bytes = sqlite3_column_bytes(stmt, col);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes)) : std::string();
}

// Runs a statement that returns one text column per row and collects the rows.
int queryTexts(sqlite3* db, const char* sql, std::vector<std::string>& rows) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.push_back(columnText(stmt, 0));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Looks for the progress table and checks it has the columns this code writes. Sets problem
// when something else sits under that name; returns an SQLite code for failed queries.
int checkSchema(sqlite3* db, bool& exists, std::string& problem) {
    exists = false;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT type FROM sqlite_schema WHERE name = 'progress'", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    std::string type;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) type = columnText(stmt, 0);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return rc;
    if (type.empty()) return SQLITE_OK;
    exists = true;
    if (type != "table") {
        problem = "'progress' is a " + type + ", not a table";
        return SQLITE_OK;
    }

    rc = sqlite3_prepare_v2(db, "SELECT name, type, pk FROM pragma_table_info('progress')", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool keyOk = false, valueOk = false;
    int columns = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++columns;
        std::string name = columnText(stmt, 0), colType = columnText(stmt, 1);
        int pk = sqlite3_column_int(stmt, 2);
        if (name == "key" && equalsNoCase(colType, "TEXT") && pk == 1) keyOk = true;
        if (name == "value" && equalsNoCase(colType, "INTEGER") && pk == 0) valueOk = true;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return rc;
    if (!keyOk || !valueOk || columns != 2) problem = "table 'progress' has unexpected columns";
    return SQLITE_OK;
}

// Reads every (key, 32-bit value) row of the progress table into values.
int readValues(sqlite3* db, const std::string& path, Values& values) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, value, typeof(value) FROM progress", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::string key = columnText(stmt, 0);
        std::string type = columnText(stmt, 2);
        if (type == "null") continue;
        sqlite3_int64 v = sqlite3_column_int64(stmt, 1);
        if (type != "integer" || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            log::warn("Progress store: ignoring '", key, "' in ", path, ": not a 32-bit integer");
            continue;
        }
        values[std::move(key)] = static_cast<int>(v);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Which file a path names, so a file is set aside only while it is still the one examined.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileId(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// What a look at an existing store through a read-only connection found: whether it is
// unreadable, and which file it was. Nothing is written to the file or its log here: a log
// left by another store is read, never copied into this one.
struct Examined {
    bool broken = false;
    std::string reason;
    std::optional<FileId> id;
};

Examined examine(const std::string& path, const char* vfs) {
    Examined e;
    e.id = fileId(path);
    DbGuard g;
    int rc = g.open(path, SQLITE_OPEN_READONLY, vfs);
    // A store that cannot even be opened to read is left to the read-write open to explain.
    if (rc != SQLITE_OK) return e;
    // Integrity first: a file that is not a database fails here with SQLITE_NOTADB.
    std::vector<std::string> check;
    rc = queryTexts(g.db, "PRAGMA quick_check", check);
    if (rc != SQLITE_OK) {
        e.broken = isUnreadable(rc);
        e.reason = std::string("integrity check failed: ") + sqlite3_errmsg(g.db);
        return e;
    }
    if (check.size() != 1 || check[0] != "ok") {
        e.broken = true;
        e.reason = "integrity check: " + (check.empty() ? std::string("no result") : check[0]);
        return e;
    }
    bool exists = false;
    rc = checkSchema(g.db, exists, e.reason);
    if (rc != SQLITE_OK) {
        e.broken = isUnreadable(rc);
        e.reason = std::string("cannot read the schema: ") + sqlite3_errmsg(g.db);
    } else {
        e.broken = !e.reason.empty();
    }
    return e;
}

// The log's shared index (the -shm file) could not be made or grown.
bool needsSharedIndex(int rc) {
    return rc == SQLITE_IOERR_SHMSIZE || rc == SQLITE_IOERR_SHMOPEN || rc == SQLITE_IOERR_SHMMAP;
}

const char* kCreateTable = "CREATE TABLE IF NOT EXISTS progress (key TEXT PRIMARY KEY, value INTEGER)";

// Opens an existing store (or, where no new store can be linked into place, creates it) for
// reading and writing. A table another process created meanwhile is taken as it is.
OpenResult tryOpen(const std::string& path, const char* vfs, bool exclusive = false) {
    DbGuard g;
    int rc = g.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot open");
    if (exclusive && (rc = exec(g.db, "PRAGMA locking_mode=EXCLUSIVE")) != SQLITE_OK)
        return sqliteFailure(g.db, rc, "cannot lock the store");
    if (sqlite3_db_readonly(g.db, "main") == 1) return fail(OpenStatus::Failed, "the file is read-only");

    bool exists = false;
    std::string problem;
    rc = checkSchema(g.db, exists, problem);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot read the schema");
    if (!problem.empty()) return fail(OpenStatus::Broken, problem);

    // A file that holds no page at all (not even in the log) is an empty store.
    bool wasEmpty = false;
    if (!exists) {
        std::vector<std::string> pages;
        rc = queryTexts(g.db, "PRAGMA page_count", pages);
        if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot read the size");
        wasEmpty = pages.size() == 1 && pages[0] == "0";
    }

    // WAL with a full sync per commit: each write is on disk when setInt returns.
    std::vector<std::string> mode;
    rc = queryTexts(g.db, "PRAGMA journal_mode=WAL", mode);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot set the journal mode");
    if (mode.empty() || !equalsNoCase(mode[0], "wal"))
        log::info("Progress store: WAL not available for ", path, ", using journal mode ",
                  mode.empty() ? std::string("?") : mode[0]);
    rc = exec(g.db, "PRAGMA synchronous=FULL");
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot set synchronous mode");

    if (!exists) {
        rc = exec(g.db, kCreateTable);
        if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot create the table");
        rc = checkSchema(g.db, exists, problem);
        if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot read the schema");
        if (!problem.empty()) return fail(OpenStatus::Broken, problem);
    }

    Values values;
    rc = readValues(g.db, path, values);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot read progress");

    rc = sqlite3_prepare_v3(g.db,
                            "INSERT INTO progress (key, value) VALUES (?1, ?2) "
                            "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                            -1, SQLITE_PREPARE_PERSISTENT, &g.stmts.upsert, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v3(g.db, "SELECT value FROM progress WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                &g.stmts.select, nullptr);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot prepare writes");
    sqlite3_db_config(g.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    OpenResult r;
    r.status = OpenStatus::Ok;
    r.wasEmpty = wasEmpty;
    r.store = std::make_unique<SqliteStore>(g.db, g.stmts, std::move(g.wait), path, std::move(values));
    g.db = nullptr;
    g.stmts = {};
    return r;
}

void removeFiles(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ec);
}

// Makes the folder's durable view of a new name certain (a link is a change to the folder).
void syncFolder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

enum class Created { Linked, Exists, NoLinks, Failed };

// Builds a new store under a name only this process uses and links it into place whole: a
// second process starting at the same time either links its own first (and this one opens
// that) or finds this one's. No other process ever sees a half-made store, and the only file
// removed on failure is this process's own.
Created createFresh(const std::string& path, const char* vfs, OpenResult& failure) {
    const std::string temp = path + ".new-" + std::to_string(::getpid()) + "-" +
                             std::to_string(SteadyClock::now().time_since_epoch().count());
    int rc = SQLITE_OK;
    {
        DbGuard g;
        rc = g.open(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
        std::vector<std::string> mode;
        if (rc == SQLITE_OK) rc = queryTexts(g.db, "PRAGMA journal_mode=WAL", mode);
        if (rc == SQLITE_OK) rc = exec(g.db, "PRAGMA synchronous=FULL");
        if (rc == SQLITE_OK) rc = exec(g.db, kCreateTable);
        if (rc == SQLITE_OK) {
            // The last connection copies the log into the file and removes the log.
            sqlite3_db_config(g.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
            g.stmts.finalize();
            rc = sqlite3_close(g.db);
            if (rc == SQLITE_OK) g.db = nullptr;
        }
        if (rc != SQLITE_OK) failure = sqliteFailure(g.db, rc, "cannot create the store");
    }
    if (rc != SQLITE_OK) {
        removeFiles(temp);
        return Created::Failed;
    }
    const int linked = ::link(temp.c_str(), path.c_str());
    const int linkErrno = errno;
    removeFiles(temp);
    if (linked == 0) {
        syncFolder(fs::path(path).parent_path());
        return Created::Linked;
    }
    return linkErrno == EEXIST ? Created::Exists : Created::NoLinks;
}

enum class Moved { Aside, Replaced, Failed };

// Renames the store and its companion files to <file>.broken-<unix time>[-n], unless the file
// at path is no longer the one examined (another process set it aside first and started a
// fresh store there). movedTo receives the new name.
Moved setAside(const std::string& path, const std::optional<FileId>& examined, std::string& movedTo) {
    if (!examined || fileId(path) != examined) return Moved::Replaced;
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::string base = path + ".broken-" + std::to_string(now.count());
    std::string target = base;
    for (int n = 2; exists(target) || exists(target + "-wal"); ++n) target = base + "-" + std::to_string(n);

    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        log::error("Progress store: cannot move ", path, " aside: ", ec.message());
        return Moved::Failed;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::string from = path + suffix;
        if (!exists(from)) continue;
        fs::rename(from, target + suffix, ec);
        if (ec) {
            // A stale companion would be replayed into the fresh store; better gone.
            log::warn("Progress store: cannot move ", from, " aside (", ec.message(), "), removing it");
            fs::remove(from, ec);
        }
    }
    movedTo = target;
    return Moved::Aside;
}

// A "file:" URI for path that opens it without locks or the write-ahead log: for reading a
// store on a folder or disk where nothing can be written. Every byte outside the unreserved
// set is escaped, so no character of the path can add URI parameters.
std::string immutableUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 15]);
        }
    }
    return uri + "?immutable=1";
}

// The progress saved in a store that cannot be opened for writing; false when there is none
// or it cannot be read either.
bool readSavedProgress(const std::string& path, const char* vfs, Values& values) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0) return false;
    DbGuard g;
    int rc = sqlite3_open_v2(immutableUri(path).c_str(), &g.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, vfs);
    if (rc != SQLITE_OK) return false;
    Values read;
    if (readValues(g.db, path, read) != SQLITE_OK) return false;
    values = std::move(read);
    return true;
}

bool isWritable(const fs::path& p) { return ::access(p.c_str(), W_OK) == 0; }

bool diskIsFull(const fs::path& dir, int rc, int sysErrno) {
    if (isFull(rc, sysErrno)) return true;
    std::error_code ec;
    fs::space_info space = fs::space(dir, ec);
    return !ec && space.available == 0;
}

// What keeps the store from being written, in plain words: a read-only folder or file, or a
// full disk; otherwise what SQLite said.
std::string unwritableCause(const fs::path& dir, const std::string& path, const OpenResult& r) {
    if (!isWritable(dir)) return "the data folder is read-only (" + dir.string() + ")";
    if (exists(path) && !isWritable(path)) return "the progress file is read-only (" + path + ")";
    if (diskIsFull(dir, r.rc, r.sysErrno)) return "the disk is full (" + dir.string() + ")";
    return r.reason + " (" + path + ")";
}

std::unique_ptr<ProgressStore> memoryFallback(const std::string& cause, const std::string& path, const char* vfs) {
    Values saved;
    if (readSavedProgress(path, vfs, saved)) {
        log::error("Progress store: progress will not be saved: ", cause,
                   "; playing on with the progress saved before, without saving");
        return std::make_unique<MemoryStore>(std::move(saved));
    }
    log::error("Progress store: progress will not be saved: ", cause, "; playing on without saving");
    return std::make_unique<MemoryStore>(Values{});
}

std::string folderCause(const fs::path& dir, const std::error_code& ec) {
    if (ec == std::errc::read_only_file_system || ec == std::errc::permission_denied)
        return "the data folder cannot be created, its parent is read-only (" + dir.string() + ")";
    if (ec == std::errc::no_space_on_device) return "the disk is full (" + dir.string() + ")";
    return "cannot create the data folder " + dir.string() + ": " + ec.message();
}

// Sets an unreadable store aside, saying so. False (and the reason to play on without saving)
// when it cannot be moved; true too when another process replaced it meanwhile.
bool setAsideBroken(const std::string& path, const std::string& reason, const std::optional<FileId>& id,
                    std::string& failure) {
    std::string movedTo;
    switch (setAside(path, id, movedTo)) {
    case Moved::Replaced:
        return true;
    case Moved::Failed:
        failure = reason + " (" + path + "), and it cannot be moved aside";
        return false;
    case Moved::Aside:
        log::warn("Progress store: ", path, " could not be read (", reason, "); moved it to ", movedTo,
                  " and started a fresh store");
        return true;
    }
    return false;
}

} // namespace

std::unique_ptr<ProgressStore> openMemoryStore() { return std::make_unique<MemoryStore>(); }

std::unique_ptr<ProgressStore> openFileStore(const std::string& dataDir) { return openFileStore(dataDir, {}); }

std::unique_ptr<ProgressStore> openFileStore(const std::string& dataDir, const FileStoreOptions& options) {
    fs::path dir = dataDir.empty() ? fs::path(".") : fs::path(dataDir);
    std::string path = (dir / kFileName).string();
    const char* vfs = options.vfs.empty() ? nullptr : options.vfs.c_str();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return memoryFallback(folderCause(dir, ec), path, vfs);

    const bool existed = exists(path);
    // A round ends in a store, or sets an unreadable one aside for the next round to replace.
    // Another process can set the same file aside, or create the store, in between.
    for (int round = 0; round < 4; ++round) {
        std::string failure;
        if (!exists(path)) {
            OpenResult created;
            if (createFresh(path, vfs, created) == Created::Failed)
                return memoryFallback(unwritableCause(dir, path, created), path, vfs);
        } else if (Examined e = examine(path, vfs); e.broken) {
            if (!setAsideBroken(path, e.reason, e.id, failure)) return memoryFallback(failure, path, vfs);
            continue;
        }
        const auto id = fileId(path);
        OpenResult r = tryOpen(path, vfs);
        if (r.status == OpenStatus::Broken) {
            if (!setAsideBroken(path, r.reason, id, failure)) return memoryFallback(failure, path, vfs);
            continue;
        }
        if (r.status == OpenStatus::Failed && needsSharedIndex(r.rc)) {
            // No room for the log's shared index (a full disk): this process keeps the index in
            // memory and the store to itself while it runs.
            r = tryOpen(path, vfs, true);
            if (r.status == OpenStatus::Ok)
                log::warn("Progress store: the disk is full, no room for ", path,
                          "-shm; the store is open to this copy of the game only");
        }
        if (r.status != OpenStatus::Ok) return memoryFallback(unwritableCause(dir, path, r), path, vfs);
        if (r.wasEmpty && existed)
            log::warn("Progress store: ", path,
                      " was empty (0 bytes), so there was no saved progress to read; "
                      "starting fresh progress in it");
        return std::move(r.store);
    }
    return memoryFallback("the store keeps being replaced while it opens (" + path + ")", path, vfs);
}

ProgressSaver& ProgressSaver::addTo(Engine& e) {
    if (auto* m = e.findModule<ProgressSaver>()) return *m;
    return e.addModule<ProgressSaver>();
}

void ProgressSaver::runStage(Stage, float) {
    if (++frames_ % kRetryFrames != 0) return;
    if (auto* store = engine_->findService<ProgressStore>()) store->savePending();
}

} // namespace ld
