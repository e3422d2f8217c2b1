// Money is safe across a kill: the host harvests two cats on the field (one known kind, one new)
// and is killed with SIGKILL 3 s later, before the next periodic save. The save file then holds the
// coins of both harvests, the book count of the new kind and a field without the two cats.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <string>

#include "support/host_child.h"

namespace {

using velmora::testing::HostChild;

constexpr const char* kGrownCats = R"({
  "coin": 1000, "tutoStep": 15, "shineLevel": 1, "waterLevel": 1, "madLevel": 1,
  "floorId": 1, "wallId": 11, "chestId": 21, "attachmentId": 31, "tableId": 41,
  "seedNum": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
  "units": [
    {"madIndex": 0, "nowGrowStep": 5, "nextGrowStep": 30, "nowUnitGrow": 0, "seedType": 1, "growType": 1,
     "unitPrice": 11, "growUp": false},
    {"madIndex": 20, "nowGrowStep": 100, "nextGrowStep": 400, "nowUnitGrow": 3, "seedType": 1, "growType": 1,
     "unitPrice": 11, "growUp": false},
    {"madIndex": 22, "nowGrowStep": 100, "nextGrowStep": 400, "nowUnitGrow": 3, "seedType": 3, "growType": 3,
     "unitPrice": 28, "growUp": false}],
  "book": {"1": 3},
  "furniture": {"1": [1], "2": [11], "3": [21], "4": [31], "5": [41]},
  "chestPos": {"x": 120, "y": 590}, "attachmentPos": {"x": 310, "y": 200}, "tablePos": {"x": 500, "y": 460}
})";

// Title, server chain, field; the two harvests; 3 s; the state dump, then a marker dump that says
// the state dump is whole, after which the host is killed while the script still waits.
constexpr const char* kHarvestThenWait =
    "wait 9\n"
    "touch 320 480\n"
    "wait 3\n"
    "touch Sprite_Mad_21\n"
    "touch Sprite_Mad_23\n"
    "wait 3\n"
    "dump harvested.json\n"
    "dump kill-now.json\n"
    "wait 600\n";

TEST(HarvestKill, CoinsOfAHarvestSurviveAKillThreeSecondsLater) {
  HostChild child("harvest-kill");
  std::filesystem::create_directories(child.dataDir());
  const std::string hdb = (child.dataDir() / "hdb").string();
  ASSERT_EQ(child.savetool("import '" + hdb + "'", kGrownCats), 0)
      << velmora::testing::readFile(child.dir() / "savetool-out.txt");

  ASSERT_TRUE(child.runAndKillAfter(kHarvestThenWait, "kill-now.json", "--no-java"))
      << velmora::testing::readFile(child.dir() / "err.txt");
  const rapidjson::Document seen = child.dump("harvested.json");
  ASSERT_TRUE(seen.IsObject() && seen.HasMember("gameData")) << "the marker dump is whole";
  ASSERT_STREQ(seen["scene"].GetString(), "GameScene");
  ASSERT_EQ(seen["gameData"]["coin"].GetInt(), 1000 + 11 + 28) << "both coins have landed in the game";

  ASSERT_EQ(child.savetool("dump '" + hdb + "'", ""), 0);
  rapidjson::Document saved;
  saved.Parse(velmora::testing::readFile(child.dir() / "savetool-out.txt").c_str());
  ASSERT_FALSE(saved.HasParseError());
  EXPECT_EQ(saved["coin"].GetInt(), 1000 + 11 + 28) << "the coins of both harvests are in the save";
  EXPECT_EQ(saved["book"]["1"].GetInt(), 4);
  EXPECT_EQ(saved["book"]["3"].GetInt(), 1);
  ASSERT_EQ(saved["units"].Size(), 1u);
  EXPECT_EQ(saved["units"][0]["madIndex"].GetInt(), 0);
}

}  // namespace
