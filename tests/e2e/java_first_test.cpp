// The game started from Java, as a phone starts it: a plain java runs the desktop launcher, which
// loads libvelmora-desktop.so and enters the host's loop through its native entry (scripts/run-java.sh).
// The same scripts as the host program's tests, and the same results, with the Java side that
// loaded the library as the game's platform.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <string>

#include "support/host_child.h"

namespace {

namespace fs = std::filesystem;
using velmora::testing::HostChild;
using velmora::testing::RunResult;
using velmora::testing::Start;

// How the call to `method` in the dump's platform calls ended; "" when there was none.
std::string callStatus(const rapidjson::Value& dump, const char* method) {
  for (const auto& call : dump["bridge"].GetArray()) {
    if (std::string(method) == call["method"].GetString()) return call["status"].GetString();
  }
  return "";
}

TEST(JavaFirst, TheTourWritesItsPicturesAndPlaysTheWholeTutorial) {
  HostChild child("java-first-tour", Start::kJava);
  const RunResult r = child.runBuiltInScript();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const char* shot :
       {"01-logo", "02-title", "03-field", "14-seed-panel", "20-light-bought", "26-complete"})
    EXPECT_TRUE(fs::exists(child.shotsDir() / (std::string("tour-") + shot + ".png"))) << shot;
  const rapidjson::Document end = child.dump("tour-state.json");
  EXPECT_STREQ(end["scene"].GetString(), "GameScene");
  EXPECT_EQ(end["gameData"]["tutoStep"].GetInt(), 15) << "the whole tutorial played";
  // The Java side that started the game learnt the host's folders: its analytics log is there.
  EXPECT_TRUE(fs::exists(child.dataDir() / "java" / "analytics.jsonl"));
}

TEST(JavaFirst, TheTitleChainSignsUpThroughTheLoadingJavaSideAndOpensTheField) {
  HostChild child("java-first-title", Start::kJava);
  const RunResult r = child.run(
      "wait 0.5\n"
      "dump logo.json\n"
      "wait 8.5\n"
      "dump title.json\n"
      "touch 320 480\n"
      "wait 3\n"
      "dump field.json\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto logo = child.dump("logo.json");
  EXPECT_EQ(callStatus(logo, "start"), "ok") << "the analytics start reached the Java side";
  const auto title = child.dump("title.json");
  EXPECT_STREQ(title["scene"].GetString(), "TitleScene");
  EXPECT_EQ(callStatus(title, "getAppVer"), "ok");
  EXPECT_FALSE(title["prefs"].HasMember("userId"));
  const auto field = child.dump("field.json");
  EXPECT_STREQ(field["scene"].GetString(), "GameScene");
  ASSERT_TRUE(field["prefs"].HasMember("userId"));
  EXPECT_GT(field["prefs"]["userId"].GetInt(), 0);
  EXPECT_EQ(callStatus(field, "progressShow"), "ok") << "the loading overlay went through the Java side";
  EXPECT_EQ(field["messages"].Size(), 0u) << "no communication error";
}

TEST(JavaFirst, ABadOptionEndsWithTheHostsUsage) {
  HostChild child("java-first-usage", Start::kJava);
  const RunResult r = child.runWithOptions("--no-such-option");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("--no-such-option"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--tour"), std::string::npos) << r.err;
}

}  // namespace
