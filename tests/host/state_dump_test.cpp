// The state dump is JSON whatever the state holds: preferences with a real that is not a number,
// text that is not UTF-8 (in preferences, their keys, a message, a label) and a NUL in a string.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <limits>
#include <string>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/preferences.h"
#include "engine/scene.h"
#include "state_dump.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

// Fills the engine's shared state with values that JSON cannot carry as they are, then checks that
// the dump still parses and what replaced them. buildStateDump is handed only the messages;
// preferences and scene reach it through the singletons, which the fixture resets around the test.
// Preferences live in a temporary folder and are closed before it is destroyed.
class StateDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Director::instance().reset();
    engine::Preferences::instance().open((dir.path() / "preferences.xml").string());
  }
  void TearDown() override {
    engine::Preferences::instance().close();
    engine::Director::instance().reset();
  }
  velmora::testing::TempDir dir{"velmora-state-dump"};
};

TEST_F(StateDumpTest, IsJsonWhateverTheStateHolds) {
  auto& prefs = engine::Preferences::instance();
  // JSON has no notation for NaN or infinity, so both reals must come out as null.
  prefs.setFloatForKey("bgm_volume", std::numeric_limits<float>::quiet_NaN());
  prefs.setFloatForKey("se_volume", std::numeric_limits<float>::infinity());
  // Split because a hex escape swallows following hex digits, b and c included. The bytes are one
  // that UTF-8 never uses, an encoded surrogate, and a three-byte sequence cut short.
  prefs.setStringForKey("bytes",
                        "a\xff"
                        "b\xed\xa0\x80"
                        "c\xe3\x81");
  // The s suffix keeps the full length of three; a plain literal would end at the NUL.
  prefs.setStringForKey("withNul", "a\0b"s);
  prefs.setIntegerForKey("key\xc0\x80", 1);
  engine::Scene* scene = engine::Scene::create();
  engine::Label* label = engine::Label::createWithTTF("\xf4\x90\x80\x80 cat", "no-such-font.ttf", 20);
  scene->addChild(label);
  engine::Director::instance().runWithScene(scene);
  engine::Director::instance().tick(0);

  const std::string text = host::buildStateDump({{"title\xfe", "text\x80", false}});
  rapidjson::Document doc;
  // Without this flag RapidJSON does not check the encoding, and ill-formed bytes would pass
  // unnoticed.
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
  ASSERT_FALSE(doc.HasParseError()) << rapidjson::GetParseError_En(doc.GetParseError()) << " at "
                                    << doc.GetErrorOffset() << ": " << text.substr(0, 2000);
  const rapidjson::Value& stored = doc["prefs"];
  EXPECT_TRUE(stored["bgm_volume"].IsNull());
  EXPECT_TRUE(stored["se_volume"].IsNull());
  // One U+FFFD for each bad byte, not for each sequence: one, then three, then two.
  EXPECT_EQ(std::string(stored["bytes"].GetString()),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
            "c\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(std::string(stored["withNul"].GetString(), stored["withNul"].GetStringLength()), "a\0b"s);
  EXPECT_TRUE(stored.HasMember("key\xef\xbf\xbd\xef\xbf\xbd"));
  EXPECT_EQ(std::string(doc["messages"][0]["text"].GetString()), "text\xef\xbf\xbd");
  EXPECT_NE(text.find("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd cat"), std::string::npos) << text;
}

}  // namespace
