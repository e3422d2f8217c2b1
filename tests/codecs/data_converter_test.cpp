/*
 * Checks the LZ4 payloads and base64 text of DataConverter against hand-made bytes, round trips
 * and damaged input. A payload is a four-byte length, low byte first, then a raw LZ4 block;
 * helpers build one directly, so that length and block can disagree. For a bad payload
 * lz4_uncompress gives an empty string or partial text, while lz4_uncompress_whole and
 * base64_decode return false and leave their output as it was.
 */
#include "codecs/DataConverter.h"

#include <gtest/gtest.h>

#include <lz4.h>

#include <cstdint>
#include <random>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Takes ints so that values above 0x7f can be listed without a narrowing error; zero bytes are
// kept, where a C string would end.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// 26 becomes 1a 00 00 00. The unsigned copy gives a negative n its two's complement bytes, ff ff
// ff ff for -1. n is not compared with the block, so a case may state a false length.
std::string withPrefix(std::int32_t n, const std::string& block) {
  auto u = static_cast<std::uint32_t>(n);
  return bytes({int(u & 0xff), int((u >> 8) & 0xff), int((u >> 16) & 0xff), int((u >> 24) & 0xff)}) + block;
}

std::string rawBlock(const std::string& text) {
  std::string out(std::size_t(LZ4_compressBound(int(text.size()))), '\0');
  int n = LZ4_compress_default(text.data(), out.data(), int(text.size()), int(out.size()));
  out.resize(std::size_t(n));
  return out;
}

// The name becomes the end of the test's name, so it must be unique and valid there.
struct UncompressCase {
  const char* name;
  std::string input;
  std::string expected;
};

void PrintTo(const UncompressCase& c, std::ostream* os) { *os << c.name; }

class Lz4Uncompress : public testing::TestWithParam<UncompressCase> {};

TEST_P(Lz4Uncompress, DecodesToExpectedText) {
  EXPECT_EQ(DataConverter::lz4_uncompress(GetParam().input), GetParam().expected);
}

// ThreeLiterals is length 3, then token 0x30, whose high half asks for three literals.
// StopsAtZeroByte decodes four bytes, but the text ends at the zero. ShorterLength gives nothing
// rather than ab, because three literals do not fit into two bytes.
INSTANTIATE_TEST_SUITE_P(
    Payloads, Lz4Uncompress,
    testing::Values(
        UncompressCase{"ThreeLiterals", bytes({0x03, 0, 0, 0, 0x30, 'a', 'b', 'c'}), "abc"},
        UncompressCase{"StopsAtZeroByte", bytes({0x04, 0, 0, 0, 0x40, 'a', 'b', 0, 'c'}), "ab"},
        UncompressCase{"Empty", "", ""},
        UncompressCase{"OneByte", bytes({0x03}), ""},
        UncompressCase{"ThreeBytes", bytes({0x03, 0, 0}), ""},
        UncompressCase{"PrefixOnly", bytes({0x03, 0, 0, 0}), ""},
        UncompressCase{"NegativeLength", withPrefix(-1, bytes({0x30, 'a', 'b', 'c'})), ""},
        UncompressCase{"MostNegativeLength", withPrefix(INT32_MIN, bytes({0x30, 'a', 'b', 'c'})), ""},
        // A prefix far beyond what the block can hold still yields the block's text.
        UncompressCase{"OversizedLength", withPrefix(INT32_MAX, bytes({0x30, 'a', 'b', 'c'})), "abc"},
        // The prefix bounds the output even when the block holds more.
        UncompressCase{"ShorterLength", withPrefix(2, bytes({0x30, 'a', 'b', 'c'})), ""},
        UncompressCase{"ZeroLength", withPrefix(0, bytes({0x30, 'a', 'b', 'c'})), ""},
        // The token promises five literals but only three follow.
        UncompressCase{"TruncatedLiterals", withPrefix(5, bytes({0x50, 'a', 'b', 'c'})), ""},
        UncompressCase{"CompressedJson", withPrefix(26, rawBlock(R"({"error_cd":100000,"a":[]})")),
                       R"({"error_cd":100000,"a":[]})"}),
    [](const testing::TestParamInfo<UncompressCase>& p) { return std::string(p.param.name); });

