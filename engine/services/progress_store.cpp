#include "engine/services/progress_store.h"

#include "engine/core/log.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace ld {
namespace {

constexpr const char* kFileName = "progress.db";
// Short: nothing else should hold the file; a stray lock must not freeze the game for long.
constexpr int kBusyTimeoutMs = 250;

class MemoryStore final : public ProgressStore {
public:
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
    SqliteStore(sqlite3* db, sqlite3_stmt* upsert, std::string path, std::unordered_map<std::string, int> values)
        : db_(db), upsert_(upsert), path_(std::move(path)), values_(std::move(values)) {}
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
            log::error("Progress store: could not save '", key, "' = ", value, " to ", path_, ": ",
                       sqlite3_errmsg(db_), " (", sqlite3_errstr(rc), "); the value is kept for this session only");
        }
        sqlite3_reset(upsert_);
        sqlite3_clear_bindings(upsert_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* upsert_;
    std::string path_;
    std::unordered_map<std::string, int> values_;
};

enum class OpenStatus { Ok, Broken, Failed };

struct OpenResult {
    OpenStatus status = OpenStatus::Failed;
    std::string reason;
    std::unique_ptr<ProgressStore> store;
};

bool isUnreadable(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Owns a connection until it is handed to the store.
struct DbGuard {
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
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
    return fail(isUnreadable(rc) ? OpenStatus::Broken : OpenStatus::Failed, std::move(reason));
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

OpenResult tryOpen(const std::string& path) {
    DbGuard g;
    int rc = sqlite3_open_v2(path.c_str(), &g.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot open");
    sqlite3_extended_result_codes(g.db, 1);
    sqlite3_busy_timeout(g.db, kBusyTimeoutMs);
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

    std::unordered_map<std::string, int> values;
    rc = sqlite3_prepare_v2(g.db, "SELECT key, value, typeof(value) FROM progress", -1, &g.stmt, nullptr);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot read progress");
    while ((rc = sqlite3_step(g.stmt)) == SQLITE_ROW) {
        std::string key = columnText(g.stmt, 0);
        std::string type = columnText(g.stmt, 2);
        if (type == "null") continue;
        sqlite3_int64 v = sqlite3_column_int64(g.stmt, 1);
        if (type != "integer" || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            log::warn("Progress store: ignoring '", key, "' in ", path, ": not a 32-bit integer");
            continue;
        }
        values[std::move(key)] = static_cast<int>(v);
    }
    if (rc != SQLITE_DONE) return sqliteFailure(g.db, rc, "cannot read progress");
    sqlite3_finalize(g.stmt);
    g.stmt = nullptr;

    rc = sqlite3_prepare_v3(g.db,
                            "INSERT INTO progress (key, value) VALUES (?1, ?2) "
                            "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                            -1, SQLITE_PREPARE_PERSISTENT, &g.stmt, nullptr);
    if (rc != SQLITE_OK) return sqliteFailure(g.db, rc, "cannot prepare writes");

    OpenResult r;
    r.status = OpenStatus::Ok;
    r.store = std::make_unique<SqliteStore>(g.db, g.stmt, path, std::move(values));
    g.db = nullptr;
    g.stmt = nullptr;
    return r;
}

bool exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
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

std::unique_ptr<ProgressStore> memoryFallback(const std::string& path, const std::string& reason) {
    log::error("Progress store: cannot use ", path, " (", reason, "); progress will not be saved this session");
    return openMemoryStore();
}

} // namespace

std::unique_ptr<ProgressStore> openMemoryStore() { return std::make_unique<MemoryStore>(); }

std::unique_ptr<ProgressStore> openFileStore(const std::string& dataDir) {
    fs::path dir = dataDir.empty() ? fs::path(".") : fs::path(dataDir);
    std::string path = (dir / kFileName).string();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return memoryFallback(path, "cannot create folder " + dir.string() + ": " + ec.message());

    OpenResult r = tryOpen(path);
    if (r.status == OpenStatus::Broken) {
        std::string movedTo = setAside(path);
        if (movedTo.empty()) return memoryFallback(path, r.reason);
        log::warn("Progress store: ", path, " could not be read (", r.reason, "); moved it to ", movedTo,
                  " and started a fresh store");
        r = tryOpen(path);
    }
    if (r.status != OpenStatus::Ok) return memoryFallback(path, r.reason);
    return std::move(r.store);
}

} // namespace ld
