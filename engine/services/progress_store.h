// Progress store: the player's saved progress as signed 32-bit integers under string keys
// (levels unlocked, coins, settings). Keys are case-sensitive; a key never written reads 0.
//
// The file store keeps <dataDir>/progress.db (SQLite) and an in-memory copy for reads. Each
// setInt is committed and synced before it returns, so progress survives the game being
// killed or the device losing power straight after. A store file that cannot be read is
// renamed to progress.db.broken-<unix time> and a fresh store starts; an empty (0-byte) file
// is said so in the log and becomes a fresh store; a failed write is logged and the new value
// still holds for the rest of the session. Two processes may share one file: a writer waits
// (retrying every millisecond, up to five seconds) while the other commits.
//
// A store is used from one thread.
#pragma once

#include <memory>
#include <string>

#include "engine/core/progress.h"

namespace ld {


/// A store that lives only in memory (tests, or when no file store can be opened).
std::unique_ptr<ProgressStore> openMemoryStore();

/// Opens <dataDir>/progress.db, creating dataDir and the file when missing. An unreadable
/// file is set aside and replaced by a fresh one. When no file can be written at all (a
/// read-only folder or file, a full disk, a folder that cannot be created, a lock held too
/// long), logs one line saying why and that the game plays on without saving, and returns a
/// memory store holding whatever progress could still be read from the file. Never returns
/// nullptr.
std::unique_ptr<ProgressStore> openFileStore(const std::string& dataDir);


} // namespace ld
