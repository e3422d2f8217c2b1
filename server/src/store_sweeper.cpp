/*
 * Deletes expired rows from the store in rounds, on one background thread or on the caller's
 * through sweepOnce. Starting the thread runs a round at once, then one after each interval until
 * stop() sets the flag, wakes the wait and joins. The mutex guards only that flag, never the
 * purges.
 */
#include "store_sweeper.h"

#include "storage.h"

namespace velmora::server {

StoreSweeper::StoreSweeper(Storage& storage, SweepSettings settings)
    : storage_(storage), settings_(std::move(settings)) {}

StoreSweeper::~StoreSweeper() { stop(); }

void StoreSweeper::start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void StoreSweeper::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

SweepRound StoreSweeper::sweepOnce() {
  SweepRound round;
  using std::chrono::system_clock;
  const double at = settings_.budgetClock
                        ? settings_.budgetClock()
                        : std::chrono::duration<double>(system_clock::now().time_since_epoch()).count();
  const std::int64_t whole =
      settings_.recordClock
          ? settings_.recordClock()
          : std::chrono::duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count();
  // Each kind batch after batch while a batch comes back full, up to the round's bound: a
  // backlog drains over a few rounds and never holds the store for long.
  auto drain = [&](int* total, auto&& purge) {
    // With a batch of 256, 600 rows go as 256, 256 and 88, and the short batch ends the loop. A
    // failure ends this kind alone; the other kinds still run and earlier batches stay counted.
    for (int i = 0; i < settings_.batchesPerRound; ++i) {
      int removed = 0;
      if (purge(&removed) != StoreStatus::ok) {
        round.failed = true;
        return;
      }
      *total += removed;
      if (removed < settings_.batch) return;
    }
  };
  drain(&round.budgets, [&](int* n) { return storage_.purgeAddressBudgets(at, settings_.batch, n); });
  drain(&round.transfers, [&](int* n) {
    return storage_.purgeTransfers(whole, settings_.keepEndedTransferSeconds, settings_.batch, n);
  });
  if (settings_.keepUnregisteredSeconds > 0) {
    drain(&round.members, [&](int* n) {
      return storage_.purgeUnregisteredMembers(whole, settings_.keepUnregisteredSeconds, settings_.batch, n);
    });
  }
  return round;
}

void StoreSweeper::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Unlocked so that stop() can set the flag during a round, though its join still waits for
    // that round to end.
    lock.unlock();
    sweepOnce();
    lock.lock();
    // The predicate is tested before sleeping, so a stop made during the sweep is not missed.
    wake_.wait_for(lock, settings_.interval, [&] { return stopping_; });
  }
}

}  // namespace velmora::server
