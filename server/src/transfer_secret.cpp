/*
 * Makes and checks the two secrets of a transfer: a random code and a password digest. Codes are
 * drawn from OpenSSL's generator, and typed ones are brought to the same upper-case form.
 * passwordDigest writes the iteration count and salt next to the PBKDF2 result, and
 * passwordMatches reads them back to repeat the computation, so digests made with different counts
 * stay checkable.
 */
#include "transfer_secret.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

#include "secret.h"

namespace velmora::server {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kDigestBytes = 32;
// Bounds the work that one digest can cost, and keeps the count within int for OpenSSL.
constexpr unsigned kMaxIterations = 10'000'000;

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::optional<std::vector<unsigned char>> unhex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Both characters must be consumed: "ff" gives 255, while "4g" stops after the 4 and is
    // refused.
    auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, out[i], 16);
    if (ec != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
  }
  return out;
}

std::string pbkdf2(std::string_view password, const unsigned char* salt, std::size_t saltSize, unsigned iterations) {
  unsigned char digest[kDigestBytes];
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, int(saltSize), int(iterations), EVP_sha256(),
                        int(sizeof digest), digest) != 1) {
    return {};
  }
  return hex(digest, sizeof digest);
}

}  // namespace

std::optional<std::string> newTransferCode() {
  // Five random bits per character; values past the alphabet's 31 characters are drawn again, so
  // every character is equally likely.
  std::string code;
  while (code.size() < kTransferCodeLength) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
    for (unsigned char b : bytes) {
      // The low five bits give 0 to 31, and only 31 is dropped: byte 41 gives 9, the letter B,
      // while byte 63 gives 31 and is skipped.
      unsigned value = b & 31u;
      if (value < kTransferCodeAlphabet.size() && code.size() < kTransferCodeLength) {
        code += kTransferCodeAlphabet[value];
      }
    }
  }
  return code;
}

std::optional<std::string> normalisedTransferCode(std::string_view text) {
  if (text.size() != kTransferCodeLength) return std::nullopt;
  std::string code;
  for (char c : text) {
    // Raised before the lookup, so a typed "l" or "o" is refused just like "L" or "O". Spaces and
    // hyphens are refused too.
    char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (kTransferCodeAlphabet.find(upper) == std::string_view::npos) return std::nullopt;
    code += upper;
  }
  return code;
}

bool isTransferPassword(std::string_view password) {
  if (password.size() < 4 || password.size() > 32) return false;
  for (char c : password) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

std::string passwordDigest(std::string_view password, unsigned iterations) {
  unsigned char salt[kSaltBytes];
  // The same limits as in passwordMatches, so a digest made here is not turned down there for its
  // count.
  if (iterations == 0 || iterations > kMaxIterations || RAND_bytes(salt, sizeof salt) != 1) return {};
  std::string digest = pbkdf2(password, salt, sizeof salt, iterations);
  if (digest.empty()) return {};
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + hex(salt, sizeof salt) + "$" + digest;
}

bool passwordMatches(std::string_view password, std::string_view stored) {
  constexpr std::string_view kScheme = "pbkdf2-sha256$";
  if (stored.substr(0, kScheme.size()) != kScheme) return false;
  std::string_view rest = stored.substr(kScheme.size());
  std::size_t a = rest.find('$');
  // Keeps npos as it is, since npos + 1 would wrap to 0 and search from the start.
  std::size_t b = a == std::string_view::npos ? a : rest.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  unsigned iterations = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + a, iterations);
  if (ec != std::errc() || end != rest.data() + a || iterations == 0 || iterations > kMaxIterations) return false;
  // For "1000$", 32 salt characters and "$", a is 4 and b is 37, so this takes the 32 characters
  // between them.
  auto salt = unhex(rest.substr(a + 1, b - a - 1));
  if (!salt) return false;
  std::string digest = pbkdf2(password, salt->data(), salt->size(), iterations);
  // An empty digest means that hashing failed, which must not count as a match with an empty
  // stored digest.
  return !digest.empty() && constantTimeEquals(digest, rest.substr(b + 1));
}

}  // namespace velmora::server
