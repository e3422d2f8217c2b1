// Money is safe across a kill: the host harvests two cats on the field (one known kind, one new)
// and is killed with SIGKILL 3 s later, before the next periodic save. The save file then holds the
// coins of both harvests, the book count of the new kind and a field without the two cats. Killed
// at other moments after a touch or during a trace, the save holds each cat either still in its
// slot or gone with its price in the coins and its kind counted.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "support/host_child.h"
#include "support/seed_stock_json.h"

namespace {

using velmora::testing::HostChild;

const std::string kGrownCats = R"({
  "coin": 1000, "tutoStep": 15, "shineLevel": 1, "waterLevel": 1, "madLevel": 1,
  "floorId": 1, "wallId": 11, "chestId": 21, "attachmentId": 31, "tableId": 41,
  "seedNum": )" + velmora::testing::seedNumJson() +
                               R"(,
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
    "pace\n"
    "wait 600\n";

// The field of kGrownCats in a new folder's save file; the file's path.
std::string importGrownCats(const HostChild& child) {
  std::filesystem::create_directories(child.dataDir());
  const std::string hdb = (child.dataDir() / "hdb").string();
  EXPECT_EQ(child.savetool("import '" + hdb + "'", kGrownCats), 0)
      << velmora::testing::readFile(child.dir() / "savetool-out.txt");
  return hdb;
}

rapidjson::Document savedState(const HostChild& child, const std::string& hdb) {
  rapidjson::Document saved;
  if (child.savetool("dump '" + hdb + "'", "") != 0) return saved;
  saved.Parse(velmora::testing::readFile(child.dir() / "savetool-out.txt").c_str());
  return saved;
}

TEST(HarvestKill, CoinsOfAHarvestSurviveAKillThreeSecondsLater) {
  HostChild child("harvest-kill");
  const std::string hdb = importGrownCats(child);

  ASSERT_TRUE(child.runAndKillAfter(kHarvestThenWait, "kill-now.json", "--no-java"))
      << velmora::testing::readFile(child.dir() / "err.txt");
  const rapidjson::Document seen = child.dump("harvested.json");
  ASSERT_TRUE(seen.IsObject() && seen.HasMember("gameData")) << "the marker dump is whole";
  ASSERT_STREQ(seen["scene"].GetString(), "GameScene");
  ASSERT_EQ(seen["gameData"]["coin"].GetInt(), 1000 + 11 + 28) << "both coins have landed in the game";

  const rapidjson::Document saved = savedState(child, hdb);
  ASSERT_TRUE(saved.IsObject());
  EXPECT_EQ(saved["coin"].GetInt(), 1000 + 11 + 28) << "the coins of both harvests are in the save";
  EXPECT_EQ(saved["book"]["1"].GetInt(), 4);
  EXPECT_EQ(saved["book"]["3"].GetInt(), 1);
  ASSERT_EQ(saved["units"].Size(), 1u);
  EXPECT_EQ(saved["units"][0]["madIndex"].GetInt(), 0);
}

// Real kills across the window in which a coin flies and the old design saved the field without
// its price: 0.3 s to 2.4 s after one touch, and during and after a trace over both cats (every frame of that
// window is checked in process by FieldHarvest.TheSaveHoldsEveryHarvestWholeAtEveryFrame). The host
// runs each script fast, so the kill lands at the marker or a few frames later; whenever it lands,
// the save must hold each harvest whole. The runs go on side by side.
TEST(HarvestKill, TheSaveHoldsEachHarvestWholeWheneverTheKillComes) {
  struct Case {
    const char* what;
    std::string gesture;  // after the field has come up
    double wait;          // seconds before the marker
  };
  const std::string touch = "touch Sprite_Mad_21\n";
  const std::string trace = "press Sprite_Mad_21\nmove Sprite_Mad_22\nmove Sprite_Mad_23\nrelease\n";
  const std::vector<Case> cases = {
      {"0.3 s after a touch", touch, 0.3}, {"0.9 s after a touch", touch, 0.9},
      {"1.4 s after a touch", touch, 1.4}, {"1.9 s after a touch", touch, 1.9},
      {"2.4 s after a touch", touch, 2.4},
      {"during a trace", "press Sprite_Mad_21\nmove Sprite_Mad_22\n", 0},
      {"1.3 s after a trace", trace, 1.3},
  };
  std::vector<std::future<void>> runs;
  for (const Case& c : cases) {
    runs.push_back(std::async(std::launch::async, [c] {
      SCOPED_TRACE(c.what);
      HostChild child("harvest-kill-window");
      const std::string hdb = importGrownCats(child);
      const std::string script = "wait 9\ntouch 320 480\nwait 3\n" + c.gesture + "wait " +
                                 std::to_string(c.wait) + "\ndump kill-now.json\npace\nwait 600\n";
      ASSERT_TRUE(child.runAndKillAfter(script, "kill-now.json", "--no-java"))
          << velmora::testing::readFile(child.dir() / "err.txt");

      const rapidjson::Document saved = savedState(child, hdb);
      ASSERT_TRUE(saved.IsObject());
      struct Cat {
        int slot, kind, price;
      };
      int coins = 1000;
      std::map<std::string, int> book = {{"1", 3}};
      for (const Cat& cat : {Cat{20, 1, 11}, Cat{22, 3, 28}}) {
        bool inSave = false;
        for (const auto& unit : saved["units"].GetArray())
          inSave = inSave || unit["madIndex"].GetInt() == cat.slot;
        if (inSave) continue;
        coins += cat.price;
        ++book[std::to_string(cat.kind)];
      }
      EXPECT_EQ(saved["coin"].GetInt(), coins);
      std::map<std::string, int> savedBook;
      for (const auto& entry : saved["book"].GetObject())
        savedBook[entry.name.GetString()] = entry.value.GetInt();
      EXPECT_EQ(savedBook, book);
    }));
  }
  for (auto& run : runs) run.get();
}

}  // namespace
