// The four exchanges of the game's client protocol, independent of the HTTP library: a request
// (method, path, the sign-up's UUID header, body) goes in, an answer (HTTP status, error code,
// LZ4-compressed JSON body) comes out. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "secret.h"
#include "storage.h"

namespace velmora::server {

// "error_cd" values; docs/server.md lists them.
namespace error_code {
inline constexpr int kSuccess = 100000;
inline constexpr int kMalformedBody = 200100;
inline constexpr int kMissingField = 200101;
inline constexpr int kBadLdata = 200200;
inline constexpr int kForgedLdata = 200201;
inline constexpr int kUnknownMember = 200202;
inline constexpr int kBodyTooLarge = 200300;
inline constexpr int kBadRequest = 200400;
inline constexpr int kTooManySignups = 200429;
inline constexpr int kUnknownPath = 200404;
inline constexpr int kMethodNotAllowed = 200405;
inline constexpr int kStoreFailure = 300000;
}  // namespace error_code

struct ProtocolRequest {
  std::string_view method;
  std::string_view path;  // without query, e.g. "/ver/cf"
  std::string_view body;
};

struct ProtocolAnswer {
  int httpStatus = 200;
  int errorCode = error_code::kSuccess;
  // Shared so that constant answers are built once; holds the length-prefixed LZ4 block.
  std::shared_ptr<const std::string> body;
};

struct AdSettings {
  int defaultFrequency = 3;
  int movieRewardPer = 25;
};

class Protocol {
 public:
  Protocol(Storage& storage, std::string secret, AdSettings ads);
  ~Protocol();

  ProtocolAnswer handle(const ProtocolRequest& request) const;
  // An error answer for failures found before the protocol sees the request (body too large).
  ProtocolAnswer errorAnswer(int httpStatus, int errorCode) const;

  // The text a sign-up answer signs: the member's id and keys.
  static std::string signedText(std::int64_t memberId, std::string_view numKey, std::string_view strKey);

 private:
  ProtocolAnswer signup(const ProtocolRequest& request) const;
  ProtocolAnswer versionCheck(const ProtocolRequest& request) const;
  ProtocolAnswer registration(const ProtocolRequest& request) const;
  // Checks ldata and sets *memberId; returns 0 or an error code.
  int verifyLdata(std::string_view ldata, std::int64_t* memberId) const;

  class DigestCache;

  Storage& storage_;
  HmacSha256 signer_;
  std::unique_ptr<DigestCache> digests_;
  std::shared_ptr<const std::string> successBody_;
  std::shared_ptr<const std::string> adSettingsBody_;
};

}  // namespace velmora::server
