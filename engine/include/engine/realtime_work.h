// Work that runs in real time while the game runs on a virtual clock: an HTTP transfer, a screen
// capture being written, a sound being started. A host that runs frames faster than real time
// (scripted runs) waits before the next frame while any such work is pending, so a script gives
// the same result fast or slow. Thread-safe; begin() and end() must pair up.
#pragma once

#include <cstddef>

namespace engine {

class RealTimeWork {
 public:
  static void begin();
  // Called once the work's result has been handed to the main thread (posted to its task queue).
  static void end();
  static std::size_t pending();
};

// Calls begin() now and end() when it goes out of scope, unless release() handed the end on.
class RealTimeWorkScope {
 public:
  RealTimeWorkScope() { RealTimeWork::begin(); }
  ~RealTimeWorkScope() {
    if (active_) RealTimeWork::end();
  }
  RealTimeWorkScope(const RealTimeWorkScope&) = delete;
  RealTimeWorkScope& operator=(const RealTimeWorkScope&) = delete;
  void release() { active_ = false; }

 private:
  bool active_ = true;
};

}  // namespace engine
