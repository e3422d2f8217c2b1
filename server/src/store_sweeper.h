// The store's housekeeping on a thread of its own, one per server instance: the per-address
// budgets that are full again, the transfer codes kept past their time and the members that never
// registered go, a bounded batch per statement and a bounded number of batches per round. No
// request thread ever runs a purge, so a table grown by a flood costs its requests nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::server {

class Storage;

struct SweepSettings {
  std::chrono::milliseconds interval{1000};  // between rounds
  int batch = 256;                           // rows one purge statement deletes at most
  int batchesPerRound = 16;                  // statements of one kind in one round at most
  std::int64_t keepEndedTransferSeconds = 30 * 24 * 3600;
  // A member that has not registered this long after its sign-up goes; 0 keeps them all.
  std::int64_t keepUnregisteredSeconds = 30 * 24 * 3600;
  // Seconds on the clock the budgets are kept on, and on the one the members' and codes' times
  // are written with; empty: the system's.
  std::function<double()> budgetClock;
  std::function<std::int64_t()> recordClock;
};

// What one round removed, by kind.
struct SweepRound {
  int budgets = 0;
  int transfers = 0;
  int members = 0;
  bool failed = false;  // a purge failed; the next round tries again
};

class StoreSweeper {
 public:
  StoreSweeper(Storage& storage, SweepSettings settings);
  ~StoreSweeper();

  void start();
  void stop();
  // One round on the calling thread (the thread's rounds are this too).
  SweepRound sweepOnce();

 private:
  void run();

  Storage& storage_;
  SweepSettings settings_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velmora::server
