// The HTTP client: requests are performed on a worker thread and their answers are handed to the
// main thread, where each request's callback runs during a Director tick (from the task queue).
//
// HttpClient sends through a backend: CurlHttpBackend (libcurl, TLS certificates verified) in the
// game, TestHttpBackend in tests, which records requests and lets the test answer them.
// Only the headers a request lists are sent, beside the ones HTTP itself needs (docs/http.md).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class TaskQueue;

enum class HttpMethod { Get, Post };

struct HttpResponse {
  bool succeeded = false;  // the transfer completed and an HTTP status arrived (any status)
  long statusCode = 0;
  std::string body;        // the body bytes as received
  std::string error;       // why the transfer failed; empty when it succeeded
  std::string tag;         // the request's tag
};

using HttpCallback = std::function<void(const HttpResponse&)>;

struct HttpRequest {
  std::string url;
  HttpMethod method = HttpMethod::Get;
  // Header lines "Name: value"; a line with an empty value sends the header with an empty value.
  std::vector<std::string> headers;
  std::string body;  // sent as is with a POST
  std::string tag;
  HttpCallback callback;  // runs on the main thread; may be empty
  // A larger answer body ends the transfer as failed ("answer larger than N bytes"), so that a
  // server cannot make the client hold an unbounded answer.
  std::size_t maxBodyBytes = 1 << 20;
};

struct HttpTimeouts {
  long connectMillis = 10000;
  long totalMillis = 30000;
};

// Performs transfers. perform() is called on the main thread and returns at once; done is then
// called exactly once, on any thread, unless the backend is shut down first.
class HttpBackend {
 public:
  virtual ~HttpBackend() = default;
  virtual void perform(const HttpRequest& request, const HttpTimeouts& timeouts,
                       std::function<void(HttpResponse)> done) = 0;
  // Abandons the transfers in flight without calling their done; later performs are dropped.
  virtual void shutdown() = 0;
};

// libcurl on one worker thread that runs every transfer at once. TLS peers are verified: against
// the system's certificate store, or when `caBundle` names a PEM file, against the certificates in
// that file only (tests trust a certificate authority of their own so). Plain http is sent only to
// loopback hosts (sendsInTheClear); other http URLs fail without a connection. No proxy from the
// environment is ever used: only `proxy` (a URL; nullopt: the build setting VELMORA_HTTP_PROXY,
// empty by default; empty: none), and only for https, as a tunnel.
class CurlHttpBackend : public HttpBackend {
 public:
  explicit CurlHttpBackend(std::string caBundle = "", std::optional<std::string> proxy = std::nullopt);
  ~CurlHttpBackend() override;
  void perform(const HttpRequest& request, const HttpTimeouts& timeouts,
               std::function<void(HttpResponse)> done) override;
  void shutdown() override;

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
  std::string caBundle_;
  std::string proxy_;
};

// True for an http:// URL whose host is not a loopback address (127.0.0.0/8, [::1], localhost):
// its requests, member credentials and passwords included, would cross a network unencrypted.
bool sendsInTheClear(const std::string& url);

// Records every request; a test answers them in any order.
class TestHttpBackend : public HttpBackend {
 public:
  struct Recorded {
    HttpRequest request;  // without its callback
    HttpTimeouts timeouts;
    bool answered = false;
  };

  void perform(const HttpRequest& request, const HttpTimeouts& timeouts,
               std::function<void(HttpResponse)> done) override;
  void shutdown() override;

  // Copies of every request seen, in the order they were sent.
  std::vector<Recorded> requests() const;
  std::size_t unanswered() const;
  // Answers request number index (0 = first sent); the response's tag is filled in. Returns false
  // when there is no such request or it was answered already.
  bool respond(std::size_t index, HttpResponse response);
  // Answers the oldest unanswered request.
  bool respondNext(HttpResponse response);

 private:
  mutable std::mutex mutex_;
  std::vector<Recorded> recorded_;
  std::vector<std::function<void(HttpResponse)>> pending_;
  bool shutDown_ = false;
};

class HttpClient {
 public:
  // The process's client: libcurl, answers on the Director's task queue.
  static HttpClient& instance();

  // A client that delivers answers through queue (which must outlive it).
  HttpClient(std::shared_ptr<HttpBackend> backend, TaskQueue& queue);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request; returns at once. Call on the main thread.
  void send(HttpRequest request);

  void setTimeouts(HttpTimeouts timeouts) { timeouts_ = timeouts; }
  HttpTimeouts getTimeouts() const { return timeouts_; }

  // Replaces the backend (nullptr: a new libcurl one); the old one is shut down first, so the
  // answers it still owed are dropped.
  void setBackend(std::shared_ptr<HttpBackend> backend);
  HttpBackend& getBackend() { return *backend_; }

  // Shuts the backend down: transfers in flight are abandoned and their callbacks never run.
  void shutdown();

 private:
  std::shared_ptr<HttpBackend> backend_;
  TaskQueue& queue_;
  HttpTimeouts timeouts_;
  // Shared with queued answers so that an answer arriving after this client is gone does nothing.
  std::shared_ptr<bool> alive_;
};

// Installs the backend of the process's client (tests install a TestHttpBackend); nullptr restores
// libcurl. Answers the old backend still owed are dropped.
void setHttpBackend(std::shared_ptr<HttpBackend> backend);

}  // namespace engine
