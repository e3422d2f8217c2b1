// The tutorial and the day after it, played by the host headless on its virtual clock against its
// in-process server, by node paths: each transition is followed by a state dump whose tutorial
// step the test checks; the save file is read with savetool and the server's member store with
// SQLite.
//
// A fresh install walks every step, 0 to 15, over the field, the discovery panel, the seed
// machine, the seed panel, the upgrade panel and the house; a second run is killed at step 14. The
// day after plants, grows, harvests, opens the book, buys and places a piece, and restarts.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/MachineRules.h"
#include "support/host_child.h"
#include "support/seed_stock_json.h"

namespace {

namespace fs = std::filesystem;
using velmora::testing::HostChild;
using velmora::testing::RunResult;

// Turns every page of the guide on screen; lines beyond its last page are skipped.
const std::string kCloseGuide =
    "?touch NaviNode/Sprite_Navi\nwait 0.2\n"
    "?touch NaviNode/Sprite_Navi\nwait 0.2\n"
    "?touch NaviNode/Sprite_Navi\nwait 0.2\n"
    "?touch NaviNode/Sprite_Navi\nwait 0.2\n"
    "?touch NaviNode/Sprite_Navi\nwait 0.5\n";

// Title, then its server chain, to the field.
const std::string kToTheField = "wait 9\ntouch 320 480\nwait 3\n";

// The counted taps that break a fresh machine open.
std::string breakTheMachine() {
  return "repeat " + std::to_string(kMachineBreakingTap) + " touch Sprite_Unit\n";
}

// Harvests slot node `node` ("Sprite_Mad_<node>"); a discovery on the way is closed.
std::string harvest(int node) {
  return "touch Sprite_Mad_" + std::to_string(node) + "\nwait 1.5\n?touch NewNode/Button_Back\nwait 1\n";
}

// A fresh install from the title to step 14 (the last guide open), a dump after each transition:
// stepN.json is taken while step N holds.
const std::string kToStepFourteen =
    kToTheField + "dump step1.json\n" + kCloseGuide + "dump first-unit.json\n" +
    // The first harvest and its discovery; the guide on the panel; back to the field.
    "touch Sprite_Mad_21\nwait 4\ndump step2.json\n" + kCloseGuide + "touch NewNode/Button_Back\nwait 2\n" +
    "dump step3.json\n" + kCloseGuide +
    // The seed machine: its guide, 42 taps break it, the first seed's guide, back to the field.
    "touch FooterNode/Button_Move\nwait 3\ndump step4.json\n" + kCloseGuide + breakTheMachine() +
    "wait 5\ndump step5.json\n" + kCloseGuide + "touch FooterNode/Button_Move\nwait 3\ndump step6.json\n" +
    kCloseGuide +
    // Planting the bottom row with a seed dragged out of the panel; the forced growth.
    "touch FooterNode/Button_Seed\nwait 1\npress SeedNode/Sprite_Seed\nmove 320 250\n"
    "move Sprite_Mad_21\nmove Sprite_Mad_22\nmove Sprite_Mad_23\nmove Sprite_Mad_24\nmove Sprite_Mad_25\n"
    "release Sprite_Mad_25\nwait 1\ndump step7.json\n" +
    "?touch NaviNode/Sprite_Navi\nwait 0.2\n?touch NaviNode/Sprite_Navi\nwait 0.5\ndump step8.json\n" +
    kCloseGuide + "touch SeedWinNode/Sprite_Win/Button_Close\nwait 1\n" +
    // Harvesting all five.
    harvest(21) + harvest(22) + harvest(23) + harvest(24) + harvest(25) + "wait 2\ndump step9.json\n" +
    kCloseGuide +
    // The upgrade panel: its guide, the light bought, closed.
    "touch FooterNode/Button_Powerup\nwait 1.5\ndump step10.json\n" + kCloseGuide +
    "touch PowerupNode/Sprite_Win/Sprite_Shine_Win/Button_Shine\nwait 1\ndump step11.json\n" + kCloseGuide +
    "touch PowerupNode/Sprite_Win/Button_Close\nwait 1.5\ndump step12.json\n" + kCloseGuide +
    // The house, its guide, back to the field and its last guide.
    "touch Button_House\nwait 2\ndump house12.json\n" + kCloseGuide + "dump step13.json\n" +
    "touch Button_Field\nwait 2\ndump step14.json\n";
// Closing the last guide: step 15 and the registration.
const std::string kRegistration = kCloseGuide + "wait 2\ndump step15.json\n";

int step(const rapidjson::Document& dump) { return dump["gameData"]["tutoStep"].GetInt(); }
std::string scene(const rapidjson::Document& dump) { return dump["scene"].GetString(); }

bool hasNode(const rapidjson::Document& dump, const std::string& lastName) {
  for (const auto& node : dump["nodes"].GetArray()) {
    const std::string path = node["path"].GetString();
    if (path.size() >= lastName.size() &&
        path.compare(path.size() - lastName.size(), lastName.size(), lastName) == 0)
      return true;
  }
  return false;
}

// The save file as savetool reads it.
rapidjson::Document savedGame(const HostChild& child) {
  rapidjson::Document saved;
  EXPECT_EQ(child.savetool("dump '" + (child.dataDir() / "hdb").string() + "'", ""), 0);
  saved.Parse(velmora::testing::readFile(child.dir() / "savetool-out.txt").c_str());
  EXPECT_FALSE(saved.HasParseError());
  return saved;
}

void importSave(const HostChild& child, const char* json) {
  fs::create_directories(child.dataDir());
  ASSERT_EQ(child.savetool("import '" + (child.dataDir() / "hdb").string() + "'", json), 0)
      << velmora::testing::readFile(child.dir() / "savetool-out.txt");
}

// Members of the in-process server's store, and how many of them have registered.
std::pair<int, int> serverMembers(const HostChild& child) {
  sqlite3* db = nullptr;
  const std::string file = (child.dataDir() / "server" / "members.db").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {-1, -1};
  }
  std::pair<int, int> counts{-1, -1};
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT COUNT(*), COUNT(registered_at) FROM members", -1, &s, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    counts = {sqlite3_column_int(s, 0), sqlite3_column_int(s, 1)};
  sqlite3_finalize(s);
  sqlite3_close(db);
  return counts;
}

