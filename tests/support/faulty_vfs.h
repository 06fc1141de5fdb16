// An SQLite file interface for tests of the progress store: it passes every call to the
// platform's own interface and can make a folder behave as a small disk (a write that would
// take the folder's files past a byte budget fails as a full disk does), kill the process at
// its N-th write (as kill -9 would, between two writes), and counts the time SQLite asks to
// sleep while it waits for a lock. Open a store with FileStoreOptions{faultyVfs().name}.
#pragma once

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace ld::test {

struct FaultyVfs {
    const char* name = "ld_faulty";
    std::filesystem::path folder; ///< the folder the budget covers
    long long budget = -1;        ///< bytes the folder's files may take; -1: no limit
    long long killAtWrite = -1;   ///< the write (counted from 1) that kills the process; -1: none
    long long writes = 0;         ///< writes so far
    long long sleptMicros = 0;    ///< sleep SQLite asked for, in microseconds

    long long folderBytes() const {
        long long total = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.is_regular_file(ec)) total += static_cast<long long>(e.file_size(ec));
        return total;
    }
    void resetCounts() { writes = sleptMicros = 0; }
};

namespace faulty_detail {

struct File {
    sqlite3_file base;
    sqlite3_file* real; // the platform's file, allocated right after this one
};

inline FaultyVfs& state() {
    static FaultyVfs s;
    return s;
}
inline sqlite3_vfs*& realVfs() {
    static sqlite3_vfs* v = nullptr;
    return v;
}
inline sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

inline int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    FaultyVfs& s = state();
    if (++s.writes == s.killAtWrite) std::raise(SIGKILL);
    if (s.budget >= 0) {
        sqlite3_int64 size = 0;
        real(f)->pMethods->xFileSize(real(f), &size);
        const long long growth = offset + amount > size ? offset + amount - size : 0;
        if (growth > 0 && s.folderBytes() + growth > s.budget) return SQLITE_FULL;
    }
    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
}

// The methods other than xWrite go straight to the platform's file.
inline int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
inline int read(sqlite3_file* f, void* d, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), d, n, o); }
inline int truncate(sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); }
inline int sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
inline int fileSize(sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); }
inline int lock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
inline int unlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
inline int reserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
inline int control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
inline int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int device(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
inline int shmMap(sqlite3_file* f, int pg, int size, int extend, void volatile** p) {
    return real(f)->pMethods->xShmMap(real(f), pg, size, extend, p);
}
inline int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
inline void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int shmUnmap(sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); }
inline int fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return real(f)->pMethods->xFetch(real(f), o, n, p);
}
inline int unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

inline const sqlite3_io_methods kMethods = {3,       close,      read,     write,   truncate,   sync,   fileSize,
                                            lock,    unlock,     reserved, control, sectorSize, device, shmMap,
                                            shmLock, shmBarrier, shmUnmap, fetch,   unfetch};

inline int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    std::memset(file->real, 0, static_cast<std::size_t>(realVfs()->szOsFile));
    int rc = realVfs()->xOpen(realVfs(), name, file->real, flags, outFlags);
    file->base.pMethods = rc == SQLITE_OK && file->real->pMethods ? &kMethods : nullptr;
    return rc;
}

inline int sleep(sqlite3_vfs*, int micros) {
    state().sleptMicros += micros;
    return realVfs()->xSleep(realVfs(), micros);
}

} // namespace faulty_detail

/// The interface, registered with SQLite on first use (not as the default).
inline FaultyVfs& faultyVfs() {
    static bool registered = [] {
        static sqlite3_vfs vfs = *sqlite3_vfs_find(nullptr);
        faulty_detail::realVfs() = sqlite3_vfs_find(nullptr);
        vfs.zName = faulty_detail::state().name;
        vfs.szOsFile = static_cast<int>(sizeof(faulty_detail::File)) + faulty_detail::realVfs()->szOsFile;
        vfs.xOpen = faulty_detail::open;
        vfs.xSleep = faulty_detail::sleep;
        vfs.pNext = nullptr;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    (void)registered;
    return faulty_detail::state();
}

} // namespace ld::test
