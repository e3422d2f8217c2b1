/*
 * Wraps SQLite's default VFS so that syncs take longer while the base VFS still does the file
 * work. Installing registers a wrapper whose open lets the base open the file, then points the
 * file at a copied method table with a different xSync. That xSync sleeps, counts, and finds the
 * base table through a map shared under a mutex.
 */
#include "slow_sync_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace velmora::bench {

namespace {

std::atomic<std::int64_t> gDelayMs{0};
std::atomic<std::uint64_t> gSyncs{0};
// Null until the first install, which makes it the "already registered" flag as well.
sqlite3_vfs* gBase = nullptr;
sqlite3_vfs gSlow{};

// The base VFS's method tables, each with a copy whose xSync waits first. Files keep their own
// structure: only their method table is swapped, so every other call goes straight to the base.
std::mutex gTablesMutex;
// Open files point into these entries, so the container must keep element addresses stable as it
// grows, as std::map does.
std::map<const sqlite3_io_methods*, sqlite3_io_methods> gTables;
std::map<const sqlite3_io_methods*, const sqlite3_io_methods*> gOriginals;  // copy -> base table

int slowSync(sqlite3_file* file, int flags) {
  // Sleeps before taking the lock, so a delayed sync does not hold up opens or syncs on other
  // threads.
  std::this_thread::sleep_for(std::chrono::milliseconds(gDelayMs.load()));
  ++gSyncs;
  const sqlite3_io_methods* original = nullptr;
  {
    std::lock_guard lock(gTablesMutex);
    original = gOriginals.at(file->pMethods);
  }
  return original->xSync(file, flags);
}

int slowOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  const int rc = gBase->xOpen(gBase, name, file, flags, outFlags);
  if (rc != SQLITE_OK || file->pMethods == nullptr) return rc;
  std::lock_guard lock(gTablesMutex);
  // Files that share a base table share one copy; only the first such open patches it and records
  // the way back.
  auto [table, added] = gTables.try_emplace(file->pMethods, *file->pMethods);
  if (added) {
    table->second.xSync = slowSync;
    gOriginals.emplace(&table->second, file->pMethods);
  }
  file->pMethods = &table->second;
  return rc;
}

int fwdDelete(sqlite3_vfs*, const char* name, int syncDir) { return gBase->xDelete(gBase, name, syncDir); }
int fwdAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return gBase->xAccess(gBase, name, flags, out);
}
int fwdFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return gBase->xFullPathname(gBase, name, n, out);
}
int fwdRandomness(sqlite3_vfs*, int n, char* out) { return gBase->xRandomness(gBase, n, out); }
int fwdSleep(sqlite3_vfs*, int us) { return gBase->xSleep(gBase, us); }
int fwdCurrentTime(sqlite3_vfs*, double* out) { return gBase->xCurrentTime(gBase, out); }
int fwdLastError(sqlite3_vfs*, int n, char* out) { return gBase->xGetLastError(gBase, n, out); }

}  // namespace

void installSlowSync(std::chrono::milliseconds delay) {
  gDelayMs = delay.count();
  if (gBase != nullptr) return;
  sqlite3_initialize();
  gBase = sqlite3_vfs_find(nullptr);
  gSlow.iVersion = 1;
  // The base builds its own file structure in the buffer SQLite allocates from this size, so the
  // sizes must match.
  gSlow.szOsFile = gBase->szOsFile;
  gSlow.mxPathname = gBase->mxPathname;
  gSlow.zName = "velmora-slow-sync";
  gSlow.xOpen = slowOpen;
  gSlow.xDelete = fwdDelete;
  gSlow.xAccess = fwdAccess;
  gSlow.xFullPathname = fwdFullPathname;
  gSlow.xRandomness = fwdRandomness;
  gSlow.xSleep = fwdSleep;
  gSlow.xCurrentTime = fwdCurrentTime;
  gSlow.xGetLastError = fwdLastError;
  // The 1 makes this the default; connections already open keep the VFS they were opened with.
  sqlite3_vfs_register(&gSlow, 1);
}

std::uint64_t slowSyncCount() { return gSyncs; }

}  // namespace velmora::bench
