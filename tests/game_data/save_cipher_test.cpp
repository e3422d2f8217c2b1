// The page cipher on its own: known answers, both layouts of page 1, the reference files' pages.
#include "data/SaveCipher.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace velmora::save {
namespace {

std::string hex(const Block16& bytes) {
  std::string out;
  char digits[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    out += digits;
  }
  return out;
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
std::vector<std::uint8_t> noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> out(size);
  for (auto& b : out) b = std::uint8_t(random());
  return out;
}

// A plausible clear page 1: the SQLite header of a file with this page size, then noise.
std::vector<std::uint8_t> clearPageOne(std::uint32_t pageSize) {
  auto page = noise(pageSize, pageSize);
  // Fifteen characters and the terminating zero make up the 16-byte magic.
  std::memcpy(page.data(), "SQLite format 3", 16);
  // The size is stored big-endian in two bytes: 4096 becomes 16, 0. 65536 does not fit, and the
  // SQLite format writes it as 1.
  page[16] = std::uint8_t(pageSize == 65536 ? 0 : pageSize >> 8);
  page[17] = std::uint8_t(pageSize == 65536 ? 1 : pageSize & 0xff);
  // Format versions for a rollback journal, no reserved bytes per page, then the three payload
  // fractions, which the SQLite format fixes at 64, 32 and 32.
  page[18] = 1;
  page[19] = 1;
  page[20] = 0;
  page[21] = 64;
  page[22] = 32;
  page[23] = 32;
  return page;
}

TEST(SaveCipherKnownAnswers, MatchTheDocumentedValues) {
  const Block16 key = deriveKey(velmora::testing::kFixturePassphrase);
  struct Case {
    const char* name;
    Block16 value;
    const char* expected;
  };
  // pageKey(1) builds on the database key, so an error in deriveKey() fails both rows, while iv(1)
  // takes only the page number. The last row also requires md5() to accept a null pointer with
  // length 0.
  const Case cases[] = {
      {"database key", key, "4fa7c783fdec86e42f1075009df7c01e"},
      {"iv(1)", pageIv(1), "20d7420f9c37a35dca6fe92a1c6999a9"},
      {"pageKey(1)", pageKey(key, 1), "ffc2583381aded256512616d046cf68c"},
      {"md5 of nothing", md5(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.value), c.expected) << c.name;
}

TEST(SaveCipherKnownAnswers, Rc4MatchesTheClassicVectors) {
  struct Case {
    std::string key, plain, expected;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> data(c.plain.begin(), c.plain.end());
    // rc4() works in place and keeps the length: the 9 bytes of "Plaintext" give 18 hex digits.
    rc4(reinterpret_cast<const std::uint8_t*>(c.key.data()), c.key.size(), data.data(),
        data.size());
    std::string out;
    char digits[3];
    for (std::uint8_t b : data) {
      std::snprintf(digits, sizeof digits, "%02x", b);
      out += digits;
    }
    EXPECT_EQ(out, c.expected) << c.key;
  }
}

TEST(SaveCipherKeys, DifferPerPageAndPassphrase) {
  const Block16 a = deriveKey(velmora::testing::kFixturePassphrase);
  const Block16 b = deriveKey("0123456789abcdefghijKLMNOPQRSTuw");
  EXPECT_NE(a, b);
  // Key and start vector both change with the page number, so equal content on two pages does not
  // show as equal encrypted bytes.
  EXPECT_NE(pageKey(a, 1), pageKey(a, 2));
  EXPECT_NE(pageIv(1), pageIv(2));
  // Only the first 32 bytes of a passphrase count.
  EXPECT_EQ(deriveKey(std::string(velmora::testing::kFixturePassphrase) + "tail"), a);
}

TEST(SaveCipherPages, RoundTripEveryPageKindAndSize) {
  PageCipher cipher(deriveKey(velmora::testing::kFixturePassphrase));
  for (std::uint32_t pageSize : {512u, 1024u, 4096u, 65536u}) {
    for (std::uint32_t page : {1u, 2u, 3u, 1000u}) {
      // Page 1 needs a plausible header because decryptPage() judges it and pageSizeOf() finds the
      // size in it; the other pages may hold anything.
      const auto clear = page == 1 ? clearPageOne(pageSize) : noise(pageSize, page);
      std::vector<std::uint8_t> encrypted(pageSize), back(pageSize);
      cipher.encryptPage(page, clear.data(), encrypted.data(), pageSize);
      EXPECT_NE(encrypted, clear);
      EXPECT_TRUE(cipher.decryptPage(page, encrypted.data(), back.data(), pageSize));
      EXPECT_EQ(back, clear) << "page " << page << " size " << pageSize;
      if (page == 1) {
        EXPECT_TRUE(hasCurrentPageOneLayout(encrypted.data()));
        // In the current layout bytes 16 to 23 stay readable, the page size among them. For 65536,
        // pageSizeOf() must turn the stored 1 back into the full size.
        EXPECT_EQ(0, std::memcmp(encrypted.data() + 16, clear.data() + 16, 8));
        EXPECT_EQ(cipher.pageSizeOf(encrypted.data()), pageSize);
      }
    }
  }
}

TEST(SaveCipherPages, InPlaceEqualsSeparateBuffers) {
  PageCipher cipher(deriveKey(velmora::testing::kFixturePassphrase));
  // Page 1 has its own layout and page 7 is an ordinary one, so both kinds are tried. CBC
  // decryption needs the previous encrypted block, which an in-place run has already overwritten
  // unless the cipher keeps a copy.
  for (std::uint32_t page : {1u, 7u}) {
    const auto clear = page == 1 ? clearPageOne(1024) : noise(1024, 9);
    std::vector<std::uint8_t> separate(1024);
    cipher.encryptPage(page, clear.data(), separate.data(), 1024);
    auto inPlace = clear;
    cipher.encryptPage(page, inPlace.data(), inPlace.data(), 1024);
    EXPECT_EQ(inPlace, separate);
    cipher.decryptPage(page, inPlace.data(), inPlace.data(), 1024);
    EXPECT_EQ(inPlace, clear);
  }
}

struct ReferenceFile {
  const char* name;
  std::uint32_t pageSize;
  // False when page 1 is in the other layout, which the cipher reads but does not write.
  bool currentLayout;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReferenceFile; failures then name the file instead of dumping its bytes.
void PrintTo(const ReferenceFile& file, std::ostream* out) { *out << file.name; }

class SaveCipherReferenceFiles : public ::testing::TestWithParam<ReferenceFile> {};

TEST_P(SaveCipherReferenceFiles, EveryPageDecryptsAndPageOneReencryptsInTheCurrentLayout) {
  const ReferenceFile& file = GetParam();
  const auto bytes = velmora::testing::readFile(std::string(VELMORA_TEST_SAVE_DIR) + "/" + file.name);
  ASSERT_EQ(bytes.size() % file.pageSize, 0u);
  PageCipher cipher(deriveKey(velmora::testing::kFixturePassphrase));
  EXPECT_EQ(hasCurrentPageOneLayout(bytes.data()), file.currentLayout);
  EXPECT_EQ(cipher.pageSizeOf(bytes.data()), file.pageSize);

  std::vector<std::uint8_t> page(file.pageSize);
  ASSERT_TRUE(cipher.decryptPage(1, bytes.data(), page.data(), file.pageSize));
  EXPECT_EQ(0, std::memcmp(page.data(), "SQLite format 3", 16));
  EXPECT_EQ(page[16] << 8 | page[17], int(file.pageSize == 65536 ? 1 : file.pageSize));
  // The header's page count matches the file.
  const std::uint32_t pageCount = std::uint32_t(page[28]) << 24 | page[29] << 16 | page[30] << 8 | page[31];
  EXPECT_EQ(pageCount, bytes.size() / file.pageSize);

  std::vector<std::uint8_t> again(file.pageSize);
  cipher.encryptPage(1, page.data(), again.data(), file.pageSize);
  EXPECT_TRUE(hasCurrentPageOneLayout(again.data()));
  // Encryption writes the current layout whatever the source had, so page 1 can be compared byte
  // for byte only if the file already used it.
  if (file.currentLayout) {
    EXPECT_EQ(0, std::memcmp(again.data(), bytes.data(), file.pageSize));
  }
  // Pages 2 ... are each one CBC run: re-encrypting the clear page reproduces the file.
  for (std::uint32_t n = 2; n <= pageCount; ++n) {
    // Pages count from 1: with 4096-byte pages, page 3 starts at byte 8192.
    const std::uint8_t* raw = bytes.data() + std::size_t(n - 1) * file.pageSize;
    cipher.decryptPage(n, raw, page.data(), file.pageSize);
    cipher.encryptPage(n, page.data(), again.data(), file.pageSize);
    EXPECT_EQ(0, std::memcmp(again.data(), raw, file.pageSize)) << "page " << n;
  }
}

TEST_P(SaveCipherReferenceFiles, AnotherPassphraseFindsNoValidHeader) {
  const ReferenceFile& file = GetParam();
  const auto bytes = velmora::testing::readFile(std::string(VELMORA_TEST_SAVE_DIR) + "/" + file.name);
  // This passphrase has the full 32 characters, so its length is not what makes it fail.
  PageCipher cipher(deriveKey("another-passphrase-of-32-letters"));
  std::vector<std::uint8_t> page(file.pageSize);
  EXPECT_FALSE(cipher.decryptPage(1, bytes.data(), page.data(), file.pageSize));
  EXPECT_NE(0, std::memcmp(page.data(), "SQLite format 3", 16));
  // The current layout shows the page size without the key, so a missing size is expected for a
  // wrong passphrase only in the other layout.
  if (!file.currentLayout) {
    EXPECT_FALSE(cipher.pageSizeOf(bytes.data()).has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(All, SaveCipherReferenceFiles,
                         ::testing::Values(ReferenceFile{"hdb-aes128-p4096", 4096, true},
                                           ReferenceFile{"hdb-aes128-p1024", 1024, true},
                                           ReferenceFile{"hdb-aes128-legacy-p1024", 1024, false}),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           // GoogleTest accepts only letters, digits and underscores in a test
                           // name, so hdb-aes128-p4096 becomes hdb_aes128_p4096.
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace velmora::save
