/*
 * Sends every request through perform(), which the public functions call with different arguments:
 * a null body makes a GET, a plain body is handed to libcurl whole, and a chunked one is pulled
 * piece by piece from a Source by readChunk. Each call has its own handle, so no connection or
 * option carries over to the next. The answer gathers in `raw` and is decoded into `text` only
 * after a complete transfer; json() and errorCode() parse that text anew each time.
 */
#include "server/server_client.h"

#include <curl/curl.h>

#include <cstring>

#include "codecs/DataConverter.h"

namespace velmora::testing {
namespace {

// Returning less than the size offered would make libcurl abort the transfer.
std::size_t append(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

struct Source {
  const std::string* body;
  std::size_t offset = 0;
};

// At most 1000 bytes a call: a 2500-byte body leaves as 1000, 1000 and 500, and the 0 returned
// next ends it.
std::size_t readChunk(char* buffer, std::size_t size, std::size_t n, void* user) {
  auto* source = static_cast<Source*>(user);
  std::size_t left = source->body->size() - source->offset;
  std::size_t take = std::min(left, std::min(size * n, std::size_t(1000)));
  std::memcpy(buffer, source->body->data() + source->offset, take);
  source->offset += take;
  return take;
}

ServerReply perform(const std::string& url, const std::string* body, const std::vector<std::string>& headers,
                    bool chunked, const std::string& caBundle = "") {
  ServerReply reply;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  // An empty value removes the header, so libcurl does not hold back a larger body waiting for
  // "100 Continue".
  list = curl_slist_append(list, "Expect:");
  if (chunked) list = curl_slist_append(list, "Transfer-Encoding: chunked");
  Source source{body};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  if (!caBundle.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
    // Clears the default certificate directory too, so that the bundle alone decides.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.raw);
  if (body && chunked) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readChunk);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
  } else if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
  }
  // An HTTP error status still counts as transferred. After a failed transfer `status` stays 0 and
  // `text` empty, though `raw` may hold part of a body.
  if (curl_easy_perform(curl) == CURLE_OK) {
    reply.transferred = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.text = DataConverter::lz4_uncompress(reply.raw);
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace

rapidjson::Document ServerReply::json() const {
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  return doc;
}

int ServerReply::errorCode() const {
  rapidjson::Document doc = json();
  // The checks run in this order because RapidJSON asserts when a member is looked up in a
  // non-object or read as the wrong type.
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("error_cd") || !doc["error_cd"].IsInt()) return -1;
  return doc["error_cd"].GetInt();
}

ServerReply post(const std::string& url, const std::string& body, const std::vector<std::string>& headers,
                 const std::string& caBundle) {
  return perform(url, &body, headers, false, caBundle);
}

ServerReply get(const std::string& url, const std::string& caBundle) {
  return perform(url, nullptr, {}, false, caBundle);
}

ServerReply postChunked(const std::string& url, const std::string& body) { return perform(url, &body, {}, true); }

std::string ldataOf(const ServerReply& signup) { return DataConverter::base64_encode_text(signup.text); }

}  // namespace velmora::testing
