// UTF-8 <-> UTF-16 conversion of the JNI access, without a JVM.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/jni.h"

namespace {

// Runs tables of texts through utf8ToUtf16 and utf16ToUtf8 and compares whole strings. Valid texts
// must survive both directions, while malformed ones are checked one way only, since replacement
// characters no longer tell what they replaced. Each row's name becomes the test's name suffix.
struct RoundTrip {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

// The text with a zero inside is built with an explicit length of 3, as the plain constructor
// would stop at the zero and leave "a". U+1F408 needs two UTF-16 units: less 0x10000 it is 0xF408,
// which splits into D83D and DC08.
const RoundTrip kRoundTrips[] = {
    {"Empty", "", u""},
    {"Ascii", "Version1.0", u"Version1.0"},
    {"EmbeddedZero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"TwoByte", "\xC3\xA9", u"\u00E9"},
    {"Japanese", "通信エラー", u"通信エラー"},
    {"LastBmp", "\xEF\xBF\xBF", u"\uFFFF"},
    {"EmojiSurrogatePair", "\xF0\x9F\x90\x88", u"\U0001F408"},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class Utf16RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Utf16RoundTrip, ConvertsBothWays) {
  EXPECT_EQ(engine::jni::utf8ToUtf16(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(engine::jni::utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf16RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& c) { return std::string(c.param.name); });

struct Malformed {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

// Each byte that cannot be used gives one U+FFFD and decoding resumes at the next: the cut-off E3
// 81 gives two, but E3 before "(" gives one and keeps the "(".
const Malformed kMalformedUtf8[] = {
    {"LoneContinuation", "a\x80z", u"a\uFFFDz"},
    {"TruncatedAtEnd", "a\xE3\x81", u"a\uFFFD\uFFFD"},
    {"BadContinuation", "\xE3(b", u"\uFFFD(b"},
    {"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"InvalidLeadByte", "\xFF", u"\uFFFD"},
};

void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }

class MalformedUtf8 : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedUtf8, BecomesReplacementCharacters) {
  EXPECT_EQ(engine::jni::utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(Bytes, MalformedUtf8, ::testing::ValuesIn(kMalformedUtf8),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(MalformedUtf16, LoneSurrogatesBecomeReplacementCharacters) {
  const char16_t loneHigh[] = {u'a', 0xD83D, u'b'};
  const char16_t loneLow[] = {0xDE00, u'c'};
  const char16_t highAtEnd[] = {u'x', 0xD83D};
  // The arrays have no terminator, so lengths are passed. The literal is split because "b" is a
  // hex digit and would join the \xBD escape.
  EXPECT_EQ(engine::jni::utf16ToUtf8(std::u16string_view(loneHigh, 3)), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(engine::jni::utf16ToUtf8(std::u16string_view(loneLow, 2)), "\xEF\xBF\xBD" "c");
  EXPECT_EQ(engine::jni::utf16ToUtf8(std::u16string_view(highAtEnd, 2)), "x\xEF\xBF\xBD");
}

}  // namespace
