// A few threads of their own for the slow work (the transfer exchanges' password hashes, and on
// PostgreSQL the address budgets' statements), with a bounded queue in front of them: the request threads
// hand a job over and go on serving, and when the queue is full the job is refused at once rather than waited
// for. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::server {

class HashPool {
 public:
  // `niceness` above 0 runs the threads that much lower in priority than the thread that makes
  // the pool (the system's nice value of each thread, at most 19), so that their work, when the
  // processor is short, waits for the threads that answer requests rather than delaying them.
  HashPool(unsigned threads, std::size_t queueLimit, int niceness = 0);
  // Runs the jobs already queued, then joins the threads.
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;

  // Queues `job` unless queueLimit jobs already wait; false when it was refused. `beforeQueued`
  // runs only for an accepted job, before any thread can start it (so that what the job's end
  // resumes is suspended first).
  bool trySubmit(std::function<void()> job, const std::function<void()>& beforeQueued);
  // Jobs queued that no thread has started yet.
  std::size_t waiting() const;

 private:
  void run();

  std::size_t queueLimit_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmora::server
