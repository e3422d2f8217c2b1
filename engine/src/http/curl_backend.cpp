#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

#include "engine/http.h"

namespace engine {
namespace {

// One transfer from the moment it is handed to the worker until its answer is given.
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;  // curl reads the POST body from here during the transfer
  HttpResponse response;
  std::size_t maxBodyBytes = 0;
  bool tooLarge = false;
  std::function<void(HttpResponse)> done;
  char error[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    // Curl reads this list during the transfer and does not copy it, so it is freed here and not
    // after the setup.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
  }
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // With a limit of 100 and 90 bytes held, a chunk of 10 is taken and one of 11 ends the transfer.
  if (t->response.body.size() + size * count > t->maxBodyBytes) {
    t->tooLarge = true;
    return 0;  // curl ends the transfer with a write error
  }
  t->response.body.append(data, size * count);
  return size * count;
}

std::string lowerName(const std::string& line) {
  std::string name = line.substr(0, line.find(':'));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return name;
}

// curl drops a header given as "Name:" and sends "Name;" as a header with an empty value; lines with
// line breaks or without a name are not headers and are left out.
curl_slist* buildHeaders(const HttpRequest& request) {
  curl_slist* list = nullptr;
  bool hasAccept = false, hasContentType = false;
  for (const std::string& line : request.headers) {
    std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos || line.find_first_of("\r\n") != std::string::npos) continue;
    std::string name = lowerName(line);
    hasAccept |= name == "accept";
    hasContentType |= name == "content-type";
    std::string value = line.substr(colon + 1);
    // Turns "X-Token:" into "X-Token;", also when just blanks follow the colon, so the header is
    // sent empty instead of dropped.
    bool empty = value.find_first_not_of(" \t") == std::string::npos;
    list = curl_slist_append(list, empty ? (line.substr(0, colon) + ";").c_str() : line.c_str());
  }
  // Headers curl would add on its own unless told not to.
  if (!hasAccept) list = curl_slist_append(list, "Accept:");
  if (request.method == HttpMethod::Post) {
    if (!hasContentType) list = curl_slist_append(list, "Content-Type:");
    // Otherwise curl may announce a larger body with Expect: 100-continue and wait for the server
    // before sending it.
    list = curl_slist_append(list, "Expect:");
  }
  return list;
}

std::unique_ptr<Transfer> makeTransfer(const HttpRequest& request, const HttpTimeouts& timeouts,
                                       const std::string& caBundle, const std::string& proxy) {
  auto t = std::make_unique<Transfer>();
  t->easy = curl_easy_init();
  if (!t->easy) return nullptr;
  t->body = request.body;
  t->headers = buildHeaders(request);
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  // The environment's proxy settings (http_proxy, https_proxy, ALL_PROXY) are never read: an empty
  // proxy turns them off. A named proxy carries https only, as a tunnel it cannot read; plain http
  // (loopback only) never goes through it, since it would see the credentials in the clear.
  const bool tunnelled = !proxy.empty() && request.url.rfind("https://", 0) == 0;
  curl_easy_setopt(e, CURLOPT_PROXY, tunnelled ? proxy.c_str() : "");
  if (tunnelled) curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, 1L);
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBundle.empty()) {
    // Only the bundle's certificates, not the system's folder of them besides.
    curl_easy_setopt(e, CURLOPT_CAINFO, caBundle.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMillis);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeouts.totalMillis);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
  t->maxBodyBytes = request.maxBodyBytes;
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  if (request.method == HttpMethod::Post) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  return t;
}

void finish(Transfer& t, CURLcode code) {
  if (code == CURLE_OK) {
    // Success means that an answer arrived: a 404 or 500 also ends here, so callers have to look
    // at statusCode.
    t.response.succeeded = true;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.response.statusCode);
  } else {
    t.response.succeeded = false;
    // Part of the body may have arrived before the failure.
    t.response.body.clear();
    t.response.error = t.tooLarge ? "answer larger than " + std::to_string(t.maxBodyBytes) + " bytes"
                                  : (t.error[0] ? t.error : curl_easy_strerror(code));
  }
}