TEST(Lz4Uncompress, RefusesABlockThatDecodesBeyondTheLimit) {
  // Repeated text compresses to a few bytes and would decode to 255 times their size.
  std::string text(5000, 'x');
  std::string block = DataConverter::lz4_compress(text);
  // The limit is inclusive: 5000 bytes pass under 5000, and under 4999 the answer is empty, not
  // cut text.
  EXPECT_EQ(DataConverter::lz4_uncompress(block, 5000), text);
  EXPECT_EQ(DataConverter::lz4_uncompress(block, 4999), "");
  std::string huge = DataConverter::lz4_compress(std::string(DataConverter::kMaxDecodedBytes + 1, 'x'));
  EXPECT_LT(huge.size(), 10000u);
  EXPECT_EQ(DataConverter::lz4_uncompress(huge), "") << "beyond the default limit";
}

TEST(Lz4Compress, RoundTripsTextOfManySizes) {
  for (std::size_t size : {0u, 1u, 5u, 13u, 64u, 1000u, 70000u}) {
    std::string text;
    // Steps of seven letters, shifted by one more after every 13: i = 13 gives (91 + 1) % 26 = 14,
    // an o. The pattern repeats only after 338 characters.
    for (std::size_t i = 0; i < size; ++i) text.push_back(char('a' + (i * 7 + i / 13) % 26));
    std::string packed = DataConverter::lz4_compress(text);
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(DataConverter::lz4_uncompress(packed), text) << "size " << size;
  }
}

// A damaged block stops the decoder; what it wrote before stopping is kept, never more than the
// prefix allows and never the whole text.
TEST(Lz4Damaged, StaysWithinTheLength) {
  std::string text = R"({"error_cd":100000,"member_id":12,"num_key":"1234","str_key":"abcdef"})";
  std::string packed = DataConverter::lz4_compress(text);
  for (std::size_t cut = 1; cut < packed.size() - 4; ++cut) {
    std::string decoded = DataConverter::lz4_uncompress(packed.substr(0, packed.size() - cut));
    // An LZ4 block ends in literals, so every cut loses some of the text.
    EXPECT_LT(decoded.size(), text.size()) << "cut " << cut;
  }
  // A match whose offset points before the start of the output, after one literal "a".
  std::string before = withPrefix(20, bytes({0x14, 'a', 0x09, 0x00, 0x50, 'v', 'w', 'x', 'y', 'z'}));
  // Token 0x14 asks for one literal and a match of 4 + 4 = 8 bytes, 9 back, when only the a is
  // written. Decoding must stop there, so the five letters after token 0x50 must not show up.
  std::string decoded = DataConverter::lz4_uncompress(before);
  EXPECT_EQ(decoded.substr(0, 1), "a");
  EXPECT_LE(decoded.size(), 20u);
  EXPECT_EQ(decoded.find("vwxyz"), std::string::npos);
}

// Random damage anywhere in a payload, the prefix included: decoding never reads or writes out of
// bounds (the sanitizer build checks) and never returns more than the prefix allows.
TEST(Lz4Damaged, RandomByteFlipsStayWithinTheLength) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "member" + std::to_string(i % 17) + ",";
  const std::string packed = DataConverter::lz4_compress(text);
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = packed;
    int flips = 1 + int(random() % 4);
    for (int f = 0; f < flips; ++f) {
      // The mask runs from 1 to 255, so each flip changes its byte, though two on the same byte
      // can cancel out.
      damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
    }
    // Read from the damaged bytes, as a flip may have hit the prefix. Where char is signed, a byte
    // of 0xff would widen to 0xffffffff without the casts to unsigned char.
    std::uint32_t n = std::uint32_t(static_cast<unsigned char>(damaged[0])) |
                      std::uint32_t(static_cast<unsigned char>(damaged[1])) << 8 |
                      std::uint32_t(static_cast<unsigned char>(damaged[2])) << 16 |
                      std::uint32_t(static_cast<unsigned char>(damaged[3])) << 24;
    std::string decoded = DataConverter::lz4_uncompress(damaged);
    if (std::int32_t(n) < 0) {
      EXPECT_TRUE(decoded.empty()) << "round " << round;
    } else {
      EXPECT_LE(decoded.size(), n) << "round " << round;
    }
  }
}

