// The tutorial and the day after it, played by the host headless on its virtual clock against its
// in-process server, by node paths: each transition is followed by a state dump whose tutorial
// step the test checks; the save file is read with savetool and the server's member store with
// SQLite.
//
// The fresh install walks the field's part of the tutorial, steps 0 to 3 (first unit, its
// harvest and discovery, back to the field and the guide that sends the player to the machine).
// The seed machine and the upgrade panel (steps 4 to 11) are not in this build yet; the second
// walk starts from a save at step 12, the state those screens leave, and plays the house, the way
// back to the field, the last guide and the registration.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_child.h"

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

// Steps 0 to 3, with a dump after each transition.
const std::string kFieldSteps = kToTheField +
                                "dump step1.json\n" + kCloseGuide + "dump first-unit.json\n"
                                "touch Sprite_Mad_21\nwait 4\n"
                                "dump step2.json\n" + kCloseGuide +
                                "touch NewNode/Button_Back\nwait 2\n"
                                "dump step3.json\n" + kCloseGuide + "dump pointer-at-move.json\n";

// From the field at step 12: the house, its guide, back to the field, the last guide.
const std::string kHouseToTheEnd = kToTheField +
                                   "dump step12.json\n"
                                   "touch Button_House\nwait 2\n"
                                   "dump house12.json\n" + kCloseGuide + "dump step13.json\n"
                                   "touch Button_Field\nwait 2\n"
                                   "dump step14.json\n";
const std::string kRegistration = kCloseGuide + "wait 2\ndump step15.json\n";

// A game at tutorial step 12: the house save's furniture, book and levels, the light bought.
constexpr const char* kSaveAtStepTwelve = R"({
  "coin": 700, "tutoStep": 12, "shineLevel": 2, "waterLevel": 1, "madLevel": 1,
  "floorId": 1, "wallId": 11, "chestId": 21, "attachmentId": 31, "tableId": 41,
  "seedNum": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "units": [],
  "book": {"1": 6, "2": 1},
  "furniture": {"1": [1], "2": [11], "3": [21], "4": [31], "5": [41]},
  "chestPos": {"x": 120, "y": 590}, "attachmentPos": {"x": 310, "y": 200}, "tablePos": {"x": 500, "y": 460}
})";

int step(const rapidjson::Document& dump) { return dump["gameData"]["tutoStep"].GetInt(); }
std::string scene(const rapidjson::Document& dump) { return dump["scene"].GetString(); }