HttpResponse failedWith(std::string error) {
  HttpResponse failed;
  failed.error = std::move(error);
  return failed;
}

bool isLoopbackHost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (host == "localhost" || host == "[::1]") return true;
  in_addr v4{};
  // inet_aton would also take "127.1" or "2130706433", which curl reads the same way; only the
  // dotted quad counts here, and anything else is treated as a remote host.
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace

bool sendsInTheClear(const std::string& url) {
  CURLU* parsed = curl_url();
  char* scheme = nullptr;
  char* host = nullptr;
  bool clear = false;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && std::string(scheme) == "http") {
    clear = curl_url_get(parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK || !isLoopbackHost(host);
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parsed);
  return clear;
}

struct CurlHttpBackend::Worker {
  CURLM* multi = nullptr;
  std::thread thread;
  std::mutex mutex;
  std::vector<std::unique_ptr<Transfer>> incoming;  // guarded by mutex
  bool stopping = false;                            // guarded by mutex
  std::vector<std::unique_ptr<Transfer>> active;    // worker thread only

  void run() {
    while (true) {
      {
        // Held just while taking over new transfers, so perform() does not wait for network work
        // or done calls.
        std::lock_guard lock(mutex);
        if (stopping) break;
        for (auto& t : incoming) {
          curl_multi_add_handle(multi, t->easy);
          active.push_back(std::move(t));
        }
        incoming.clear();
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      collectFinished();
      // Sleeps until a socket is active, a timeout of curl's is due or a second has passed.
      // curl_multi_wakeup() cuts this short, also when called just before the wait begins.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // An easy handle has to leave the multi handle before Transfer's destructor cleans it up.
    for (auto& t : active) curl_multi_remove_handle(multi, t->easy);
    active.clear();
  }

  void collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Handle and result are read first, as removing the handle invalidates msg.
      CURL* easy = msg->easy_handle;
      CURLcode code = msg->data.result;
      curl_multi_remove_handle(multi, easy);
      auto it = std::find_if(active.begin(), active.end(), [&](auto& t) { return t->easy == easy; });
      if (it == active.end()) continue;
      std::unique_ptr<Transfer> t = std::move(*it);
      active.erase(it);
      finish(*t, code);
      t->done(std::move(t->response));
    }
  }
};

CurlHttpBackend::CurlHttpBackend(std::string caBundle, std::optional<std::string> proxy)
    : worker_(std::make_unique<Worker>()),
      caBundle_(std::move(caBundle)),
      proxy_(proxy ? std::move(*proxy) : std::string(VELMORA_HTTP_PROXY)) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  worker_->multi = curl_multi_init();
  worker_->thread = std::thread([w = worker_.get()] { w->run(); });
}

CurlHttpBackend::~CurlHttpBackend() {
  shutdown();
  curl_multi_cleanup(worker_->multi);
}

void CurlHttpBackend::perform(const HttpRequest& request, const HttpTimeouts& timeouts,
                              std::function<void(HttpResponse)> done) {
  const bool clear = sendsInTheClear(request.url);
  auto transfer = clear ? nullptr : makeTransfer(request, timeouts, caBundle_, proxy_);
  {
    std::lock_guard lock(worker_->mutex);
    if (worker_->stopping) return;
    if (clear) {
      done(failedWith("plain http is sent only to loopback hosts; use https for " + request.url));
      return;
    }
    if (!transfer) {
      done(failedWith("cannot create a transfer"));
      return;
    }
    transfer->done = std::move(done);
    worker_->incoming.push_back(std::move(transfer));
  }
  curl_multi_wakeup(worker_->multi);
}

void CurlHttpBackend::shutdown() {
  {
    std::lock_guard lock(worker_->mutex);
    if (worker_->stopping && !worker_->thread.joinable()) return;
    worker_->stopping = true;
    worker_->incoming.clear();
  }
  curl_multi_wakeup(worker_->multi);
  // Once the worker is joined, no done function runs any more and the multi handle can be cleaned
  // up.
  if (worker_->thread.joinable()) worker_->thread.join();
}

}  // namespace engine