// Killed with the last guide open, the way a phone ends an app: the save is still the first one
// and the server has signed the player up but not registered them.
TEST(Tutorial, NothingIsSavedBeforeTheRegistration) {
  HostChild child("tutorial-before-regist");
  ASSERT_TRUE(
      child.runAndKillAfter(kToStepFourteen + "dump kill-now.json\npace\nwait 600\n", "kill-now.json", "--no-java"))
      << velmora::testing::readFile(child.dir() / "err.txt");
  EXPECT_EQ(step(child.dump("step14.json")), 14);
  const auto saved = savedGame(child);
  EXPECT_EQ(saved["tutoStep"].GetInt(), 0);
  EXPECT_EQ(saved["coin"].GetInt(), 300);
  EXPECT_EQ(saved["shineLevel"].GetInt(), 1);
  EXPECT_EQ(saved["units"].Size(), 0u);
  EXPECT_EQ(saved["book"].MemberCount(), 0u);
  EXPECT_EQ(serverMembers(child), std::make_pair(1, 0));
}

struct Transition {
  const char* dump;
  int step;
  const char* scene;
  const char* shown;  // a node on screen then ("" for none checked)
};

TEST(Tutorial, AFreshInstallPlaysStepsZeroToFifteenAndRegisters) {
  HostChild child("tutorial-whole");
  const RunResult r = child.run(kToStepFourteen + kRegistration, "--fast --no-java");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const Transition table[] = {
      {"step1.json", 1, "GameScene", "NaviNode"},      {"step2.json", 2, "GameScene", "NewNode"},
      {"step3.json", 3, "GameScene", "NaviNode"},      {"step4.json", 4, "TapScene", "NaviNode"},
      {"step5.json", 5, "TapScene", "NaviNode"},       {"step6.json", 6, "GameScene", "NaviNode"},
      {"step7.json", 7, "GameScene", "SeedWinNode"},   {"step8.json", 8, "GameScene", "SeedWinNode"},
      {"step9.json", 9, "GameScene", "NaviNode"},      {"step10.json", 10, "GameScene", "PowerupNode"},
      {"step11.json", 11, "GameScene", "PowerupNode"}, {"step12.json", 12, "GameScene", "NaviNode"},
      {"house12.json", 12, "RoomScene", "NaviNode"},   {"step13.json", 13, "RoomScene", "Sprite_Pointer"},
      {"step14.json", 14, "GameScene", "NaviNode"},    {"step15.json", 15, "GameScene", ""},
  };
  for (const Transition& t : table) {
    SCOPED_TRACE(t.dump);
    const auto dump = child.dump(t.dump);
    EXPECT_EQ(step(dump), t.step);
    EXPECT_EQ(scene(dump), t.scene);
    if (*t.shown) {
      EXPECT_TRUE(hasNode(dump, t.shown));
    }
  }
  // What the steps leave behind: the first unit, five planted and grown, the light bought.
  const auto firstUnit = child.dump("first-unit.json");
  ASSERT_EQ(firstUnit["gameData"]["units"].Size(), 1u);
  EXPECT_EQ(firstUnit["gameData"]["units"][0]["madIndex"].GetInt(), 20);
  EXPECT_EQ(child.dump("step7.json")["gameData"]["units"].Size(), 5u);
  const auto step8 = child.dump("step8.json");
  for (const auto& unit : step8["gameData"]["units"].GetArray()) EXPECT_EQ(unit["nowUnitGrow"].GetInt(), 3);
  EXPECT_EQ(child.dump("step9.json")["gameData"]["units"].Size(), 0u);
  EXPECT_EQ(child.dump("step11.json")["gameData"]["shineLevel"].GetInt(), 2);
  const auto end = child.dump("step15.json");
  EXPECT_TRUE(end["messages"].Empty()) << "no communication error";

  const auto saved = savedGame(child);
  EXPECT_EQ(saved["tutoStep"].GetInt(), 15);
  EXPECT_EQ(saved["coin"].GetInt(), end["gameData"]["coin"].GetInt());
  EXPECT_EQ(saved["shineLevel"].GetInt(), 2);
  EXPECT_EQ(serverMembers(child), std::make_pair(1, 1)) << "one member, registered";

  // A restart opens the field after the tutorial: no guide, step 15.
  const RunResult again = child.run(kToTheField + "dump restarted.json\n", "--fast --no-java");
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const auto restarted = child.dump("restarted.json");
  EXPECT_EQ(scene(restarted), "GameScene");
  EXPECT_EQ(step(restarted), 15);
  EXPECT_FALSE(hasNode(restarted, "NaviNode"));
}

