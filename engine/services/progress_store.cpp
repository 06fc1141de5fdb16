#include "engine/services/progress_store.h"

#include "engine/core/log.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace ld {
namespace {

constexpr const char* kFileName = "progress.db";
// How long a write waits for another process writing the same store (a second copy of the
// game). A commit holds the lock for a few milliseconds, but a sync on a busy disk can take
// seconds, and this write would wait as long for its own sync; a stray lock still gives up.
constexpr auto kBusyTimeout = std::chrono::milliseconds(5000);

using Values = std::unordered_map<std::string, int>;

// Waits for a lock held by another connection by retrying every millisecond until the
// timeout. SQLite's own timeout backs off to 100 ms between tries, so a process that commits
// in quick succession keeps a waiter out for as long as it goes on writing.
struct BusyWait {
    std::chrono::steady_clock::time_point since;

    static int retry(void* self, int count) {
        auto& wait = *static_cast<BusyWait*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (count == 0) wait.since = now;
        if (now - wait.since >= kBusyTimeout) return 0;
        sqlite3_sleep(1);
        return 1;
    }
};

class MemoryStore final : public ProgressStore {
public:
    MemoryStore() = default;
    explicit MemoryStore(Values values) : values_(std::move(values)) {}
    int getInt(const std::string& key) override {
        auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }
    void setInt(const std::string& key, int value) override { values_[key] = value; }

private:
    std::unordered_map<std::string, int> values_;
};

class SqliteStore final : public ProgressStore {
public:
    SqliteStore(sqlite3* db, sqlite3_stmt* upsert, std::unique_ptr<BusyWait> wait, std::string path, Values values)
        : db_(db), upsert_(upsert), wait_(std::move(wait)), path_(std::move(path)), values_(std::move(values)) {}
    ~SqliteStore() override {
        sqlite3_finalize(upsert_);
        sqlite3_close_v2(db_);
    }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    int getInt(const std::string& key) override {
        auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }

    void setInt(const std::string& key, int value) override {
        values_[key] = value;
        // The key lives until reset below, so SQLite need not copy it.
        int rc = sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert_, 2, value);
        if (rc == SQLITE_OK) rc = sqlite3_step(upsert_);
        if (rc != SQLITE_DONE) {
            log::error("Progress store: could not save '", key, "' = ", value, " to ", path_, ": ", writeFailure(rc),
                       "; the value is kept for this session only");
        }
        sqlite3_reset(upsert_);
        sqlite3_clear_bindings(upsert_);
    }

private:
    std::string writeFailure(int rc) const {
        const int primary = rc & 0xff, sysErrno = sqlite3_system_errno(db_);
        if (primary == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EDQUOT) return "the disk is full";
        if (primary == SQLITE_READONLY) return "the file or its folder is read-only";
        return std::string(sqlite3_errmsg(db_)) + " (" + sqlite3_errstr(rc) + ")";
    }

