/*
 * Counts work in progress with an atomic, so different threads may call begin and end; each end
 * needs an earlier begin.
 */
#include "engine/realtime_work.h"

#include <atomic>
#include <cassert>

namespace engine {

namespace {
std::atomic<std::size_t> g_pending{0};
}

void RealTimeWork::begin() { ++g_pending; }

void RealTimeWork::end() {
  const std::size_t before = g_pending.fetch_sub(1);
  assert(before > 0 && "RealTimeWork::end without begin");
  (void)before;
}

std::size_t RealTimeWork::pending() { return g_pending.load(); }

}  // namespace engine
