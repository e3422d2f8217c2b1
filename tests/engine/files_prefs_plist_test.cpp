/*
 * Exercises file lookup, the property-list parser and writer, and the preferences store, which is
 * kept as a property list, using real files in the harness's writable directory. The reload tests
 * set values, flush and open the same path again, so that what they read must come from disk.
 * Damage is graded: a bad value costs its own key, while XML that is not well-formed or a file
 * that is too large costs the whole store, and in both cases a .damaged file is left beside the
 * original path.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/plist.h"
#include "engine/preferences.h"
#include "support/harness.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the caller opens it. The string's own length is used, so NUL bytes inside it are written too.
void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

TEST(Files, SearchPathsInOrderAndWritableSeparator) {
  velmora::testing::EngineHarness h;
  const fs::path a = h.writableDir() / "a", b = h.writableDir() / "b";
  // b is written first, so that the winner is decided by search order and not by creation order.
  writeText(b / "csb2/x.txt", "from b");
  writeText(a / "csb2/x.txt", "from a");
  writeText(b / "only-b.txt", "b");
  Files& f = Files::instance();
  f.setSearchPaths({a.string(), b.string()});
  EXPECT_EQ(f.readString("csb2/x.txt").value_or(""), "from a");
  EXPECT_EQ(f.readString("only-b.txt").value_or(""), "b");
  EXPECT_FALSE(f.readString("nope.txt"));
  EXPECT_EQ(f.getWritablePath().back(), '/');
  EXPECT_TRUE(f.removeFile((b / "only-b.txt").string()));
  EXPECT_FALSE(f.isFileExist("only-b.txt"));
  // Files is a singleton; without this reset the two directories would stay in the search path of
  // later tests.
  f.setSearchPaths({});
}

TEST(Preferences, TypedValuesSurviveAReload) {
  velmora::testing::EngineHarness h;
  auto& p = Preferences::instance();
  EXPECT_EQ(p.getIntegerForKey("userId", 0), 0);
  EXPECT_FLOAT_EQ(p.getFloatForKey("bgm_volume", 1.0f), 1.0f);
  EXPECT_TRUE(p.getBoolForKey("local_push", true));
  p.setIntegerForKey("userId", 42);
  p.setFloatForKey("bgm_volume", 0.25f);
  p.setBoolForKey("local_push", false);
  p.setStringForKey("preRequestData", "a+b/c==<&>");
  ASSERT_TRUE(p.flush());
  // Opening the same path again replaces the values in memory, so the reads below see what flush
  // wrote. The default true for local_push differs from the stored false, so a lost key would be
  // noticed.
  p.open(p.filePath());
  EXPECT_EQ(p.getIntegerForKey("userId"), 42);
  EXPECT_FLOAT_EQ(p.getFloatForKey("bgm_volume"), 0.25f);
  EXPECT_FALSE(p.getBoolForKey("local_push", true));
  EXPECT_EQ(p.getStringForKey("preRequestData"), "a+b/c==<&>");
}

TEST(Preferences, DamagedFileIsKeptAsideAndDefaultsApply) {
  velmora::testing::EngineHarness h;
  const fs::path file = h.writableDir() / "prefs-damaged.xml";
  // Cut in the middle of the integer: the 4 must not be taken as a value, so the default 7
  // applies.
  writeText(file, "<plist><dict><key>userId</key><integer>4");
  auto& p = Preferences::instance();
  p.open(file.string());
  EXPECT_EQ(p.getIntegerForKey("userId", 7), 7);
  EXPECT_TRUE(fs::exists(file.string() + ".damaged"));
  p.setIntegerForKey("userId", 9);
  ASSERT_TRUE(p.flush());
  p.open(file.string());
  EXPECT_EQ(p.getIntegerForKey("userId"), 9);
}

TEST(Preferences, CrashDuringFlushLeavesTheOldFileWhole) {
  velmora::testing::EngineHarness h;
  auto& p = Preferences::instance();
  const std::string file = (h.writableDir() / "prefs-crash.xml").string();
  p.open(file);
  p.setIntegerForKey("coins", 1);
  ASSERT_TRUE(p.flush());
  // A child writes a large new store and dies before the rename can happen: simulated by killing
  // it while it is writing the temporary file.
  const pid_t child = fork();
  // fork gives the child its own copy of the store, so the big string never reaches the parent's.
  // _exit skips the exit handlers and stream flushing the child inherited from the test program.
  if (child == 0) {
    p.setStringForKey("big", std::string(50'000'000, 'x'));
    p.flush();
    _exit(0);
  }
  usleep(20'000);
  kill(child, SIGKILL);
  int status = 0;
  // Waiting makes sure the child is gone and writes nothing more before the parent opens the file.
  waitpid(child, &status, 0);
  p.open(file);
  const int coins = p.getIntegerForKey("coins", -1);
  EXPECT_EQ(coins, 1) << "the store is the old one or the new one, never a torn one";
  EXPECT_FALSE(fs::exists(file + ".damaged"));
}

TEST(PropertyLists, EveryValueType) {
  const std::string xml = R"(<?xml version="1.0"?><plist version="1.0"><dict>
    <key>name</key><string>三毛</string>
    <key>price</key><integer>-120</integer>
    <key>rate</key><real>0.25</real>
    <key>on</key><true/><key>off</key><false/>
    <key>steps</key><array><integer>30</integer><integer>60</integer></array>
    <key>nested</key><dict><key>a</key><string>12</string></dict>
  </dict></plist>)";
  PlistResult r = parsePlist(xml);
  ASSERT_TRUE(r.ok()) << r.error;
  const PlistValue& v = r.root;
  EXPECT_EQ(v["name"].asString(), "三毛");
  EXPECT_EQ(v["price"].asInt(), -120);
  EXPECT_DOUBLE_EQ(v["rate"].asDouble(), 0.25);
  EXPECT_TRUE(v["on"].asBool());
  EXPECT_FALSE(v["off"].asBool(true));
  ASSERT_EQ(v["steps"].size(), 2u);
  EXPECT_EQ(v["steps"][1].asInt(), 60);
  EXPECT_EQ(v["nested"]["a"].asInt(), 12) << "numeric strings read as numbers";
  EXPECT_TRUE(v["missing"].isNone());
  std::string keys;
  for (auto& [k, _] : v.asDict()) keys += k + ",";
  EXPECT_EQ(keys, "name,nested,off,on,price,rate,steps,") << "sorted, deterministic order";
  // Writing the tree and parsing it again checks that the parser accepts the writer's output, with
  // non-ASCII text and array order kept.
  PlistResult again = parsePlist(writePlist(v));
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(again.root["name"].asString(), "三毛");
  EXPECT_EQ(again.root["steps"][0].asInt(), 30);
}

TEST(PropertyLists, MalformedInputGivesAClearError) {
  const struct {
    const char* xml;
    const char* mentions;
  } cases[] = {
      {"<plist><dict><key>a</key>", "not well-formed"},
      {"<plist><dict><key>a</key><integer>x1</integer></dict></plist>", "bad integer"},
      {"<plist><dict><key>a</key></dict></plist>", "has no value"},
      {"<plist><dict><string>a</string></dict></plist>", "without <key>"},
      {"<plist><blob/></plist>", "unknown element"},
      {"<plist></plist>", "empty"},
  };
  // Each message must contain both the fragment in mentions, which tells the kind of fault, and
  // the name passed as the second argument, so that a log line shows which file is broken.
  for (const auto& c : cases) {
    PlistResult r = parsePlist(c.xml, "test.plist");
    EXPECT_FALSE(r.ok()) << c.xml;
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("test.plist"), std::string::npos) << r.error;
  }
  EXPECT_FALSE(readPlistFile("does/not/exist.plist").ok());

  // With 100,000 nested arrays, a parser that recursed without limit could exhaust the stack and
  // crash. The limit of 64 levels turns this into an ordinary error, even though the XML itself is
  // well-formed.
  std::string deep = "<plist>";
  for (int i = 0; i < 100000; ++i) deep += "<array>";
  for (int i = 0; i < 100000; ++i) deep += "</array>";
  deep += "</plist>";
  PlistResult r = parsePlist(deep, "deep.plist");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("deep.plist: nested deeper than 64 levels"), std::string::npos) << r.error;
}

// Strings a server, a player or a damaged source can put into the store. Every one is written so
// that the next start reads it back unchanged; the file holds only text XML 1.0 allows.
const std::vector<std::string>& hostileStrings() {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after an embedded NUL, where a plain literal would be cut. A bare
  // carriage return is here because XML parsers turn it into a line feed unless it is written as a
  // character reference. The last entry but one is split into two literals because b is a hex
  // digit and would be taken into the escape before it.
  static const std::vector<std::string> strings = {
      "",
      " ",
      "\t",
      "\n",
      "\r",
      "\r\n",
      " a ",
      "a\rb",
      "\0"s,
      "a\0b"s,
      "\x01",
      "\x08\x0b\x0c",
      "\x1f",
      "\x7f",
      "\xff",
      "\xc0\x80",
      "\xed\xa0\x80",
      "\xef\xbf\xbe",
      "\xef\xbf\xbf",
      "\xf4\x90\x80\x80",
      "\xe3\x81",
      "&amp;",
      "<![CDATA[x]]>",
      "]]>",
      "\"quoted\" 'single'",
      "<key>x</key>",
      "--><!--",
      "三毛",
      "\xf0\x9f\x98\xba",
      "\xc2\x85",
      "a\xe2\x80\xa8"
      "b",
      std::string(3000, '&'),
  };
  return strings;
}

TEST(Preferences, EveryStringValueSurvivesAReload) {
  velmora::testing::EngineHarness h;
  auto& p = Preferences::instance();
  const std::vector<std::string>& strings = hostileStrings();
  for (std::size_t i = 0; i < strings.size(); ++i) p.setStringForKey("s" + std::to_string(i), strings[i]);
  p.setIntegerForKey("userId", 42);
  ASSERT_TRUE(p.flush());
  const std::string written = Files::instance().readString(p.filePath()).value_or("");
  // Some of these values are not XML text themselves, so this holds only if the store encodes them
  // in some way before writing.
  EXPECT_TRUE(isXmlText(written)) << "the file holds only what XML 1.0 allows";

  p.open(p.filePath());
  EXPECT_FALSE(fs::exists(p.filePath() + ".damaged"));
  EXPECT_EQ(p.getIntegerForKey("userId"), 42);
  // The default differs from all values in the list, so a lost entry cannot pass for the empty
  // string at index 0.
  for (std::size_t i = 0; i < strings.size(); ++i)
    EXPECT_EQ(p.getStringForKey("s" + std::to_string(i), "(missing)"), strings[i]) << "string " << i;
}

// A key XML cannot hold is left out of the file; the file stays readable with every other key. Keys
// that XML can hold come back as they were.
TEST(Preferences, KeysThatXmlCannotHoldAreLeftOut) {
  velmora::testing::EngineHarness h;
  auto& p = Preferences::instance();
  const std::vector<std::string>& strings = hostileStrings();
  for (std::size_t i = 0; i < strings.size(); ++i) p.setIntegerForKey(strings[i], int(i));
  p.setIntegerForKey("userId", 42);
  ASSERT_TRUE(p.flush());
  p.open(p.filePath());
  EXPECT_FALSE(fs::exists(p.filePath() + ".damaged"));
  EXPECT_EQ(p.getIntegerForKey("userId"), 42);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    // isXmlText decides which outcome is right. The empty key at index 0 passes it, so it must
    // come back with 0, not the default -1.
    if (isXmlText(strings[i]))
      EXPECT_EQ(p.getIntegerForKey(strings[i], -1), int(i)) << "key " << i;
    else
      EXPECT_FALSE(p.hasKey(strings[i])) << "key " << i;
  }
}

TEST(PropertyLists, TextThatXmlCanHold) {
  using namespace std::string_literals;
  // The neighbours ef bf bd and ef bf be mark a border: U+FFFD is allowed, U+FFFE is not. The
  // other false rows are control characters or bytes that are not valid UTF-8, such as a lone
  // continuation byte or a cut sequence.
  const struct {
    std::string text;
    bool xml;
  } cases[] = {
      {"", true},
      {"三毛 \t\n\r", true},
      {"\xf0\x9f\x98\xba", true},
      {"\xef\xbf\xbd", true},
      {"\0"s, false},
      {"\x01", false},
      {"\x1f", false},
      {"\xef\xbf\xbe", false},
      {"\xed\xa0\x80", false},
      {"\xc0\x80", false},
      {"\xe3\x81", false},
      {"\xf4\x90\x80\x80", false},
      {"\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isXmlText(c.text), c.xml) << testing::PrintToString(c.text);
}

// One entry that cannot be read costs only its key: the others are read, and the file is kept aside.
TEST(Preferences, OneBadValueCostsOnlyItsKey) {
  velmora::testing::EngineHarness h;
  const fs::path file = h.writableDir() / "prefs-one-bad.xml";
  // Good entries stand before, between and after the bad ones, so the reader must find the next
  // key again after a fault, even after the string that has no key. The array is lost as a whole
  // because of its one bad element.
  writeText(file, R"(<?xml version="1.0"?><plist version="1.0"><dict>
    <key>userId</key><integer>42</integer>
    <key>huge</key><integer>99999999999999999999999</integer>
    <key>rate</key><real>fast</real>
    <key>blob</key><data>not base64!</data>
    <string>an entry without its key</string>
    <key>numKey</key><string>1234567890123456</string>
    <key>nested</key><array><integer>1</integer><integer>x</integer></array>
    <key>local_push</key><false/>
  </dict></plist>)");
  auto& p = Preferences::instance();
  // Capture must start before open, which writes the messages, and GetCapturedStderr ends it;
  // Google Test allows one stderr capture at a time.
  testing::internal::CaptureStderr();
  p.open(file.string());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.getIntegerForKey("userId"), 42);
  EXPECT_EQ(p.getStringForKey("numKey"), "1234567890123456");
  EXPECT_FALSE(p.getBoolForKey("local_push", true));
  for (const char* bad : {"huge", "rate", "blob", "nested"}) EXPECT_FALSE(p.hasKey(bad)) << bad;
  EXPECT_TRUE(fs::exists(file.string() + ".damaged"));
  EXPECT_NE(log.find("bad integer \"99999999999999999999999\""), std::string::npos) << log;
  EXPECT_NE(log.find("bad real"), std::string::npos) << log;
}

// What XML does not allow inside a value costs that value's key, and the other keys are read: text
// that is not UTF-8, references to characters XML cannot hold, an undefined entity, markup inside a
// string, a real that is not a finite number.
TEST(Preferences, AValueXmlDoesNotAllowCostsItsKey) {
  // Several of these would slip through a lenient reader: strtod accepts nan, inf and leading
  // spaces. In the last row the references decode to 12, and the x after them spoils the integer.
  const struct {
    const char* what;
    std::string value;
  } cases[] = {
      {"invalid UTF-8",
       "<string>a\xff"
       "b</string>"},
      {"a cut UTF-8 sequence", "<string>\xe3\x81</string>"},
      {"a surrogate in UTF-8", "<string>\xed\xa0\x80</string>"},
      {"a reference to NUL", "<string>a&#0;b</string>"},
      {"a reference to U+FFFE", "<string>&#xFFFE;</string>"},
      {"a reference to a surrogate", "<string>&#xD800;</string>"},
      {"a reference beyond Unicode", "<string>&#x110000;</string>"},
      {"a reference without digits", "<string>&#x;</string>"},
      {"an undefined entity", "<string>&nbsp;</string>"},
      {"a bare ampersand", "<string>a & b</string>"},
      {"a comment inside a string", "<string>abc<!-- note -->def</string>"},
      {"an element inside a string", "<string>abc<b/>def</string>"},
      {"nan", "<real>nan</real>"},
      {"infinity", "<real>inf</real>"},
      {"a real with spaces", "<real> 1.5</real>"},
      {"an entity in an integer", "<integer>&#49;&#x32;x</integer>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    velmora::testing::EngineHarness h;
    const fs::path file = h.writableDir() / "prefs-bad-value.xml";
    // The bad value sits between two good keys. The one after it also mixes an entity with a
    // hexadecimal and a decimal reference, 4E09 and 27611, which must become the two characters
    // expected below.
    writeText(file,
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>\n"
              "<key>userId</key><integer>42</integer>\n"
              "<key>bad</key>" +
                  c.value +
                  "\n"
                  "<key>numKey</key><string>a&amp;b &#x4E09;&#27611;</string>\n"
                  "</dict></plist>");
    auto& p = Preferences::instance();
    testing::internal::CaptureStderr();
    p.open(file.string());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(p.hasKey("bad"));
    EXPECT_EQ(p.getIntegerForKey("userId"), 42);
    EXPECT_EQ(p.getStringForKey("numKey"), "a&b 三毛");
    EXPECT_TRUE(fs::exists(file.string() + ".damaged"));
    EXPECT_NE(log.find("left out an entry"), std::string::npos) << log;
  }
}

// XML that is not well-formed costs the whole file, kept aside with a message: two roots, two
// values in the plist element, text beside the root, a NUL byte, bytes that are not UTF-8 in a key,
// an element name or a comment.
TEST(Preferences, XmlThatIsNotWellFormedCostsTheFile) {
  using namespace std::string_literals;
  // This entry is good and comes before the fault in each case, yet it must not be loaded: the
  // part read before the fault does not count.
  const std::string entry = "<key>userId</key><integer>42</integer>";
  const struct {
    const char* what;
    std::string xml;
  } cases[] = {
      {"two roots", "<plist><dict>" + entry + "</dict></plist><plist><dict/></plist>"},
      {"two values in the plist", "<plist><dict>" + entry + "</dict><dict/></plist>"},
      {"text beside the root", "<plist><dict>" + entry + "</dict>text</plist>"},
      {"a NUL byte", "<plist><dict>" + entry + "<key>a</key><string>x\0y</string></dict></plist>"s},
      {"a key that is not UTF-8",
       "<plist><dict>" + entry + "<key>\xff</key><string>x</string></dict></plist>"},
      {"a comment that is not UTF-8", "<plist><dict>" + entry + "<!-- \xc0\x80 --></dict></plist>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    velmora::testing::EngineHarness h;
    const fs::path file = h.writableDir() / "prefs-not-xml.xml";
    writeText(file, c.xml);
    auto& p = Preferences::instance();
    testing::internal::CaptureStderr();
    p.open(file.string());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(p.hasKey("userId"));
    EXPECT_TRUE(fs::exists(file.string() + ".damaged"));
    EXPECT_NE(log.find("not well-formed"), std::string::npos) << log;
  }
}

// A file far larger than any store this program writes is not read at all: the store starts
// empty, the file is moved aside and the log says why.
TEST(Preferences, AFileLargerThanOneMebibyteIsNotRead) {
  velmora::testing::EngineHarness h;
  const fs::path file = h.writableDir() / "prefs-large.xml";
  std::string text = "<plist><dict><key>userId</key><integer>42</integer><key>pad</key><string>";
  // 1 << 20 is 1,048,576, the limit itself, so the padding alone reaches it and the markup around
  // it goes over. The XML is well-formed, which leaves size as the only reason to refuse it.
  text += std::string(1 << 20, 'x') + "</string></dict></plist>";
  writeText(file, text);
  auto& p = Preferences::instance();
  testing::internal::CaptureStderr();
  p.open(file.string());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.getIntegerForKey("userId", 7), 7);
  EXPECT_TRUE(fs::exists(file.string() + ".damaged"));
  EXPECT_FALSE(fs::exists(file)) << "moved aside, not copied";
  EXPECT_NE(log.find("more than the 1048576 a preferences file may hold"), std::string::npos) << log;
  p.setIntegerForKey("userId", 9);
  ASSERT_TRUE(p.flush());
  p.open(file.string());
  EXPECT_EQ(p.getIntegerForKey("userId"), 9);
}

// Data elements are Base64, with white space between the groups as property lists wrap them.
TEST(PropertyLists, DataIsReadAsItsBytes) {
  PlistResult r = parsePlist("<plist><dict><key>d</key><data>\n\tAGFi\n\tYw==\n</data></dict></plist>");
  ASSERT_TRUE(r.ok()) << r.error;
  // AGFi gives the bytes 0, a, b and Yw== gives c, with the tabs and line feeds skipped. The
  // length 4 is needed because the string starts with a NUL.
  EXPECT_EQ(r.root["d"].asString(), std::string("\0abc", 4));
}

}  // namespace