bool hasNode(const rapidjson::Document& dump, const std::string& lastName) {
  for (const auto& node : dump["nodes"].GetArray()) {
    const std::string path = node["path"].GetString();
    if (path.size() >= lastName.size() && path.compare(path.size() - lastName.size(), lastName.size(), lastName) == 0)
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
  if (sqlite3_prepare_v2(db, "SELECT COUNT(*), COUNT(registered_at) FROM members", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    counts = {sqlite3_column_int(s, 0), sqlite3_column_int(s, 1)};
  sqlite3_finalize(s);
  sqlite3_close(db);
  return counts;
}

TEST(Tutorial, AFreshInstallWalksTheFieldStepsAndSavesNothing) {
  HostChild child("tutorial-field");
  // Killed right after the walk, the way a phone ends an app: the save must still be the first one.
  ASSERT_TRUE(child.runAndKillAfter(kFieldSteps + "dump kill-now.json\nwait 600\n", "kill-now.json", "--no-java"))
      << velmora::testing::readFile(child.dir() / "err.txt");

  const auto step1 = child.dump("step1.json");
  EXPECT_EQ(scene(step1), "GameScene");
  EXPECT_EQ(step(step1), 1) << "entering the field at 0";
  EXPECT_TRUE(hasNode(step1, "NaviNode"));
  const auto firstUnit = child.dump("first-unit.json");
  ASSERT_EQ(firstUnit["gameData"]["units"].Size(), 1u);
  EXPECT_EQ(firstUnit["gameData"]["units"][0]["madIndex"].GetInt(), 20);
  EXPECT_EQ(firstUnit["gameData"]["units"][0]["nowUnitGrow"].GetInt(), 3);
  const auto step2 = child.dump("step2.json");
  EXPECT_EQ(step(step2), 2) << "the discovery panel's logoEnd";
  EXPECT_TRUE(hasNode(step2, "NewNode"));
  EXPECT_EQ(step2["gameData"]["units"].Size(), 0u);
  EXPECT_GT(step2["gameData"]["coin"].GetInt(), 300);
  const auto step3 = child.dump("step3.json");
  EXPECT_EQ(step(step3), 3) << "the discovery panel closed";
  EXPECT_FALSE(hasNode(step3, "NewNode"));
  const auto pointer = child.dump("pointer-at-move.json");
  EXPECT_EQ(step(pointer), 3);
  EXPECT_FALSE(hasNode(pointer, "NaviNode"));

  const auto saved = savedGame(child);
  EXPECT_EQ(saved["tutoStep"].GetInt(), 0);
  EXPECT_EQ(saved["coin"].GetInt(), 300);
  EXPECT_EQ(saved["units"].Size(), 0u);
  EXPECT_EQ(saved["book"].MemberCount(), 0u);
}

// Killed at step 14 (the last guide open): nothing of the walk is in the save.
TEST(Tutorial, NothingIsSavedBeforeTheRegistration) {
  HostChild child("tutorial-before-regist");
  importSave(child, kSaveAtStepTwelve);
  ASSERT_TRUE(child.runAndKillAfter(kHouseToTheEnd + "dump kill-now.json\nwait 600\n", "kill-now.json", "--no-java"))
      << velmora::testing::readFile(child.dir() / "err.txt");
  EXPECT_EQ(step(child.dump("step14.json")), 14);
  EXPECT_EQ(savedGame(child)["tutoStep"].GetInt(), 12);
  EXPECT_EQ(serverMembers(child).second, 0);
}

TEST(Tutorial, TheHouseTheLastGuideAndTheRegistration) {
  HostChild child("tutorial-house-to-end");
  importSave(child, kSaveAtStepTwelve);
  const RunResult r = child.run(kHouseToTheEnd + kRegistration, "--fast --no-java");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const auto step12 = child.dump("step12.json");
  EXPECT_EQ(scene(step12), "GameScene");
  EXPECT_EQ(step(step12), 12);
  const auto house = child.dump("house12.json");
  EXPECT_EQ(scene(house), "RoomScene");
  EXPECT_TRUE(hasNode(house, "NaviNode")) << "texts 12";
  const auto step13 = child.dump("step13.json");
  EXPECT_EQ(step(step13), 13);
  EXPECT_TRUE(hasNode(step13, "Sprite_Pointer"));
  const auto step14 = child.dump("step14.json");
  EXPECT_EQ(scene(step14), "GameScene");
  EXPECT_EQ(step(step14), 14);
  EXPECT_TRUE(hasNode(step14, "NaviNode")) << "texts 13";
  const auto step15 = child.dump("step15.json");
  EXPECT_EQ(step(step15), 15);
  EXPECT_TRUE(step15["messages"].Empty()) << "no communication error";

  EXPECT_EQ(savedGame(child)["tutoStep"].GetInt(), 15);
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

constexpr const char* kDayAfterSave = R"({
  "coin": 4200, "tutoStep": 15, "shineLevel": 3, "waterLevel": 2, "madLevel": 2,
  "floorId": 1, "wallId": 11, "chestId": 21, "attachmentId": 31, "tableId": 41,
  "seedNum": [5, 0, 0, 0, 0, 0, 0, 0, 0, 0], "units": [],
  "book": {"1": 3, "2": 1},
  "furniture": {"1": [1], "2": [11], "3": [21], "4": [31], "5": [41]},
  "chestPos": {"x": 120, "y": 590}, "attachmentPos": {"x": 310, "y": 200}, "tablePos": {"x": 500, "y": 460}
})";

// Plant two slots, an hour away, harvest them, the book, a chest bought, the chest chosen and moved
// in the house, back to the field.
const std::string kDayAfter = kToTheField +
                              "touch Button_Seed\nwait 1\n"
                              "press SeedNode/Sprite_Seed\nmove 320 300\nmove Sprite_Mad_1\nmove Sprite_Mad_2\n"
                              "release Sprite_Mad_2\nwait 0.5\n"
                              "touch SeedWinNode/Sprite_Win/Button_Close\nwait 1\n"
                              "dump planted.json\n"
                              "background\nwait 3600\nforeground\nwait 2\n"
                              "dump grown.json\n"
                              "touch Sprite_Mad_1\nwait 1.5\n?touch NewNode/Button_Back\nwait 1\n"
                              "touch Sprite_Mad_2\nwait 1.5\n?touch NewNode/Button_Back\nwait 3\n"
                              "dump harvested.json\n"
                              "touch Button_Book\nwait 1\ndump book.json\n"
                              "touch BookNode/Sprite_Bg/Button_Close\nwait 1\n"
                              "touch Button_Shop\nwait 1\ntouch ShopNode/Button_Chest\nwait 1\n"
                              "touch ObjNode/Sprite_Win/Button_Buy\nwait 1\n"
                              "touch ShopNode/Sprite_Win/Button_Close\nwait 1\n"
                              "dump bought.json\n"
                              "touch Button_House\nwait 2\n"
                              "press Sprite_Chest\nwait 0.5\nrelease\nwait 0.5\n"
                              "dump editing.json\n"
                              "touch 200 100\nwait 0.5\n"
                              "drag 120 590 400 600 0.5\nwait 0.5\n"
                              "touch FurnitureNode/Sprite_Win/Button_Close\nwait 1\n"
                              "touch Button_Field\nwait 2\n"
                              "dump back.json\n";

TEST(DayAfter, PlantGrowHarvestBookShopAndHouseAllReachTheSave) {
  HostChild child("day-after");
  importSave(child, kDayAfterSave);
  const RunResult r = child.run(kDayAfter, "--fast --no-java");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const auto planted = child.dump("planted.json");
  const unsigned plantedUnits = planted["gameData"]["units"].Size();
  ASSERT_GE(plantedUnits, 2u);
  EXPECT_EQ(planted["gameData"]["seedNum"][0].GetInt(), 5 - int(plantedUnits));
  const auto grown = child.dump("grown.json");
  for (const auto& unit : grown["gameData"]["units"].GetArray())
    EXPECT_GE(unit["nowUnitGrow"].GetInt(), 3) << "an hour away grows them";
  const auto harvested = child.dump("harvested.json");
  EXPECT_EQ(harvested["gameData"]["units"].Size(), plantedUnits - 2);
  const int coins = harvested["gameData"]["coin"].GetInt();
  EXPECT_GT(coins, 4200);
  EXPECT_TRUE(hasNode(child.dump("book.json"), "BookNode"));
  const auto bought = child.dump("bought.json");
  ASSERT_EQ(bought["gameData"]["furniture"]["3"].Size(), 2u);
  const int boughtId = bought["gameData"]["furniture"]["3"][1].GetInt();
  EXPECT_LT(bought["gameData"]["coin"].GetInt(), coins);
  EXPECT_TRUE(hasNode(child.dump("editing.json"), "FurnitureNode"));
  const auto back = child.dump("back.json");
  EXPECT_EQ(scene(back), "GameScene");
  EXPECT_EQ(back["gameData"]["chestId"].GetInt(), boughtId);

  // After a restart the save holds all of it.
  const RunResult again = child.run(kToTheField + "dump restarted.json\n", "--fast --no-java");
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const auto saved = savedGame(child);
  EXPECT_EQ(saved["coin"].GetInt(), bought["gameData"]["coin"].GetInt());
  EXPECT_EQ(saved["units"].Size(), plantedUnits - 2);
  EXPECT_EQ(saved["furniture"]["3"].Size(), 2u);
  EXPECT_EQ(saved["chestId"].GetInt(), boughtId);
  EXPECT_EQ(saved["chestPos"]["x"].GetInt(), 400);
  EXPECT_EQ(saved["chestPos"]["y"].GetInt(), 600);
  const auto restarted = child.dump("restarted.json");
  EXPECT_EQ(restarted["gameData"]["chestPos"]["x"].GetInt(), 400);
}

}  // namespace
