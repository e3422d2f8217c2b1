/*
 * Runs a libmicrohttpd daemon whose connection threads record requests and answer them from state
 * the test sets. The library calls onRequest several times per request: first with headers, then
 * with body pieces, then with no data, when the request is recorded and answered. Recorded
 * requests, the answer and the hold flag are guarded by mutex_, and changed_ signals both arrivals
 * and releases.
 */
#include "http/recording_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>

namespace velmora::testing {
namespace {

// Gathers one request across the onRequest calls. It is owned through the library's per-request
// context pointer and freed in onCompleted.
struct Pending {
  SeenRequest request;
};

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  // The library passes null for a header without a value; it is stored as an empty string.
  static_cast<SeenRequest*>(cls)->headers.emplace_back(key, value ? value : "");
  return MHD_YES;
}

}  // namespace

struct RecordingServerAccess {
  static MHD_Result onRequest(void* self, MHD_Connection* c, const char* url, const char* method, const char*,
                              const char* data, std::size_t* size, void** context);
  static void onCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode);
};

RecordingServer::~RecordingServer() { stop(); }

bool RecordingServer::start(const std::string& keyPem, const std::string& certPem) {
  // Kept as members because the daemon is given pointers into them, and url() picks its scheme
  // from key_.
  key_ = keyPem;
  cert_ = certPem;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system choose a free one, which is read back after the start.
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A held request blocks its own connection thread, so others can still arrive.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION;
  if (!key_.empty()) flags |= MHD_USE_TLS;
  auto handler = &RecordingServerAccess::onRequest;
  auto completed = &RecordingServerAccess::onCompleted;
  if (key_.empty()) {
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, handler, this, MHD_OPTION_SOCK_ADDR, &addr,
                               MHD_OPTION_NOTIFY_COMPLETED, completed, this, MHD_OPTION_END);
  } else {
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, handler, this, MHD_OPTION_SOCK_ADDR, &addr,
                               MHD_OPTION_NOTIFY_COMPLETED, completed, this, MHD_OPTION_HTTPS_MEM_KEY,
                               key_.c_str(), MHD_OPTION_HTTPS_MEM_CERT, cert_.c_str(), MHD_OPTION_END);
  }
  if (!daemon_) return false;
  port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
  return true;
}

void RecordingServer::stop() {
  // Must come first: stopping the daemon waits for its connection threads, which would stay
  // blocked while answers are held.
  release();
  if (daemon_) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

std::string RecordingServer::url(const std::string& path) const {
  return std::string(key_.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void RecordingServer::setAnswer(unsigned status, std::string body) {
  std::lock_guard lock(mutex_);
  status_ = status;
  body_ = std::move(body);
}

void RecordingServer::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void RecordingServer::release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  // Wakes everyone, because held handlers and waitForRequests() share this condition variable.
  changed_.notify_all();
}

void RecordingServer::waitForRequests(std::size_t n) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return seen_.size() >= n; });
}

std::vector<SeenRequest> RecordingServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

MHD_Result RecordingServerAccess::onRequest(void* self, MHD_Connection* c, const char* url, const char* method,
                                           const char*, const char* data, std::size_t* size, void** context) {
  auto* server = static_cast<RecordingServer*>(self);
  auto* pending = static_cast<Pending*>(*context);
  if (!pending) {
    pending = new Pending;
    pending->request.method = method;
    pending->request.path = url;
    MHD_get_connection_values(c, MHD_HEADER_KIND, &collectHeader, &pending->request);
    *context = pending;
    return MHD_YES;
  }
  if (*size) {
    // A body may arrive in pieces. Setting the size to 0 tells the library that the piece was
    // consumed.
    pending->request.body.append(data, *size);
    *size = 0;
    return MHD_YES;
  }
  std::string body;
  unsigned status;
  {
    std::unique_lock lock(server->mutex_);
    // Recorded before waiting, so held requests are already visible to the test. The answer is
    // read after the wait, so a change made during a hold applies.
    server->seen_.push_back(pending->request);
    server->changed_.notify_all();
    server->changed_.wait(lock, [&] { return !server->held_; });
    status = server->status_;
    body = server->body_;
  }
  // The library must copy the bytes because body is destroyed when this function returns.
  MHD_Response* response = MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
  MHD_Result queued = MHD_queue_response(c, status, response);
  // Drops just this function's reference; a queued response keeps its own.
  MHD_destroy_response(response);
  return queued;
}

void RecordingServerAccess::onCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  delete static_cast<Pending*>(*context);
  *context = nullptr;
}

}  // namespace velmora::testing
