/*
 * Runs posted jobs one at a time, in order, on a background thread that the first post starts; one
 * mutex guards queue and flags.
 */
#include "data/SaveWriter.h"

#include <atomic>

namespace velmora::save {

namespace {
std::atomic<Writer*> gWriter{nullptr};
}

Writer& Writer::instance() {
  static Writer writer;
  gWriter = &writer;
  return writer;
}

// Null before the first instance() call and once destruction begins; never creates the writer.
Writer* Writer::ifMade() { return gWriter; }

Writer::~Writer() {
  gWriter = nullptr;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The thread finishes what was posted before it ends: no save is dropped at exit.
  if (thread_.joinable()) thread_.join();
}

void Writer::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void Writer::waitUntilIdle() {
  // A job waiting here would wait for its own end.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

std::size_t Writer::pending() const {
  std::lock_guard lock(mutex_);
  // The running job has already left the queue: two queued and one running give 3.
  return jobs_.size() + (running_ ? 1 : 0);
}

void Writer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    // Unlocked so that other threads, and the job itself, can post meanwhile.
    lock.unlock();
    job();
    lock.lock();
    running_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace velmora::save
