/*
 * Wraps SQLite's default VFS so that a test can lose, tear or refuse disk writes at a chosen
 * operation. A write is held in its file's Pending map, reads and size queries merge that map with
 * the real file, and a sync or normal close moves it to disk. One process-wide State counts the
 * writes and syncs of all open files together; the target operation fires the fault, and State
 * then decides how later calls answer. Close the files before disarm(): one still open writes its
 * pending data out when it closes.
 */
#include "fault_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace velmora::testing {
namespace {

struct State {
  sqlite3_vfs* real = nullptr;
  bool armed = false;
  Fault fault = Fault::IoError;
  int target = 0;
  int count = 0;
  bool fired = false;
  bool machineStopped = false;  // after a power loss every call fails until disarmed
};

State& state() {
  static State s;
  return s;
}

// Writes not yet synced, by offset; later writes over the same bytes replace earlier ones.
struct Pending {
  std::map<sqlite3_int64, std::vector<char>> writes;
  sqlite3_int64 end() const {
    sqlite3_int64 e = 0;
    for (const auto& [offset, bytes] : writes) e = std::max(e, offset + sqlite3_int64(bytes.size()));
    return e;
  }
};

// SQLite allocates szOsFile bytes and passes them around as sqlite3_file*, so `base` must stay the
// first member. The real VFS's own file object lies directly behind this struct, in the extra room
// the constructor adds to szOsFile.
struct FaultFile {
  sqlite3_file base;
  Pending* pending;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* self(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f); }

// Counts a write or sync; returns the error to answer with, or SQLITE_OK to go on.
int countOperation(bool isWrite, FaultFile* f) {
  State& s = state();
  if (s.machineStopped) return SQLITE_IOERR;
  if (!s.armed || s.fired) {
    // After a full disk, syncs still succeed while writes keep failing; after an I/O error
    // everything goes on as normal, since that fault strikes once.
    return s.fired && s.fault == Fault::DiskFull && isWrite ? SQLITE_FULL : SQLITE_OK;
  }
  // With a target of 3, operations 1 and 2 pass and the third fires. The caller has stored nothing
  // yet, so a write that fails here never enters the pending map.
  if (++s.count < s.target) return SQLITE_OK;
  s.fired = true;
  switch (s.fault) {
    case Fault::PowerLoss:
    case Fault::TornPowerLoss:
      s.machineStopped = true;
      if (s.fault == Fault::TornPowerLoss && !f->pending->writes.empty()) {
        // Half of the most recent write made it to the platter.
        auto last = std::prev(f->pending->writes.end());
        std::vector<char> half(last->second.begin(), last->second.begin() + long(last->second.size() / 2));
        f->real()->pMethods->xWrite(f->real(), half.data(), int(half.size()), last->first);
      }
      return SQLITE_IOERR;
    case Fault::DiskFull: return isWrite ? SQLITE_FULL : SQLITE_OK;
    case Fault::IoError: return isWrite ? SQLITE_IOERR_WRITE : SQLITE_IOERR_FSYNC;
  }
  return SQLITE_OK;
}

// The map is cleared only once every write has succeeded, so after an error a later flush repeats
// all of them.
int flush(FaultFile* f) {
  for (const auto& [offset, bytes] : f->pending->writes) {
    int rc = f->real()->pMethods->xWrite(f->real(), bytes.data(), int(bytes.size()), offset);
    if (rc != SQLITE_OK) return rc;
  }
  f->pending->writes.clear();
  return SQLITE_OK;
}

int xClose(sqlite3_file* file) {
  FaultFile* f = self(file);
  // Closing does not sync: what was never synced is lost only if the power goes first, so a
  // normal close writes it through.
  if (!state().machineStopped) flush(f);
  // Runs after a power loss too: the pending writes are dropped with the map, and the real handle
  // is still released.
  delete f->pending;
  return f->real()->pMethods->xClose(f->real());
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  FaultFile* f = self(file);
  if (state().machineStopped) return SQLITE_IOERR_READ;
  int rc = f->real()->pMethods->xRead(f->real(), out, amount, offset);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  // What the cache holds wins over the disk.
  bool covered = rc == SQLITE_OK;
  sqlite3_int64 readEnd = offset + amount;
  // Overlays the part of each cached write that falls in the read range. For a 4096-byte write at
  // 4096 and a 16-byte read at 4200, bytes 104 to 119 of the write fill the buffer.
  for (const auto& [at, bytes] : f->pending->writes) {
    sqlite3_int64 from = std::max(at, offset);
    sqlite3_int64 to = std::min(at + sqlite3_int64(bytes.size()), readEnd);
    if (from >= to) continue;
    std::memcpy(static_cast<char*>(out) + (from - offset), bytes.data() + (from - at), std::size_t(to - from));
  }
  if (!covered) {
    // The real file came up short, but cached writes may extend it. SQLite expects the missing
    // tail of a short read to be zeroed: reading 100 bytes at 50 from a file of 120 clears the
    // last 30.
    sqlite3_int64 size = 0;
    f->real()->pMethods->xFileSize(f->real(), &size);
    size = std::max(size, f->pending->end());
    if (size >= readEnd) return SQLITE_OK;
    if (size > offset) std::memset(static_cast<char*>(out) + (size - offset), 0, std::size_t(readEnd - size));
    else std::memset(out, 0, std::size_t(amount));
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  FaultFile* f = self(file);
  if (int rc = countOperation(true, f)) return rc;
  f->pending->writes[offset].assign(static_cast<const char*>(data), static_cast<const char*>(data) + amount);
  return SQLITE_OK;
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
  FaultFile* f = self(file);
  if (state().machineStopped) return SQLITE_IOERR_TRUNCATE;
  // Truncation reaches the disk at once (a metadata change); cached writes past it go.
  for (auto it = f->pending->writes.begin(); it != f->pending->writes.end();) {
    if (it->first >= size) {
      it = f->pending->writes.erase(it);
    } else {
      // A write that straddles the new end is cut: 50 bytes at 80 with a new size of 100 keep 20.
      if (it->first + sqlite3_int64(it->second.size()) > size) it->second.resize(std::size_t(size - it->first));
      ++it;
    }
  }
  return f->real()->pMethods->xTruncate(f->real(), size);
}

int xSync(sqlite3_file* file, int flags) {
  FaultFile* f = self(file);
  // A failing sync returns before the flush, so the writes stay pending. A full disk lets the sync
  // itself pass.
  if (int rc = countOperation(false, f)) return rc;
  (void)flags;
  // The simulation decides what is durable; the real disk's own sync would only slow it down.
  return flush(f);
}

int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
  FaultFile* f = self(file);
  if (state().machineStopped) return SQLITE_IOERR_FSTAT;
  int rc = f->real()->pMethods->xFileSize(f->real(), size);
  *size = std::max(*size, f->pending->end());
  return rc;
}

int xLock(sqlite3_file* file, int level) { return self(file)->real()->pMethods->xLock(self(file)->real(), level); }
int xUnlock(sqlite3_file* file, int level) {
  return self(file)->real()->pMethods->xUnlock(self(file)->real(), level);
}
int xCheckReservedLock(sqlite3_file* file, int* out) {
  return self(file)->real()->pMethods->xCheckReservedLock(self(file)->real(), out);
}
int xFileControl(sqlite3_file* file, int op, void* arg) {
  return self(file)->real()->pMethods->xFileControl(self(file)->real(), op, arg);
}
int xSectorSize(sqlite3_file* file) { return self(file)->real()->pMethods->xSectorSize(self(file)->real()); }
int xDeviceCharacteristics(sqlite3_file*) { return 0; }  // nothing is atomic or safe to assume

// Version 1 tells SQLite that the shared-memory and memory-mapping entries are absent, so it never
// calls the null pointers.
const sqlite3_io_methods kMethods = {
    1, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
    xSectorSize, xDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  FaultFile* f = self(file);
  // SQLite calls xClose on a file whose pMethods is set, even if the open failed. Null here keeps
  // xClose away from a `pending` that was never created.
  f->base.pMethods = nullptr;
  if (state().machineStopped) return SQLITE_CANTOPEN;
  int rc = state().real->xOpen(state().real, name, f->real(), flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  f->pending = new Pending;
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
  if (state().machineStopped) return SQLITE_IOERR_DELETE;
  return state().real->xDelete(state().real, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return state().real->xAccess(state().real, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return state().real->xFullPathname(state().real, name, n, out);
}
int xRandomness(sqlite3_vfs*, int n, char* out) { return state().real->xRandomness(state().real, n, out); }
int xSleep(sqlite3_vfs*, int micros) { return state().real->xSleep(state().real, micros); }
int xCurrentTime(sqlite3_vfs*, double* out) { return state().real->xCurrentTime(state().real, out); }

}  // namespace

FaultVfs::FaultVfs() {
  sqlite3_initialize();
  // SQLite keeps this pointer after registration, so the object must outlive the constructor.
  static sqlite3_vfs vfs;
  state().real = sqlite3_vfs_find(nullptr);
  vfs.iVersion = 1;
  vfs.szOsFile = int(sizeof(FaultFile)) + state().real->szOsFile;
  vfs.mxPathname = state().real->mxPathname;
  vfs.zName = kName;
  vfs.xOpen = xOpen;
  vfs.xDelete = xDelete;
  vfs.xAccess = xAccess;
  vfs.xFullPathname = xFullPathname;
  vfs.xRandomness = xRandomness;
  vfs.xSleep = xSleep;
  vfs.xCurrentTime = xCurrentTime;
  // The 0 means not the default: only connections that ask for kName come through here.
  sqlite3_vfs_register(&vfs, 0);
}

FaultVfs& FaultVfs::instance() {
  static FaultVfs vfs;
  return vfs;
}

void FaultVfs::arm(Fault fault, int n) {
  State& s = state();
  s.armed = true;
  s.fault = fault;
  s.target = n;
  s.count = 0;
  s.fired = false;
  s.machineStopped = false;
}

// `count` survives for operations(), but fired() must be read before this call.
void FaultVfs::disarm() {
  State& s = state();
  s.armed = false;
  s.fired = false;
  s.machineStopped = false;
}

bool FaultVfs::fired() const { return state().fired; }
int FaultVfs::operations() const { return state().count; }

}  // namespace velmora::testing
