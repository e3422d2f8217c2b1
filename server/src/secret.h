// The server secret that signs members' sign-up answers, and the key material of new members.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct evp_mac_ctx_st;

namespace velmora::server {

// Reads the secret from path, or, when the file does not exist, creates it with 32 random bytes
// (hex text) readable by the owner only. Returns nullopt and sets *error on failure; the secret
// itself never appears in an error.
std::optional<std::string> loadOrCreateSecret(const std::filesystem::path& path, std::string* error);

// Random text from OpenSSL's generator: digits decimal digits, or hex characters for byteCount bytes.
std::optional<std::string> randomDigits(std::size_t digits);
std::optional<std::string> randomHex(std::size_t byteCount);

// HMAC-SHA256 under one key, set up once so that each message costs only the hashing. Thread-safe.
class HmacSha256 {
 public:
  explicit HmacSha256(std::string_view key);
  ~HmacSha256();
  HmacSha256(const HmacSha256&) = delete;
  HmacSha256& operator=(const HmacSha256&) = delete;
  // The MAC of message as 64 lowercase hex characters; empty if OpenSSL fails.
  std::string hex(std::string_view message) const;

 private:
  ::evp_mac_ctx_st* keyed_ = nullptr;
};

// HMAC-SHA256 of message under key, as 64 lowercase hex characters.
std::string hmacSha256Hex(std::string_view key, std::string_view message);
// SHA-256 of data, 32 raw bytes.
std::string sha256(std::string_view data);
// Equality that takes the same time wherever the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace velmora::server
