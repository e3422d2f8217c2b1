#include "hash_pool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace velmora::server {

HashPool::HashPool(unsigned threads, std::size_t queueLimit, int niceness)
    : queueLimit_(std::max<std::size_t>(1, queueLimit)) {
  for (unsigned i = 0; i < std::max(1u, threads); ++i) {
    threads_.emplace_back([this, niceness] {
      // On Linux a nice value is each thread's own, inherited from the thread that made it; a
      // refusal (none expected: lowering a priority is always allowed) leaves it as it was.
      if (niceness > 0) {
        const auto self = id_t(syscall(SYS_gettid));
        setpriority(PRIO_PROCESS, self, std::min(19, getpriority(PRIO_PROCESS, self) + niceness));
      }
      run();
    });
  }
}

HashPool::~HashPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool HashPool::trySubmit(std::function<void()> job, const std::function<void()>& beforeQueued) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || jobs_.size() >= queueLimit_) return false;
    if (beforeQueued) beforeQueued();
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void HashPool::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Jobs already accepted still run: each resumes a request that waits for its answer.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

std::size_t HashPool::waiting() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

}  // namespace velmora::server
