// A game moved between two phones through the host: two host runs in two data folders (the old
// phone and the new one) against one game server that the test runs on loopback. The old phone
// issues a code from its settings panel, the new phone enters it on its title, confirms, and plays
// on with the old phone's game; the old phone is refused afterwards.
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codecs/DataConverter.h"
#include "dropping_proxy.h"
#include "server/game_server.h"
#include "server/server_client.h"
#include "support/host_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using velmora::testing::HostChild;
using velmora::testing::nodeEndingWith;
using velmora::testing::readFile;

// The choice box's accept button at 640 x 960 (the box is centred; accept is on the right).
constexpr const char* kAccept = "touch 442 416\n";
// The title is ready for touches once its logo has played.
constexpr const char* kTitleReady = "wait 9\n";

std::string toJson(const rapidjson::Value& v) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  v.Accept(writer);
  return out.GetString();
}

class TransferThroughTheHost : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::server::ServerConfig config;
    config.port = 0;
    config.dataDir = serverDir.path();
    config.accessLog = "";
    config.threads = 2;
    config.transferKdfIterations = 1000;
    server = std::make_unique<velmora::server::GameServer>(config);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
  }
  void TearDown() override { server->stop(); }

  std::string options(const std::string& url = "") const {
    return "--fast --no-java --size 640x960 --server-url " + (url.empty() ? server->baseUrl() : url);
  }

  // An old phone as the server knows it: signed up, with a code issued for its game (4242 coins,
  // the tutorial done). Its next start is decided by its version check: 100000 plays on, 200203
  // starts anew, so oldPhonePlays() asks exactly that.
  static std::string issueForOldPhone(const velmora::server::GameServer& at, std::string* oldPhone) {
    *oldPhone = velmora::testing::ldataOf(
        velmora::testing::post(at.baseUrl() + "entry/pre_entry", "ver_app=1.0.0&type=2"));
    const std::string state = DataConverter::base64_encode_text(DataConverter::lz4_compress(kMovedGame));
    const auto issued = velmora::testing::post(at.baseUrl() + "transfer/issue",
                                               "ldata=" + *oldPhone + "&password=Neko2024&state=" + state);
    EXPECT_EQ(issued.errorCode(), 100000) << issued.text;
    const auto json = issued.json();
    return json.IsObject() && json.HasMember("transfer_code") ? json["transfer_code"].GetString() : "";
  }
  static bool oldPhonePlays(const velmora::server::GameServer& at, const std::string& oldPhone) {
    const int answer = velmora::testing::post(at.baseUrl() + "ver/cf", "ldata=" + oldPhone).errorCode();
    EXPECT_TRUE(answer == 100000 || answer == 200203) << answer;
    return answer == 100000;
  }
  // The new phone's title: the transfer button, the code, the password, and yes.
  static std::string enterOnTitle(const std::string& code) {
    return std::string(kTitleReady) + "touch Button_Transfer\nwait 0.5\ntouch TextField_Enter_Code\ntype " +
           code +
           "\ntouch TextField_Enter_Password\ntype Neko2024\nkey return\nwait 0.2\ntouch Button_Redeem\nwait "
           "0.5\n" +
           kAccept;
  }
  // A start of the new phone after the first: the title (which asks for a pending redeem by
  // itself), a touch once it is ready again, the screen that follows.
  static constexpr const char* kNextStart = "wait 14\ntouch 320 480\nwait 4\ndump after.json\n";
  static constexpr const char* kMovedGame = R"({
    "coin": 4242, "tutoStep": 15, "shineLevel": 1, "waterLevel": 1, "madLevel": 1,
    "floorId": 1, "wallId": 11, "chestId": 21, "attachmentId": 31, "tableId": 41,
    "seedNum": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "units": [], "book": {"1": 3},
    "furniture": {"1": [1], "2": [11], "3": [21], "4": [31], "5": [41]},
    "chestPos": {"x": 120, "y": 590}, "attachmentPos": {"x": 310, "y": 200}, "tablePos": {"x": 500, "y": 460}
  })";

  velmora::testing::TempDir serverDir{"transfer-server"};
  std::unique_ptr<velmora::server::GameServer> server;
};

