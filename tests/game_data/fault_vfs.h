// A fault-injecting SQLite VFS for crash simulations of the save: it passes every call through
// to the system's default VFS, but keeps the writes of each file in memory until that file is
// synced, as a disk cache does. At the n-th write or sync after arming it injects one fault:
//   - power loss: every write not yet synced is dropped (or, torn, only the first half of the
//     last one reaches the disk) and every later call fails, as if the machine stopped;
//   - full disk: that write and every later one fail with SQLITE_FULL;
//   - I/O error: that one call fails with SQLITE_IOERR.
// After disarming, the files are as the disk would hold them after a restart.
//
// Registered under the name "velmora-faults"; one instance per process; tests only.
#pragma once

#include <string>

namespace velmora::testing {

enum class Fault { PowerLoss, TornPowerLoss, DiskFull, IoError };

class FaultVfs {
 public:
  static FaultVfs& instance();
  static constexpr const char* kName = "velmora-faults";

  // The fault happens at the n-th write or sync (1 = the first) from now on.
  void arm(Fault fault, int n);
  // Ends the fault; unsynced writes of a power loss stay lost.
  void disarm();
  // Whether the armed fault has happened.
  bool fired() const;
  // Writes and syncs counted since arming.
  int operations() const;

 private:
  FaultVfs();
};

}  // namespace velmora::testing