// --- the day after -------------------------------------------------------------------------------

const std::string kDayAfterSave = R"({
  "coin": 4200, "tutoStep": 15, "shineLevel": 3, "waterLevel": 2, "madLevel": 2,
  "floorId": 1, "wallId": 11, "chestId": 21, "attachmentId": 31, "tableId": 41,
  "seedNum": )" + velmora::testing::seedNumJson({5}) +
                                  R"(, "units": [],
  "book": {"1": 3, "2": 1},
  "furniture": {"1": [1], "2": [11], "3": [21], "4": [31], "5": [41]},
  "chestPos": {"x": 120, "y": 590}, "attachmentPos": {"x": 310, "y": 200}, "tablePos": {"x": 500, "y": 460}
})";

// Plant two slots, an hour away, harvest them, break the machine, buy a water level, the book, a
// chest bought, the chest chosen and moved in the house, back to the field.
const std::string kDayAfter =
    kToTheField +
    "touch Button_Seed\nwait 1\n"
    "press SeedNode/Sprite_Seed\nmove 320 300\nmove Sprite_Mad_1\nmove Sprite_Mad_2\n"
    "release Sprite_Mad_2\nwait 0.5\n"
    "touch SeedWinNode/Sprite_Win/Button_Close\nwait 1\n"
    "dump planted.json\n"
    "background\nwait 3600\nforeground\nwait 2\n"
    "dump grown.json\n"
    "touch 320 700\nwait 0.5\n"  // puts the welcome back away
    "touch Sprite_Mad_1\nwait 1.5\n?touch NewNode/Button_Back\nwait 1\n"
    "touch Sprite_Mad_2\nwait 1.5\n?touch NewNode/Button_Back\nwait 3\n"
    "dump harvested.json\n"
    "touch FooterNode/Button_Move\nwait 7\n" +
    breakTheMachine() +
    "wait 6\ndump broken.json\n"
    "touch FooterNode/Button_Move\nwait 3\n"
    "touch FooterNode/Button_Powerup\nwait 1.5\n"
    "touch PowerupNode/Sprite_Win/Sprite_Water_Win/Button_Water\nwait 1\n"
    "touch PowerupNode/Sprite_Win/Button_Close\nwait 1.5\n"
    "dump upgraded.json\n"
    "touch Button_Book\nwait 1\ndump book.json\n"
    "touch BookNode/Sprite_Bg/Button_Close\nwait 1\n"
    "touch Button_Shop\nwait 1\ntouch ShopNode/Button_Chest\nwait 1\n"
    "touch ObjNode/Sprite_Win/Button_Buy\nwait 1\n"
    "touch ShopNode/Sprite_Win/Button_Close\nwait 1\n"
    "dump bought.json\n"
    "touch Button_House\nwait 2\n"
    // Gravity on (the switch below the header's left end): the visitors, however many, fall to the
    // floor or onto the furniture instead of staying where they came in, where one could cover the
    // chest's middle and take the drag meant for the chest.
    "touch 60 800\nwait 3\n"
    "press Sprite_Chest\nwait 0.5\nrelease\nwait 0.5\n"
    "dump editing.json\n"
    "touch 200 100\nwait 0.5\n"
    "drag 120 590 400 600 0.5\nwait 0.5\n"
    "touch FurnitureNode/Sprite_Win/Button_Close\nwait 1\n"
    "touch Button_Field\nwait 2\n"
    "dump back.json\n";