TEST_F(TransferThroughTheHost, CodeFromTheOldPhoneBringsItsGameToTheNewOne) {
  // The old phone: signed up on a first start, then a finished tutorial and coins in its save.
  HostChild old("transfer-old");
  ASSERT_EQ(old.run(std::string(kTitleReady) + "touch 320 480\nwait 3\ndump first.json\n", options()).exitCode, 0);
  rapidjson::Document first = old.dump("first.json");
  ASSERT_STREQ(first["scene"].GetString(), "GameScene");
  rapidjson::Value& state = first["gameData"];
  state["tutoStep"] = 15;
  state["coin"] = 4242;
  fs::remove(old.dataDir() / "hdb");
  ASSERT_EQ(old.savetool("import '" + (old.dataDir() / "hdb").string() + "'", toJson(state)), 0)
      << readFile(old.dir() / "savetool-out.txt");

  // Its settings panel issues a code for a password and copies it.
  const auto issued = old.run(std::string(kTitleReady) +
                                  "touch 320 480\nwait 3\n"
                                  "touch Button_Menu\nwait 0.5\n"
                                  "touch Sprite_Menu_Win/Button_Setting\nwait 0.5\n"
                                  "touch SettingNode/Sprite_Win/Button_Transfer\nwait 0.5\n"
                                  "touch TextField_Issue_Password\ntype Neko2024\nkey return\nwait 0.2\n"
                                  "touch Button_Issue\nwait 1\n"
                                  "touch Button_Copy\nwait 0.2\n"
                                  "dump issued.json\n",
                              options());
  ASSERT_EQ(issued.exitCode, 0) << issued.err;
  const rapidjson::Document afterIssue = old.dump("issued.json");
  const rapidjson::Value* codeNode = nodeEndingWith(afterIssue, "Node_Issued/Text_Code");
  ASSERT_NE(codeNode, nullptr);
  const std::string code = (*codeNode)["text"].GetString();
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(std::string(afterIssue["textInput"]["clipboard"].GetString()), code);
  const rapidjson::Value* passwordNode = nodeEndingWith(afterIssue, "TextField_Issue_Password");
  ASSERT_NE(passwordNode, nullptr);
  EXPECT_EQ(toJson(*passwordNode).find("Neko2024"), std::string::npos) << "a password never reaches a dump";

  // The new phone: its first start, the title's transfer button, the code and the password, yes.
  HostChild fresh("transfer-new");
  const auto redeemed = fresh.run(std::string(kTitleReady) +
                                      "touch Button_Transfer\nwait 0.5\n"
                                      "touch TextField_Enter_Code\ntype " + code + "\n"
                                      "touch TextField_Enter_Password\ntype Neko2024\nkey return\nwait 0.2\n"
                                      "touch Button_Redeem\nwait 0.5\n" + kAccept +
                                      "wait 1\ndump redeemed.json\n"
                                      "wait 5\ntouch 320 480\nwait 3\ndump playing.json\n",
                                  options());
  ASSERT_EQ(redeemed.exitCode, 0) << redeemed.err;
  const rapidjson::Document atRedeem = fresh.dump("redeemed.json");
  EXPECT_TRUE(velmora::testing::showedMessage(
      atRedeem, "ひきつぎが完了したよ！\nネコたちといっしょに、また遊んでね。"));
  const rapidjson::Document playing = fresh.dump("playing.json");
  EXPECT_STREQ(playing["scene"].GetString(), "GameScene");
  EXPECT_EQ(playing["gameData"]["coin"].GetInt(), 4242);
  EXPECT_EQ(playing["gameData"]["tutoStep"].GetInt(), 15);
  EXPECT_NE(playing["prefs"]["userId"].GetInt(), first["prefs"]["userId"].GetInt());
  EXPECT_FALSE(playing["prefs"].HasMember("transferState")) << "the received game became the save file";

  // The old phone is told at its title that its game moved away; the next touch starts a new game
  // there, as a new member.
  const auto refused = old.run(std::string(kTitleReady) +
                                   "touch 320 480\nwait 3\ndump refused.json\n"
                                   "wait 3\ntouch 320 480\nwait 3\ndump anew.json\n",
                               options());
  ASSERT_EQ(refused.exitCode, 0) << refused.err;
  const rapidjson::Document atRefusal = old.dump("refused.json");
  EXPECT_STREQ(atRefusal["scene"].GetString(), "TitleScene");
  EXPECT_TRUE(velmora::testing::showedMessage(atRefusal,
                     "このゲームは、別の端末に\nひきつがれたよ。\nこの端末では、タッチすると\n新しいゲームを"
                     "はじめられるよ。"));
  EXPECT_FALSE(atRefusal["prefs"].HasMember("preRequestData")) << "the stored sign-up is forgotten";
  const rapidjson::Document anew = old.dump("anew.json");
  EXPECT_STREQ(anew["scene"].GetString(), "GameScene");
  EXPECT_LT(anew["gameData"]["tutoStep"].GetInt(), 15) << "a new game";
  EXPECT_NE(anew["gameData"]["coin"].GetInt(), 4242);
  EXPECT_NE(anew["prefs"]["userId"].GetInt(), first["prefs"]["userId"].GetInt());
  EXPECT_NE(anew["prefs"]["userId"].GetInt(), playing["prefs"]["userId"].GetInt());

  // And the code cannot bring the game to a third phone.
  HostChild third("transfer-third");
  const auto again = third.run(std::string(kTitleReady) +
                                   "touch Button_Transfer\nwait 0.5\n"
                                   "touch TextField_Enter_Code\ntype " + code + "\n"
                                   "touch TextField_Enter_Password\ntype Neko2024\nkey return\nwait 0.2\n"
                                   "touch Button_Redeem\nwait 0.5\n" + kAccept + "wait 1\ndump again.json\n",
                               options());
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(velmora::testing::showedMessage(third.dump("again.json"), "そのコードはもう使われているよ。"));
}

