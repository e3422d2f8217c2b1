/*
 * Sends requests through a replaceable backend and brings the answers back to the main thread.
 * send() gives the backend a function that posts the callback to the task queue, so callbacks run
 * when the queue does, not on the backend's thread. The shared alive_ flag cancels callbacks still
 * queued when the client is destroyed.
 */
#include "engine/http.h"

#include <atomic>

#include "engine/director.h"
#include "engine/realtime_work.h"
#include "engine/task_queue.h"

namespace engine {

namespace {

// One request in flight as real-time work: it ends when the answer has been posted to the main
// thread, or when the backend drops the request without answering (shut down).
class TransferWork {
 public:
  TransferWork() { RealTimeWork::begin(); }
  ~TransferWork() { end(); }
  TransferWork(const TransferWork&) = delete;
  TransferWork& operator=(const TransferWork&) = delete;
  void end() {
    // Both send()'s answer function and the destructor get here; the exchange lets just the first
    // of them end the work.
    if (!ended_.exchange(true)) RealTimeWork::end();
  }

 private:
  std::atomic<bool> ended_{false};
};

}  // namespace

HttpClient& HttpClient::instance() {
  static HttpClient client(std::make_unique<CurlHttpBackend>(), Director::instance().getTaskQueue());
  return client;
}

HttpClient::HttpClient(std::shared_ptr<HttpBackend> backend, TaskQueue& queue)
    : backend_(std::move(backend)), queue_(queue), alive_(std::make_shared<bool>(true)) {}

HttpClient::~HttpClient() {
  shutdown();
  *alive_ = false;
}

void HttpClient::send(HttpRequest request) {
  HttpCallback callback = std::move(request.callback);
  std::string tag = request.tag;
  std::weak_ptr<bool> alive = alive_;
  TaskQueue* queue = &queue_;
  auto work = std::make_shared<TransferWork>();
  backend_->perform(request, timeouts_, [queue, alive, tag, callback, work](HttpResponse response) {
    response.tag = tag;
    queue->post([alive, callback, response = std::move(response)] {
      auto flag = alive.lock();
      if (flag && *flag && callback) callback(response);
    });
    // Comes after the post, so the work does not end before the answer is queued.
    work->end();
  });
}

void HttpClient::setBackend(std::shared_ptr<HttpBackend> backend) {
  backend_->shutdown();
  // A null argument restores a fresh curl backend.
  backend_ = backend ? std::move(backend) : std::make_shared<CurlHttpBackend>();
}

void setHttpBackend(std::shared_ptr<HttpBackend> backend) { HttpClient::instance().setBackend(std::move(backend)); }

void HttpClient::shutdown() { backend_->shutdown(); }

}  // namespace engine
