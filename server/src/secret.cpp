#include "secret.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velmora::server {
namespace {

constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kMinSecretLength = 16;
// Far above any real secret; a larger file (or an endless one such as a device) is refused.
constexpr std::size_t kMaxSecretFileBytes = 4096;

std::string toHex(const unsigned char* data, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 15];
  }
  return out;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return ::fsync(fd) == 0;
}

std::optional<std::string> readSecret(const std::filesystem::path& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read secret file " + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    *error = "secret file " + path.string() + " is not a regular file";
    return std::nullopt;
  }
  if (info.st_mode & (S_IRWXG | S_IRWXO)) {
    ::close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
    *error = "secret file " + path.string() + " is open to other users (mode " + mode +
             "); make it readable by its owner only (chmod 600)";
    return std::nullopt;
  }
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxSecretFileBytes) {
    text.append(buffer, std::size_t(n));
  }
  ::close(fd);
  if (text.size() > kMaxSecretFileBytes) {
    *error = "secret file " + path.string() + " is larger than 4096 bytes";
    return std::nullopt;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() < kMinSecretLength) {
    *error = "secret file " + path.string() + " holds fewer than 16 bytes";
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> createSecret(const std::filesystem::path& path, std::string* error) {
  auto secret = randomHex(kSecretBytes);
  if (!secret) {
    *error = "random generator failed";
    return std::nullopt;
  }
  // Written whole into a file of its own, then linked into place: a process starting at the same
  // moment on the same file (instances sharing --secret-file) sees no file or the whole secret,
  // never a part of it. link() fails when the file exists, so the first one made wins.
  std::string temp = path.string() + ".new-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = "cannot write secret file " + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, *secret + "\n");
  ::close(fd);
  bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
  int why = errno;
  ::unlink(temp.c_str());
  if (!linked) {
    if (written && why == EEXIST) return std::nullopt;  // another process made it first: read theirs
    *error = "cannot write secret file " + path.string();
    return std::nullopt;
  }
  return secret;
}

}  // namespace

std::optional<std::string> loadOrCreateSecret(const std::filesystem::path& path, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (!std::filesystem::exists(path, ec)) {
    if (auto created = createSecret(path, error)) return created;
    if (!error->empty()) return std::nullopt;
    // Another process created the file first (or creation failed); read what is there.
  }
  return readSecret(path, error);
}

std::optional<std::string> randomDigits(std::size_t digits) {
  std::string out;
  out.reserve(digits);
  unsigned char buffer[64];
  while (out.size() < digits) {
    if (RAND_bytes(buffer, sizeof buffer) != 1) return std::nullopt;
    for (unsigned char b : buffer) {
      // 250 is the largest multiple of 10 below 256: rejecting the rest keeps every digit equally likely.
      if (b < 250 && out.size() < digits) out.push_back(char('0' + b % 10));
    }
  }
  return out;
}

std::optional<std::string> randomHex(std::size_t byteCount) {
  std::vector<unsigned char> bytes(byteCount);
  if (RAND_bytes(bytes.data(), int(bytes.size())) != 1) return std::nullopt;
  return toHex(bytes.data(), bytes.size());
}

HmacSha256::HmacSha256(std::string_view key) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (!mac) return;
  keyed_ = EVP_MAC_CTX_new(mac);
  EVP_MAC_free(mac);
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
  if (keyed_ && EVP_MAC_init(keyed_, reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) != 1) {
    EVP_MAC_CTX_free(keyed_);
    keyed_ = nullptr;
  }
}

HmacSha256::~HmacSha256() { EVP_MAC_CTX_free(keyed_); }

std::string HmacSha256::hex(std::string_view message) const {
  if (!keyed_) return {};
  // Each call works on a copy of the keyed context, so threads never share mutable state.
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_dup(keyed_);
  unsigned char out[EVP_MAX_MD_SIZE];
  std::size_t len = 0;
  bool ok = ctx && EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1 &&
            EVP_MAC_final(ctx, out, &len, sizeof out) == 1;
  EVP_MAC_CTX_free(ctx);
  return ok ? toHex(out, len) : std::string();
}

std::string hmacSha256Hex(std::string_view key, std::string_view message) { return HmacSha256(key).hex(message); }

std::string sha256(std::string_view data) {
  // Fetched once: a fetch per call takes OpenSSL's global lock.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!md || EVP_Digest(data.data(), data.size(), digest, &len, md, nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(digest), len);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velmora::server
