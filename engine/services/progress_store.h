// Progress store: the player's saved progress as signed 32-bit integers under string keys
// (levels unlocked, coins, settings). Keys are case-sensitive; a key never written reads 0.
//
// The file store keeps <dataDir>/progress.db (SQLite, write-ahead log, full sync) and an
// in-memory copy for reads. docs/architecture.md ("Progress store") has the whole contract:
// - Free store: each setInt (and each setInts, as one transaction) is committed and synced
//   before it returns, so progress survives the game being killed or the device losing power
//   straight after; the log is checkpointed into the file after each save, so the store's
//   files stay as small as its data while the game runs.
// - Busy store (another process holds its write lock): a save waits at most kSaveWait, then
//   the value is held in memory (getInt reads it at once) and saved with the next save, by
//   ProgressSaver on a later frame, or when the store closes (waiting up to kCloseWait). A
//   held value is lost if the game is killed before the lock is free.
// - A save that fails for space is tried once more after checkpointing the log; a value that
//   still cannot be saved is logged and held like a busy one.
// - A store file that cannot be read is renamed, with its log files, to
//   progress.db.broken-<unix time> before anything writes to it, and a fresh store starts;
//   an empty (0-byte) file is said so in the log and becomes a fresh store. A new store is
//   built under a name of its own and linked into place whole, so two processes starting on
//   a new folder at once share one store and neither removes a file the other holds.
//
// A store is used from one thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/core/module.h"
#include "engine/core/progress.h"

namespace ld {

/// The longest a save waits for another process's write lock before holding its values back.
constexpr std::chrono::milliseconds kSaveWait{40};
/// The longest closing the store waits to save held-back values.
constexpr std::chrono::milliseconds kCloseWait{5000};

/// A store that lives only in memory (tests, or when no file store can be opened).
std::unique_ptr<ProgressStore> openMemoryStore();

struct FileStoreOptions {
    /// The SQLite file interface (VFS) the store opens its files with; empty for the
    /// platform's own. Tests pass a registered interface that injects faults.
    std::string vfs;
};

/// The store's file in a data folder; SQLite keeps -wal, -shm or -journal files beside it.
inline constexpr const char* kProgressFileName = "progress.db";

/// Opens <dataDir>/progress.db, creating dataDir and the file when missing. An unreadable
/// file is set aside and replaced by a fresh one. When no file can be written at all (a
/// read-only folder or file, a full disk, a folder that cannot be created), logs one line
/// saying why and that the game plays on without saving, and returns a memory store holding
/// whatever progress could still be read from the file (its savedInt reads that progress, not
/// the session's writes). Never returns nullptr.
std::unique_ptr<ProgressStore> openFileStore(const std::string& dataDir);
std::unique_ptr<ProgressStore> openFileStore(const std::string& dataDir, const FileStoreOptions& options);

/// Engine module: while the engine's progress store holds values back, tries to save them
/// every kRetryFrames frames (without waiting, so no frame stalls on a busy store).
class ProgressSaver final : public EngineModule {
public:
    static constexpr unsigned kRetryFrames = 15;
    /// Adds the module to an engine (once) and returns it.
    static ProgressSaver& addTo(Engine& e);
    std::string_view moduleName() const override { return "progress saver"; }
    void install(Engine& e) override { engine_ = &e; }
    unsigned stages() const override { return stageBit(Stage::AfterFrame); }
    void runStage(Stage, float) override;

private:
    Engine* engine_ = nullptr;
    unsigned frames_ = 0;
};

} // namespace ld
