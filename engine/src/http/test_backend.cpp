/*
 * Records HTTP requests instead of sending them and lets a caller supply the answers. Each
 * accepted request adds one entry to recorded_ and one callback to pending_ under the same lock,
 * so an index means the same request in both.
 */
#include "engine/http.h"

namespace engine {

void TestHttpBackend::perform(const HttpRequest& request, const HttpTimeouts& timeouts,
                              std::function<void(HttpResponse)> done) {
  std::lock_guard lock(mutex_);
  if (shutDown_) return;
  Recorded entry{request, timeouts, false};
  entry.request.callback = nullptr;
  recorded_.push_back(std::move(entry));
  pending_.push_back(std::move(done));
}

void TestHttpBackend::shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  // Slots are emptied, not erased, to keep the indexes aligned; respond still marks such a request
  // answered but calls nothing.
  for (auto& done : pending_) done = nullptr;
}

std::vector<TestHttpBackend::Recorded> TestHttpBackend::requests() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

std::size_t TestHttpBackend::unanswered() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const Recorded& r : recorded_) n += r.answered ? 0 : 1;
  return n;
}

bool TestHttpBackend::respond(std::size_t index, HttpResponse response) {
  std::function<void(HttpResponse)> done;
  {
    std::lock_guard lock(mutex_);
    if (index >= recorded_.size() || recorded_[index].answered) return false;
    recorded_[index].answered = true;
    response.tag = recorded_[index].request.tag;
    done = std::move(pending_[index]);
  }
  // Runs outside the lock, since the callback may call perform, which locks mutex_ again.
  if (done) done(std::move(response));
  return true;
}

bool TestHttpBackend::respondNext(HttpResponse response) {
  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    while (index < recorded_.size() && recorded_[index].answered) ++index;
  }
  // With nothing left to answer, index equals the size and respond returns false.
  return respond(index, std::move(response));
}

}  // namespace engine
