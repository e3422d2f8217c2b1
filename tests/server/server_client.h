// Blocking HTTP calls to the game server for tests, with the answer's LZ4 block decoded.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace velmora::testing {

struct ServerReply {
  bool transferred = false;  // a status line arrived
  long status = 0;
  std::string raw;   // the body as received
  std::string text;  // the body through DataConverter::lz4_uncompress
  rapidjson::Document json() const;  // text parsed (an object when the server answered properly)
  int errorCode() const;             // "error_cd", or -1 when absent
};

// An https URL's certificate is checked against the system's store, or against the authorities
// in the PEM file `caBundle` only.
ServerReply post(const std::string& url, const std::string& body,
                 const std::vector<std::string>& headers = {}, const std::string& caBundle = "");
ServerReply get(const std::string& url, const std::string& caBundle = "");
// A POST whose body is sent in chunks without a length.
ServerReply postChunked(const std::string& url, const std::string& body);

// The sign-up answer as the game keeps it: Base64 of the decoded text.
std::string ldataOf(const ServerReply& signup);

}  // namespace velmora::testing
