// The save file's page cipher: AES-128 in CBC mode with a key and an IV per page, derived from the
// passphrase with MD5 and RC4. Pages 2, 3, ... are one CBC run each; page 1 keeps its bytes 16 ... 23
// (page size, format versions, payload fractions) in clear so a reader can find the page size.
// Older files encrypted page 1 as a single run too; reading accepts both layouts, writing always
// uses the current one. This file knows nothing of SQLite: it turns pages into pages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct evp_cipher_ctx_st;

namespace velmora::save {

using Block16 = std::array<std::uint8_t, 16>;

// RC4 (key scheduling and output, nothing dropped) applied in place to `data`.
void rc4(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t length);

Block16 md5(const std::uint8_t* data, std::size_t length);

// The 16-byte database key made from a passphrase.
Block16 deriveKey(std::string_view passphrase);

// The AES key and IV of page `page` (page numbers start at 1).
Block16 pageKey(const Block16& databaseKey, std::uint32_t page);
Block16 pageIv(std::uint32_t page);

// True when the clear bytes 16 ... 23 of an encrypted page 1 show the current layout.
bool hasCurrentPageOneLayout(const std::uint8_t* page);

// Encrypts and decrypts whole pages with one database key. Keeps an OpenSSL context and the
// per-page keys and IVs already computed, so one object serves one thread at a time.
class PageCipher {
 public:
  explicit PageCipher(const Block16& databaseKey);
  ~PageCipher();
  PageCipher(const PageCipher&) = delete;
  PageCipher& operator=(const PageCipher&) = delete;

  // `size` is a multiple of 16 (at least 32). Input and output may be the same buffer.
  void encryptPage(std::uint32_t page, const std::uint8_t* in, std::uint8_t* out, std::size_t size);
  // Returns false when page 1 does not decrypt to a valid header (wrong key or foreign file); the
  // output then holds no valid header. Other pages always "decrypt": a wrong key gives noise.
  bool decryptPage(std::uint32_t page, const std::uint8_t* in, std::uint8_t* out, std::size_t size);

  // The page size of an encrypted file from its first 32 bytes, in either layout of page 1; empty
  // when neither layout gives a valid page size (wrong key, foreign or damaged file).
  std::optional<std::uint32_t> pageSizeOf(const std::uint8_t* firstBytes);

 private:
  struct PageSecrets {
    Block16 key;
    Block16 iv;
  };
  const PageSecrets& secretsOf(std::uint32_t page);
  void run(bool encrypt, std::uint32_t page, const std::uint8_t* in, std::uint8_t* out,
           std::size_t size);
  Block16 key_;
  evp_cipher_ctx_st* ctx_ = nullptr;
  std::vector<PageSecrets> secrets_;  // entry n - 1 for page n, filled in order of need
  std::vector<bool> known_;
};

}  // namespace velmora::save