TEST(DayAfter, PlantGrowHarvestMachineUpgradeBookShopAndHouseAllReachTheSave) {
  HostChild child("day-after");
  importSave(child, kDayAfterSave.c_str());
  const RunResult r = child.run(kDayAfter, "--fast --no-java");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const auto planted = child.dump("planted.json");
  const unsigned plantedUnits = planted["gameData"]["units"].Size();
  ASSERT_GE(plantedUnits, 2u);
  EXPECT_EQ(planted["gameData"]["seedNum"][0].GetInt(), 5 - int(plantedUnits));
  const auto grown = child.dump("grown.json");
  for (const auto& unit : grown["gameData"]["units"].GetArray())
    EXPECT_GE(unit["nowUnitGrow"].GetInt(), 3) << "an hour away grows them";
  EXPECT_TRUE(hasNode(grown, "NaviNode")) << "the welcome back tells it";
  const auto harvested = child.dump("harvested.json");
  EXPECT_EQ(harvested["gameData"]["units"].Size(), plantedUnits - 2);
  EXPECT_GT(harvested["gameData"]["coin"].GetInt(), 4200);
  const auto broken = child.dump("broken.json");
  EXPECT_EQ(scene(broken), "TapScene");
  int seedsBefore = 0, seedsAfter = 0;
  for (const auto& n : harvested["gameData"]["seedNum"].GetArray()) seedsBefore += n.GetInt();
  for (const auto& n : broken["gameData"]["seedNum"].GetArray()) seedsAfter += n.GetInt();
  EXPECT_GT(seedsAfter, seedsBefore) << "the broken machine dropped seeds";
  const auto upgraded = child.dump("upgraded.json");
  EXPECT_EQ(upgraded["gameData"]["waterLevel"].GetInt(), 3);
  const int coins = upgraded["gameData"]["coin"].GetInt();
  EXPECT_LT(coins, harvested["gameData"]["coin"].GetInt());
  EXPECT_TRUE(hasNode(child.dump("book.json"), "BookNode"));
  const auto bought = child.dump("bought.json");
  ASSERT_EQ(bought["gameData"]["furniture"]["3"].Size(), 2u);
  const int boughtId = bought["gameData"]["furniture"]["3"][1].GetInt();
  EXPECT_LT(bought["gameData"]["coin"].GetInt(), coins);
  EXPECT_TRUE(hasNode(child.dump("editing.json"), "FurnitureNode"));
  const auto back = child.dump("back.json");
  EXPECT_EQ(scene(back), "GameScene");
  EXPECT_EQ(back["gameData"]["chestId"].GetInt(), boughtId)
      << child.stepsTo(kDayAfter, "back.json", "chestId");
  // The chest dragged in the house: where it is after the steps that moved it, and before them.
  const std::string chestTrail = child.stepsTo(kDayAfter, "back.json", "chestPos");
  EXPECT_EQ(back["gameData"]["chestPos"]["x"].GetInt(), 400) << chestTrail;
  EXPECT_EQ(back["gameData"]["chestPos"]["y"].GetInt(), 600) << chestTrail;

  // After a restart the save holds all of it.
  const RunResult again = child.run(kToTheField + "dump restarted.json\n", "--fast --no-java");
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const auto saved = savedGame(child);
  EXPECT_EQ(saved["coin"].GetInt(), bought["gameData"]["coin"].GetInt());
  EXPECT_EQ(saved["units"].Size(), plantedUnits - 2);
  EXPECT_EQ(saved["furniture"]["3"].Size(), 2u);
  EXPECT_EQ(saved["chestId"].GetInt(), boughtId);
  EXPECT_EQ(saved["chestPos"]["x"].GetInt(), 400) << chestTrail;
  EXPECT_EQ(saved["chestPos"]["y"].GetInt(), 600) << chestTrail;
  EXPECT_EQ(saved["waterLevel"].GetInt(), 3);
  for (rapidjson::SizeType kind = 0; kind < saved["seedNum"].Size(); ++kind)
    EXPECT_EQ(saved["seedNum"][kind].GetInt(), back["gameData"]["seedNum"][kind].GetInt())
        << "seed kind " << kind + 1;
  const auto restarted = child.dump("restarted.json");
  EXPECT_EQ(restarted["gameData"]["chestPos"]["x"].GetInt(), 400) << chestTrail;
}

}  // namespace