// The strict reading takes only a whole payload: what lz4_uncompress reads in part is refused.
TEST(Lz4UncompressWhole, TakesOnlyAWholeBlockOfItsStatedLength) {
  const std::string text = R"({"coin":1234,"units":[1,2,3,1,2,3,1,2,3]})";
  const std::string packed = DataConverter::lz4_compress(text);
  std::string out = "untouched";
  ASSERT_TRUE(DataConverter::lz4_uncompress_whole(packed, out));
  EXPECT_EQ(out, text);
  std::string longer = packed;
  longer[0] = char(longer[0] + 1);  // a prefix one more than the block holds
  // A byte left over after the block is refused like one lacking, and so is a bare prefix of 0,
  // since even an empty text has a block of one token.
  const std::string refused[] = {
      "",
      "hello world",  // a prefix and a damaged block: lz4_uncompress reads some of it
      packed.substr(0, packed.size() - 1),
      packed + "x",
      longer,
      withPrefix(0, ""),
      withPrefix(4, bytes({0x40, 'a', 0, 'b', 'c'})),  // a zero byte inside the text
      withPrefix(-1, bytes({0x10, 'a'})),
  };
  for (const std::string& data : refused) {
    out = "untouched";
    EXPECT_FALSE(DataConverter::lz4_uncompress_whole(data, out)) << data.size();
    EXPECT_EQ(out, "untouched");
  }
  EXPECT_FALSE(DataConverter::lz4_uncompress_whole(packed, out, text.size() - 1)) << "beyond the limit";
}

struct EncLenCase {
  int n;
  int expected;
};

TEST(Base64, EncodedLengths) {
  // Every started group of three bytes takes four characters: 7 bytes make three groups, hence 12.
  // The terminator is not counted.
  for (EncLenCase c : {EncLenCase{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {5, 8}, {6, 8}, {7, 12}, {300, 400}}) {
    EXPECT_EQ(base64_enc_len(c.n), c.expected) << "n " << c.n;
  }
}

struct EncodeCase {
  std::string in;
  std::string expected;
};

TEST(Base64, EncodesWithPadding) {
  // The bits of fb ff split into 111110, 111111 and 1111, the last filled up with 00: 62, 63 and
  // 60 are +, / and 8, and one = completes the four.
  const std::vector<EncodeCase> cases = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {bytes({0xfb, 0xff}), "+/8="}, {bytes({0, 0, 0}), "AAAA"},
  };
  for (const EncodeCase& c : cases) {
    std::string in = c.in;
    // One byte more than the encoded length, for the terminator; the x filling shows if it is not
    // written.
    std::vector<char> out(std::size_t(base64_enc_len(int(in.size()))) + 1, 'x');
    int written = base64_encode(out.data(), in.data(), int(in.size()));
    EXPECT_EQ(written, int(c.expected.size()));
    EXPECT_EQ(out[std::size_t(written)], '\0') << "missing terminator for " << c.expected;
    EXPECT_EQ(std::string(out.data()), c.expected);
    EXPECT_EQ(DataConverter::base64_encode_text(c.in), c.expected);
  }
}

TEST(Base64, PaddingCountFollowsInputLength) {
  for (auto [n, pads] : std::vector<std::pair<int, std::size_t>>{{1, 2}, {2, 1}, {3, 0}}) {
    std::string text = DataConverter::base64_encode_text(std::string(std::size_t(n), 'q'));
    std::size_t count = text.size() - text.find_last_not_of('=') - 1;
    EXPECT_EQ(count, pads) << n << " bytes";
  }
}

TEST(Base64, DecodesWhatItEncodes) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // Steps of 17 reach each remainder by 3, so all three paddings occur, up to length 255.
  for (std::size_t len = 0; len <= all.size(); len += 17) {
    std::string in = all.substr(0, len), out;
    ASSERT_TRUE(DataConverter::base64_decode(DataConverter::base64_encode_text(in), out));
    EXPECT_EQ(out, in);
  }
}

TEST(Base64, RejectsMalformedText) {
  // Zh== and Zm9= have the right length, but the bits left over before the padding are not zero: h
  // is 33, or 100001, whose last four bits would have to be 0000.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zg==Zg==", "=Zg=", "Zm-_",
                          "Zm9v%2B"}) {
    std::string out = "untouched";
    EXPECT_FALSE(DataConverter::base64_decode(bad, out)) << bad;
    EXPECT_EQ(out, "untouched");
  }
}

}  // namespace
