// An SQLite VFS layer that makes every file sync take longer, as a phone's slow flash does: it
// becomes the default VFS, over the one that was the default, and adds a fixed delay before each
// xSync of every file opened through it (the save's cipher layer stores through the default VFS).
#pragma once

#include <chrono>
#include <cstdint>

namespace velmora::bench {

// Registers the layer as the default VFS, once per process; later calls only change the delay.
void installSlowSync(std::chrono::milliseconds delay);
// Syncs through the layer so far.
std::uint64_t slowSyncCount();

}  // namespace velmora::bench
