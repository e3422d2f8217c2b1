/*
 * Derives keys from a passphrase and encrypts and decrypts database pages with AES-128-CBC.
 * deriveKey makes the 16-byte database key, and PageCipher combines it with the page number to get
 * a key and a start vector for each page. Page 1 is special, because bytes 16 to 23 of its SQLite
 * header stay readable in the current layout. A PageCipher reuses one OpenSSL context and one
 * cache without locking, so one object must not be used by two threads at once.
 */
#include "data/SaveCipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

namespace velmora::save {
namespace {

constexpr std::uint8_t kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                   0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                   0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
constexpr char kHeaderMagic[16] = "SQLite format 3";  // 15 letters and the terminating zero

// Always yields 32 bytes: five characters are followed by the first 27 bytes of kPad. Characters
// after the 32nd are ignored.
std::array<std::uint8_t, 32> padPassphrase(std::string_view passphrase) {
  std::array<std::uint8_t, 32> out{};
  std::size_t n = passphrase.size() < 32 ? passphrase.size() : 32;
  std::memcpy(out.data(), passphrase.data(), n);
  std::memcpy(out.data() + n, kPad, 32 - n);
  return out;
}

Block16 md5Rounds(Block16 d, int rounds) {
  for (int i = 0; i < rounds; ++i) d = md5(d.data(), d.size());
  return d;
}

void putLe32(std::uint8_t* out, std::uint32_t v) {
  out[0] = std::uint8_t(v);
  out[1] = std::uint8_t(v >> 8);
  out[2] = std::uint8_t(v >> 16);
  out[3] = std::uint8_t(v >> 24);
}

// A power of two has a single bit set, so `size & (size - 1)` is 0 for 4096 but not for 5000.
bool validPageSize(std::uint32_t size) {
  return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// The size is big-endian: bytes 0x10 0x00 give 4096. Two bytes cannot hold 65536, so SQLite stores
// it as 1.
std::uint32_t headerPageSize(const std::uint8_t* header16) {
  std::uint32_t size = std::uint32_t(header16[0]) << 8 | header16[1];
  return size == 1 ? 65536 : size;
}

}  // namespace

// Works in place, and running it again with the same key restores the data. `keyLength` must not
// be 0, as it is a divisor.
void rc4(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t length) {
  std::uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = std::uint8_t(i);
  std::uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = std::uint8_t(j + s[i] + key[std::size_t(i) % keyLength]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t a = 0, b = 0;
  for (std::size_t n = 0; n < length; ++n) {
    a = std::uint8_t(a + 1);
    b = std::uint8_t(b + s[a]);
    std::swap(s[a], s[b]);
    data[n] ^= s[std::uint8_t(s[a] + s[b])];
  }
}

Block16 md5(const std::uint8_t* data, std::size_t length) {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  Block16 out{};
  unsigned int outLength = 0;
  if (md == nullptr || EVP_Digest(data, length, out.data(), &outLength, md, nullptr) != 1) {
    throw std::runtime_error("MD5 is not available");
  }
  return out;
}

Block16 deriveKey(std::string_view passphrase) {
  const auto userPad = padPassphrase(passphrase);
  Block16 d = md5Rounds(md5(kPad, sizeof kPad), 50);

  std::array<std::uint8_t, 32> ownerKey = userPad;
  // Each round encrypts the previous result again with the key bytes XORed with the round number;
  // round 0 uses `d` itself. Files depend on the exact rounds and their order.
  for (std::uint8_t i = 0; i < 20; ++i) {
    Block16 roundKey = d;
    for (auto& byte : roundKey) byte ^= i;
    rc4(roundKey.data(), roundKey.size(), ownerKey.data(), ownerKey.size());
  }

  std::uint8_t both[64];
  std::memcpy(both, userPad.data(), 32);
  std::memcpy(both + 32, ownerKey.data(), 32);
  return md5Rounds(md5(both, sizeof both), 50);
}

Block16 pageKey(const Block16& databaseKey, std::uint32_t page) {
  std::uint8_t input[24];
  std::memcpy(input, databaseKey.data(), 16);
  putLe32(input + 16, page);
  std::memcpy(input + 20, "sAlT", 4);
  return md5(input, sizeof input);
}

// Four steps of z = z * 40692 mod 2147483399, split so that the products stay small, are hashed
// into the vector. Page 1 starts at 2 and gives 81384, then 1164194329. The database key plays no
// part.
Block16 pageIv(std::uint32_t page) {
  std::uint8_t input[16];
  std::int64_t z = std::int64_t(page) + 1;
  for (int i = 0; i < 4; ++i) {
    std::int64_t q = z / 52774;
    z = 40692 * (z - 52774 * q) - 3791 * q;
    if (z < 0) z += 2147483399;
    putLe32(input + 4 * i, std::uint32_t(z));
  }
  return md5(input, sizeof input);
}

// The last three bytes have fixed values in an SQLite header, so finding them readable beside a
// valid page size marks the current layout.
bool hasCurrentPageOneLayout(const std::uint8_t* page) {
  return validPageSize(headerPageSize(page + 16)) && page[21] == 64 && page[22] == 32 &&
         page[23] == 32;
}

namespace {

const EVP_CIPHER* aes128Cbc() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
  return cipher;
}

// Page secrets are kept for the first pages only; a save file has a handful of pages.
constexpr std::uint32_t kCachedPages = 1024;

}  // namespace

PageCipher::PageCipher(const Block16& databaseKey)
    : key_(databaseKey), ctx_(EVP_CIPHER_CTX_new()) {
  if (ctx_ == nullptr || aes128Cbc() == nullptr) {
    // The destructor does not run when the constructor throws, so the context is freed here.
    EVP_CIPHER_CTX_free(ctx_);
    throw std::runtime_error("AES-128-CBC is not available");
  }
}

PageCipher::~PageCipher() { EVP_CIPHER_CTX_free(ctx_); }

// The reference holds only until the next call, which may overwrite `uncached` or grow the cache.
// Page 0 bypasses the cache because `page - 1` would wrap around.
const PageCipher::PageSecrets& PageCipher::secretsOf(std::uint32_t page) {
  static thread_local PageSecrets uncached;
  if (page == 0 || page > kCachedPages) {
    uncached = {pageKey(key_, page), pageIv(page)};
    return uncached;
  }
  if (known_.size() < page) {
    known_.resize(page, false);
    secrets_.resize(page);
  }
  if (!known_[page - 1]) {
    secrets_[page - 1] = {pageKey(key_, page), pageIv(page)};
    known_[page - 1] = true;
  }
  return secrets_[page - 1];
}

// Padding is off, so `size` must be a multiple of 16. Each call starts afresh from the page's
// start vector.
void PageCipher::run(bool encrypt, std::uint32_t page, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t size) {
  const PageSecrets& secrets = secretsOf(page);
  int written = 0;
  bool ok = EVP_CipherInit_ex2(ctx_, aes128Cbc(), secrets.key.data(), secrets.iv.data(),
                               encrypt ? 1 : 0, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1 &&
            EVP_CipherUpdate(ctx_, out, &written, in, int(size)) == 1 && std::size_t(written) == size;
  if (!ok) throw std::runtime_error("AES-128-CBC failed");
}

void PageCipher::encryptPage(std::uint32_t page, const std::uint8_t* in, std::uint8_t* out,
                             std::size_t size) {
  if (page != 1) {
    run(true, page, in, out, size);
    return;
  }
  // Saved before anything is written, because `out` may be the same buffer as `in`.
  std::uint8_t clear[8];
  std::memcpy(clear, in + 16, 8);
  std::uint8_t first[16];
  run(true, 1, in, first, 16);
  // Bytes from 16 on are encrypted as a run of their own. The first 8 encrypted bytes then move to
  // offset 8, making room for the readable header bytes at 16.
  run(true, 1, in + 16, out + 16, size - 16);
  std::memcpy(out, first, 8);
  std::memcpy(out + 8, out + 16, 8);
  std::memcpy(out + 16, clear, 8);
}

bool PageCipher::decryptPage(std::uint32_t page, const std::uint8_t* in, std::uint8_t* out,
                             std::size_t size) {
  if (page != 1) {
    run(false, page, in, out, size);
    return true;
  }
  // Otherwise the page was encrypted in one piece, and the decrypted header text shows whether the
  // key fits.
  if (!hasCurrentPageOneLayout(in)) {
    run(false, 1, in, out, size);
    if (std::memcmp(out, kHeaderMagic, 16) == 0) return true;
    std::memset(out, 0, 16);
    return false;
  }
  std::uint8_t clear[8], moved[8];
  std::memcpy(clear, in + 16, 8);
  std::memcpy(moved, in + 8, 8);
  if (out != in) std::memcpy(out + 24, in + 24, size - 24);
  // Puts the moved bytes back in front of the rest, so that the run from 16 is whole again.
  std::memcpy(out + 16, moved, 8);
  run(false, 1, out + 16, out + 16, size - 16);
  // The decrypted bytes 16 to 23 must equal their readable copy, which tests the key.
  bool valid = std::memcmp(out + 16, clear, 8) == 0;
  if (valid) {
    std::memcpy(out, kHeaderMagic, 16);
  } else {
    std::memset(out, 0, 16);
  }
  return valid;
}

// Needs at least 32 readable bytes. CBC decrypts from the front, so two blocks are enough to reach
// the page size.
std::optional<std::uint32_t> PageCipher::pageSizeOf(const std::uint8_t* firstBytes) {
  if (hasCurrentPageOneLayout(firstBytes)) return headerPageSize(firstBytes + 16);
  std::uint8_t header[32];
  run(false, 1, firstBytes, header, sizeof header);
  if (std::memcmp(header, kHeaderMagic, 16) != 0) return std::nullopt;
  std::uint32_t size = headerPageSize(header + 16);
  if (!validPageSize(size)) return std::nullopt;
  return size;
}

}  // namespace velmora::save
