#include "engine/director.h"
#include "engine/http.h"
#include "engine/task_queue.h"

namespace engine {

HttpClient& HttpClient::getInstance() {
  static HttpClient client(std::make_unique<CurlHttpBackend>(), Director::instance().getTaskQueue());
  return client;
}

HttpClient::HttpClient(std::unique_ptr<HttpBackend> backend, TaskQueue& queue)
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
  backend_->perform(request, timeouts_, [queue, alive, tag, callback](HttpResponse response) {
    response.tag = tag;
    queue->post([alive, callback, response = std::move(response)] {
      auto flag = alive.lock();
      if (flag && *flag && callback) callback(response);
    });
  });
}

void HttpClient::setBackend(std::unique_ptr<HttpBackend> backend) {
  backend_->shutdown();
  backend_ = std::move(backend);
}

void HttpClient::shutdown() { backend_->shutdown(); }

}  // namespace engine