    sqlite3* db_;
    sqlite3_stmt* upsert_;
    std::unique_ptr<BusyWait> wait_; // the connection's busy handler state; outlives db_ (closed first)
    std::string path_;
    std::unordered_map<std::string, int> values_;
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
    sqlite3_stmt* stmt = nullptr;
    std::unique_ptr<BusyWait> wait;
    ~DbGuard() {
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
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

OpenResult tryOpen(const std::string& path, bool existed) {
    DbGuard g;
    int rc = sqlite3_open_v2(path.c_str(), &g.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot open");
    sqlite3_extended_result_codes(g.db, 1);
    g.wait = std::make_unique<BusyWait>();
    sqlite3_busy_handler(g.db, &BusyWait::retry, g.wait.get());
    if (sqlite3_db_readonly(g.db, "main") == 1) return fail(OpenStatus::Failed, "the file is read-only");

    // Integrity first: a file that is not a database fails here with SQLITE_NOTADB.
    std::vector<std::string> check;
    rc = queryTexts(g.db, "PRAGMA quick_check", check);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "integrity check failed");
    if (check.size() != 1 || check[0] != "ok")
        return fail(OpenStatus::Broken, "integrity check: " + (check.empty() ? std::string("no result") : check[0]));

    bool exists = false;
    std::string problem;
    rc = checkSchema(g.db, exists, problem);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot read the schema");
    if (!problem.empty()) return fail(OpenStatus::Broken, problem);

    // A file that was there but holds no page at all (not even in the log) is an empty store.
    bool wasEmpty = false;
    if (existed && !exists) {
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
    rc = sqlite3_exec(g.db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot set synchronous mode");

    if (!exists) {
        rc = sqlite3_exec(g.db, "CREATE TABLE progress (key TEXT PRIMARY KEY, value INTEGER)", nullptr, nullptr,
                          nullptr);
        if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot create the table");
    }

    Values values;
    rc = readValues(g.db, path, values);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot read progress");

    rc = sqlite3_prepare_v3(g.db,
                            "INSERT INTO progress (key, value) VALUES (?1, ?2) "
                            "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                            -1, SQLITE_PREPARE_PERSISTENT, &g.stmt, nullptr);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot prepare writes");

    OpenResult r;
    r.status = OpenStatus::Ok;
    r.wasEmpty = wasEmpty;
    r.store = std::make_unique<SqliteStore>(g.db, g.stmt, std::move(g.wait), path, std::move(values));
    g.db = nullptr;
    g.stmt = nullptr;
    return r;
}

// Renames the store and its companion files to <file>.broken-<unix time>[-n]. Returns the
// new name of the store, or an empty string when it could not be moved.
std::string setAside(const std::string& path) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::string base = path + ".broken-" + std::to_string(now.count());
    std::string target = base;
    for (int n = 2; exists(target) || exists(target + "-wal"); ++n) target = base + "-" + std::to_string(n);

    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        log::error("Progress store: cannot move ", path, " aside: ", ec.message());
        return {};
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
    return target;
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
bool readSavedProgress(const std::string& path, Values& values) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0) return false;
    DbGuard g;
    int rc = sqlite3_open_v2(immutableUri(path).c_str(), &g.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) return false;
    Values read;
    if (readValues(g.db, path, read) != SQLITE_OK) return false;
    values = std::move(read);
    return true;
}

bool isWritable(const fs::path& p) { return ::access(p.c_str(), W_OK) == 0; }

bool diskIsFull(const fs::path& dir, int rc, int sysErrno) {
    if ((rc & 0xff) == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EDQUOT) return true;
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

// A failed first open must not leave an empty file behind: the next start would take it for
// a damaged store.
void removeEmptyLeftovers(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::string p = path + suffix;
        std::error_code ec;
        if (fs::is_regular_file(p, ec) && fs::file_size(p, ec) == 0 && !ec) fs::remove(p, ec);
    }
}

std::unique_ptr<ProgressStore> memoryFallback(const std::string& cause, const std::string& path) {
    Values saved;
    if (readSavedProgress(path, saved)) {
        log::error("Progress store: progress will not be saved: ", cause,
                   "; playing on with the progress saved before, without saving");
        return std::make_unique<MemoryStore>(std::move(saved));
    }
    log::error("Progress store: progress will not be saved: ", cause, "; playing on without saving");
    return openMemoryStore();
}

std::string folderCause(const fs::path& dir, const std::error_code& ec) {
    if (ec == std::errc::read_only_file_system || ec == std::errc::permission_denied)
        return "the data folder cannot be created, its parent is read-only (" + dir.string() + ")";
    if (ec == std::errc::no_space_on_device) return "the disk is full (" + dir.string() + ")";
    return "cannot create the data folder " + dir.string() + ": " + ec.message();
}

} // namespace

std::unique_ptr<ProgressStore> openMemoryStore() { return std::make_unique<MemoryStore>(); }

std::unique_ptr<ProgressStore> openFileStore(const std::string& dataDir) {
    fs::path dir = dataDir.empty() ? fs::path(".") : fs::path(dataDir);
    std::string path = (dir / kFileName).string();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return memoryFallback(folderCause(dir, ec), path);

    const bool existed = exists(path);
    OpenResult r = tryOpen(path, existed);
    if (r.status == OpenStatus::Broken) {
        std::string movedTo = setAside(path);
        if (movedTo.empty()) return memoryFallback(r.reason + " (" + path + "), and it cannot be moved aside", path);
        log::warn("Progress store: ", path, " could not be read (", r.reason, "); moved it to ", movedTo,
                  " and started a fresh store");
        r = tryOpen(path, false);
    }
    if (r.status != OpenStatus::Ok) {
        std::string cause = unwritableCause(dir, path, r);
        if (!existed) removeEmptyLeftovers(path);
        return memoryFallback(cause, path);
    }
    if (r.wasEmpty)
        log::warn("Progress store: ", path,
                  " was empty (0 bytes), so there was no saved progress to read; "
                  "starting fresh progress in it");
    return std::move(r.store);
}

} // namespace ld