// A server of a trial's own whose password hash (a redeem's, before its commit) is held for
// holdMs, so that a kill or a resume can land before the commit as well as after it.
struct HeldServer {
  explicit HeldServer(int holdMs) {
    velmora::server::ServerConfig config;
    config.port = 0;
    config.dataDir = dir.path();
    config.accessLog = "";
    config.threads = 2;
    config.transferKdfIterations = 1000;
    config.beforeHash = [holdMs] { std::this_thread::sleep_for(std::chrono::milliseconds(holdMs)); };
    server = std::make_unique<velmora::server::GameServer>(config);
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
  }
  ~HeldServer() { server->stop(); }
  velmora::testing::TempDir dir{"transfer-held-server"};
  std::unique_ptr<velmora::server::GameServer> server;
};

// The new phone's app killed (SIGKILL) at many instants after the player said yes: before its
// redeem went out, while the server hashed (the hash held for a trial's time), just after the
// commit, after the answer arrived, and with the hash held so long that the next start's resume
// comes before the commit. At every instant the game is on exactly one phone once the new phone
// has started again: the new phone (its pending redeem asked for by itself at the start) or the
// old one (whose code the resume then shut the redeem out of), never neither, never both; and
// nothing stays pending. The trials run four at a time.
TEST_F(TransferThroughTheHost, AKillOfTheNewPhoneAtAnyInstantLeavesTheGameOnExactlyOnePhone) {
  struct Trial {
    int holdMs;
    int killMs;  // real time from the frame before the yes to the kill
  };
  const std::vector<Trial> trials = {{0, 0},      {0, 30},      {0, 120},    {150, 60},
                                     {150, 400},  {400, 200},   {1000, 500}, {1000, 1300},
                                     {6000, 300}, {6000, 2500}, {0, 1000},   {300, 330}};
  std::atomic<int> moved{0}, stayed{0};
  auto play = [&](const Trial& t) {
    SCOPED_TRACE("hold " + std::to_string(t.holdMs) + " ms, kill " + std::to_string(t.killMs) + " ms");
    HeldServer held(t.holdMs);
    const velmora::server::GameServer& at = *held.server;
    const std::string url = " --fast --no-java --size 640x960 --server-url " + at.baseUrl();
    std::string oldPhone;
    const std::string code = issueForOldPhone(at, &oldPhone);
    ASSERT_FALSE(code.empty());
    HostChild fresh("transfer-kill");
    std::string script = enterOnTitle(code);
    script.insert(script.rfind(kAccept), "dump before-yes.json\n");
    ASSERT_TRUE(fresh.runAndKillAfter(script + "wait 600\n", "before-yes.json", url,
                                      std::chrono::milliseconds(t.killMs)))
        << readFile(fresh.dir() / "err.txt");
    const auto next = fresh.run(kNextStart, url);
    ASSERT_EQ(next.exitCode, 0) << next.err;
    const rapidjson::Document after = fresh.dump("after.json");
    ASSERT_STREQ(after["scene"].GetString(), "GameScene");
    const bool newPhonePlays =
        after["gameData"]["coin"].GetInt() == 4242 && after["gameData"]["tutoStep"].GetInt() == 15;
    EXPECT_NE(newPhonePlays, oldPhonePlays(at, oldPhone)) << "the game on exactly one phone";
    EXPECT_FALSE(after["prefs"].HasMember("transferRedeemId")) << "nothing stays pending";
    ++(newPhonePlays ? moved : stayed);
    std::printf("  hold %d ms, killed %d ms after the frame before the yes: the game %s\n", t.holdMs,
                t.killMs, newPhonePlays ? "moved" : "stayed on the old phone");
  };
  for (std::size_t first = 0; first < trials.size(); first += 4) {
    std::vector<std::future<void>> runs;
    for (std::size_t i = first; i < std::min(first + 4, trials.size()); ++i)
      runs.push_back(std::async(std::launch::async, play, trials[i]));
    for (auto& run : runs) run.get();
  }
  std::printf("new phone killed: %d trials, the game moved in %d, stayed on the old phone in %d\n",
              int(trials.size()), moved.load(), stayed.load());
}

