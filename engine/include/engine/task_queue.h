// Work handed to the main thread from other threads (HTTP answers, capture results, sound ends).
// post() may be called from any thread; the Director runs the queue at the start of every tick.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class TaskQueue {
 public:
  void post(std::function<void()> task);
  // Runs the tasks posted before this call, in order. Tasks posted while running wait.
  void runPending();
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

}  // namespace engine