// The redeem's answer lost on the way back (a proxy that reads the server's answer and closes the
// phone's connection instead): the server has moved the game, and the new phone gets it by asking
// again, with the same request id, at the player's next touch or at its next start, even when the
// second answer is lost too.
TEST_F(TransferThroughTheHost, ALostRedeemAnswerIsAskedForAgainAndTheGameArrives) {
  struct Case {
    const char* what;
    int drops;
    std::string afterDrop;  // in the first run, after the lost answer
    bool nextStart;         // the game arrives at the new phone's next start
    const char* message;
  };
  const std::string touchAgain = "touch Button_Redeem\nwait 2\n";
  const std::vector<Case> cases = {
      {"the redeem button again", 1, touchAgain + "wait 5\ntouch 320 480\nwait 4\ndump after.json\n", false,
       "ひきつぎが完了したよ！\nネコたちといっしょに、また遊んでね。"},
      {"the next start", 1, "", true,
       "とちゅうだったひきつぎが\n完了したよ！\nネコたちといっしょに、また遊んでね。"},
      {"the next start, the button's answer lost too", 2, touchAgain, true,
       "とちゅうだったひきつぎが\n完了したよ！\nネコたちといっしょに、また遊んでね。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string oldPhone;
    const std::string code = issueForOldPhone(*server, &oldPhone);
    ASSERT_FALSE(code.empty());
    velmora::testing::DroppingProxy proxy(server->port(), "POST /transfer/redeem", c.drops);
    HostChild fresh("transfer-drop");
    const auto first =
        fresh.run(enterOnTitle(code) + "wait 2\ndump dropped.json\n" + c.afterDrop, options(proxy.baseUrl()));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(proxy.dropped(), c.drops);
    EXPECT_TRUE(velmora::testing::showedMessage(fresh.dump("dropped.json"),
                                                velmora::testing::kCommunicationErrorText));
    EXPECT_FALSE(oldPhonePlays(*server, oldPhone)) << "the server moved the game at the first redeem";
    if (c.nextStart) {
      const auto next = fresh.run(kNextStart, options(proxy.baseUrl()));
      ASSERT_EQ(next.exitCode, 0) << next.err;
    }
    const rapidjson::Document after = fresh.dump("after.json");
    EXPECT_TRUE(velmora::testing::showedMessage(after, c.message));
    EXPECT_STREQ(after["scene"].GetString(), "GameScene");
    EXPECT_EQ(after["gameData"]["coin"].GetInt(), 4242);
    EXPECT_EQ(after["gameData"]["tutoStep"].GetInt(), 15);
    EXPECT_FALSE(after["prefs"].HasMember("transferRedeemId"));
  }
}

}  // namespace
