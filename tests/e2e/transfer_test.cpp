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

// The game that moves: 4242 coins, the tutorial done.
constexpr const char* kMovedGame = R"({
    "coin": 4242, "tutoStep": 15, "shineLevel": 1, "waterLevel": 1, "madLevel": 1,
    "floorId": 1, "wallId": 11, "chestId": 21, "attachmentId": 31, "tableId": 41,
    "seedNum": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0], "units": [], "book": {"1": 3},
    "furniture": {"1": [1], "2": [11], "3": [21], "4": [31], "5": [41]},
    "chestPos": {"x": 120, "y": 590}, "attachmentPos": {"x": 310, "y": 200}, "tablePos": {"x": 500, "y": 460}
  })";

class TransferThroughTheHost : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::server::ServerConfig config;
    config.port = 0;
    config.dataDir = serverDir.path();
    config.accessLog = "";
    config.threads = 2;
    config.transferKdfIterations = 1000;
    config.signupsPerMinute = 0;  // the old phone's trials sign up again and again from one address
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
    script.insert(script.rfind(kAccept), "dump before-yes.json\npace\n");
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

// --- the old phone's side ----------------------------------------------------------------------

// The old phone's game (kMovedGame) as a save file, written once by the save tool and copied into
// each phone's data folder: a first start then signs it up with the server of its trial and plays
// it on.
class OldPhoneSave {
 public:
  OldPhoneSave() {
    const fs::path file = maker_.dir() / "hdb";
    const int status = maker_.savetool("import '" + file.string() + "'", kMovedGame);
    EXPECT_EQ(status, 0) << readFile(maker_.dir() / "savetool-out.txt");
  }
  void copyInto(const HostChild& phone) const {
    fs::create_directories(phone.dataDir());
    fs::copy_file(maker_.dir() / "hdb", phone.dataDir() / "hdb", fs::copy_options::overwrite_existing);
  }

 private:
  HostChild maker_{"transfer-old-save"};
};

// The old phone's settings panel, open on its issue page with the password typed.
constexpr const char* kToIssuePage =
    "touch Button_Menu\nwait 0.5\n"
    "touch Sprite_Menu_Win/Button_Setting\nwait 0.5\n"
    "touch SettingNode/Sprite_Win/Button_Transfer\nwait 0.5\n"
    "touch TextField_Issue_Password\ntype Neko2024\nkey return\nwait 0.2\n";
// A start of the old phone from its title to the screen after the first touch.
constexpr const char* kOldPhoneStart = "wait 9\ntouch 320 480\nwait 3\n";
// The old phone's next start, told its game moved or not: its title, a touch, and, where the title
// said that the game moved, a touch more for the new game. A phone that plays on is on its field
// by then (the second touch lands on empty ground).
constexpr const char* kOldPhoneNextStart =
    "wait 9\ntouch 320 480\nwait 3\ndump refused.json\nwait 3\ntouch 320 480\nwait 4\ndump after.json\n";

// The game of kMovedGame is on the phone whose dump this is: its field with those coins and the
// tutorial done.
bool playsTheMovedGame(const rapidjson::Document& dump) {
  return dump.HasMember("scene") && std::string(dump["scene"].GetString()) == "GameScene" &&
         dump["gameData"]["coin"].GetInt() == 4242 && dump["gameData"]["tutoStep"].GetInt() == 15;
}

std::string issuedCodeIn(const rapidjson::Document& dump) {
  const rapidjson::Value* node = nodeEndingWith(dump, "Node_Issued/Text_Code");
  return node ? (*node)["text"].GetString() : "";
}

// The old phone's app killed (SIGKILL) at many instants around issuing a code: before the request
// went out, while the server hashed the password (the hash held for a trial's time), after its
// commit but before the code was drawn, and after the code was shown. At its next start the old
// phone plays its game on; the player then moves it with the code that was shown, or with a new
// one issued after the start, and the game ends on the new phone alone: the old phone's start
// after that is a new game. The trials run four at a time.
TEST_F(TransferThroughTheHost, AKillOfTheOldPhoneAroundTheIssueLeavesTheGameOnExactlyOnePhone) {
  struct Trial {
    int holdMs;
    bool afterShown;  // killed after the code was on the screen (else from the issue's touch)
    int killMs;
  };
  const std::vector<Trial> trials = {{0, false, 0},     {0, false, 40},     {400, false, 100},
                                     {400, false, 300}, {1000, false, 700}, {0, false, 150},
                                     {150, false, 170}, {0, true, 0},       {0, true, 500}};
  const OldPhoneSave save;
  std::atomic<int> shownAndUsed{0}, issuedAgain{0};
  auto play = [&](const Trial& t) {
    const std::string what = "hold " + std::to_string(t.holdMs) + " ms, killed " + std::to_string(t.killMs) +
                             " ms after " + (t.afterShown ? "the code was shown" : "the issue's touch");
    SCOPED_TRACE(what);
    HeldServer held(t.holdMs);
    const velmora::server::GameServer& at = *held.server;
    const std::string url = " --fast --no-java --size 640x960 --server-url " + at.baseUrl();
    HostChild old("transfer-old-kill");
    save.copyInto(old);
    std::string script = std::string(kOldPhoneStart) + "dump signed.json\n" + kToIssuePage;
    script += t.afterShown ? "touch Button_Issue\nwait 1\ndump shown.json\ndump marker.json\npace\n"
                           : "dump marker.json\npace\ntouch Button_Issue\nwait 1\n";
    ASSERT_TRUE(
        old.runAndKillAfter(script + "wait 600\n", "marker.json", url, std::chrono::milliseconds(t.killMs)))
        << readFile(old.dir() / "err.txt");
    const rapidjson::Document signedUp = old.dump("signed.json");
    ASSERT_TRUE(playsTheMovedGame(signedUp));
    const std::string oldPhone = signedUp["prefs"]["preRequestData"].GetString();
    std::string code = t.afterShown ? issuedCodeIn(old.dump("shown.json")) : "";
    if (t.afterShown) {
      ASSERT_EQ(code.size(), 10u);
    }

    // The next start: the game is still here, whatever the server made of the issue; without a
    // code on the screen the player issues again.
    const auto next =
        old.run(std::string(kOldPhoneStart) + "dump playing.json\n" +
                    (code.empty() ? std::string(kToIssuePage) + "touch Button_Issue\nwait 1\ndump "
                                                                "reissued.json\n"
                                  : ""),
                url);
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_TRUE(playsTheMovedGame(old.dump("playing.json"))) << "the old phone keeps its game";
    EXPECT_TRUE(oldPhonePlays(at, oldPhone));
    if (code.empty()) code = issuedCodeIn(old.dump("reissued.json"));
    ASSERT_EQ(code.size(), 10u);
    ++(t.afterShown ? shownAndUsed : issuedAgain);

    // The new phone redeems the code and plays; then the old phone's next start is a new game.
    HostChild fresh("transfer-old-kill-new");
    const auto redeemed = fresh.run(enterOnTitle(code) + "wait 2\n", url);
    ASSERT_EQ(redeemed.exitCode, 0) << redeemed.err;
    const auto newNext = fresh.run(kNextStart, url);
    ASSERT_EQ(newNext.exitCode, 0) << newNext.err;
    EXPECT_TRUE(playsTheMovedGame(fresh.dump("after.json"))) << "the new phone plays the game";
    const auto oldNext = old.run(kOldPhoneNextStart, url);
    ASSERT_EQ(oldNext.exitCode, 0) << oldNext.err;
    const rapidjson::Document oldAfter = old.dump("after.json");
    EXPECT_STREQ(oldAfter["scene"].GetString(), "GameScene");
    EXPECT_FALSE(playsTheMovedGame(oldAfter)) << "never on two phones";
    EXPECT_LT(oldAfter["gameData"]["tutoStep"].GetInt(), 15) << "a new game on the old phone";
    EXPECT_FALSE(oldPhonePlays(at, oldPhone));
    std::printf("  %s: the game stayed, then moved with %s\n", what.c_str(),
                t.afterShown ? "the code shown" : "a code issued after the start");
  };
  for (std::size_t first = 0; first < trials.size(); first += 4) {
    std::vector<std::future<void>> runs;
    for (std::size_t i = first; i < std::min(first + 4, trials.size()); ++i)
      runs.push_back(std::async(std::launch::async, play, trials[i]));
    for (auto& run : runs) run.get();
  }
  std::printf(
      "old phone killed around the issue: %d trials, moved with the code shown in %d, with a new code in "
      "%d\n",
      int(trials.size()), shownAndUsed.load(), issuedAgain.load());
}

// The host run on `script` with kill_at_write.c preloaded: killed right after its n-th durable
// write in its data folder (a rename or an unlink there: the preferences' flush, a save's commit, the
// reset's removal of the save). True when it was killed so, false when it ended first.
bool runKilledAtWrite(const HostChild& phone, const std::string& script, const std::string& options, int n) {
  const fs::path mark = phone.dir() / "killed-at-write";
  fs::remove(mark);
  const std::string environment = "VELMORA_KILL_DIR='" + phone.dataDir().string() +
                                  "/' VELMORA_KILL_AT=" + std::to_string(n) + " VELMORA_KILL_MARK='" +
                                  mark.string() + "'";
  const auto run = phone.runPreloaded(script, options, VELMORA_KILL_AT_WRITE_LIB, environment);
  if (fs::exists(mark)) return true;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return false;
}

void copyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

// The old phone's next start killed at every write it makes, one trial for each: first while its
// game is still its own (each kill is followed by a start that must play the game on), then after
// the new phone redeemed the game (each kill is followed by a start that must find its member
// retired and be a new game, never the moved game). The old phone of every trial starts from the
// same data folder: the game signed up, as it was when the code was issued.
TEST_F(TransferThroughTheHost, AKillOfTheOldPhoneAtEveryWriteOfItsNextStartNeverKeepsAMovedGame) {
  const OldPhoneSave save;
  HostChild original("transfer-old-original");
  save.copyInto(original);
  const auto signUp = original.run(std::string(kOldPhoneStart) + "dump signed.json\n", options());
  ASSERT_EQ(signUp.exitCode, 0) << signUp.err;
  const rapidjson::Document signedUp = original.dump("signed.json");
  ASSERT_TRUE(playsTheMovedGame(signedUp));
  const std::string oldPhone = signedUp["prefs"]["preRequestData"].GetString();
  const fs::path kept = original.dir() / "kept-data";
  copyFolder(original.dataDir(), kept);

  // Every write of a start, killed at in turn; the trials end at the first start no kill reaches
  // (and at 20, so that a start writing on and on stays bounded).
  constexpr int kMostWrites = 20;
  auto killEveryWrite = [&](bool moved) {
    std::atomic<int> kills{0};
    std::atomic<bool> ended{false};
    auto trial = [&](int n) {
      SCOPED_TRACE(std::string(moved ? "moved" : "not moved") + ", killed at write " + std::to_string(n));
      HostChild old("transfer-old-write");
      copyFolder(kept, old.dataDir());
      // A start that plays on is killed up to its field; one after the redeem up to the new game.
      if (!runKilledAtWrite(old, moved ? kOldPhoneNextStart : kOldPhoneStart, options(), n)) {
        ended = true;
        return;
      }
      ++kills;
      const auto next = old.run(kOldPhoneNextStart, options());
      ASSERT_EQ(next.exitCode, 0) << next.err;
      const rapidjson::Document after = old.dump("after.json");
      EXPECT_STREQ(after["scene"].GetString(), "GameScene");
      if (moved) {
        EXPECT_FALSE(playsTheMovedGame(after)) << "the moved game played on the old phone too";
        EXPECT_LT(after["gameData"]["tutoStep"].GetInt(), 15) << "a new game";
      } else {
        EXPECT_TRUE(playsTheMovedGame(after)) << "the old phone lost its game";
      }
    };
    for (int first = 1; first <= kMostWrites && !ended; first += 4) {
      std::vector<std::future<void>> runs;
      for (int n = first; n < first + 4 && n <= kMostWrites; ++n)
        runs.push_back(std::async(std::launch::async, trial, n));
      for (auto& run : runs) run.get();
    }
    EXPECT_GT(kills.load(), 0);
    std::printf("old phone's start %s: killed at %d writes, each start after it %s\n",
                moved ? "after the redeem" : "without a redeem", kills.load(),
                moved ? "a new game" : "played the game on");
  };
  killEveryWrite(false);
  EXPECT_TRUE(oldPhonePlays(*server, oldPhone));

  // The new phone redeems a code of the old phone's member.
  const std::string state = DataConverter::base64_encode_text(DataConverter::lz4_compress(kMovedGame));
  const auto issued = velmora::testing::post(server->baseUrl() + "transfer/issue",
                                             "ldata=" + oldPhone + "&password=Neko2024&state=" + state);
  ASSERT_EQ(issued.errorCode(), 100000) << issued.text;
  HostChild fresh("transfer-old-write-new");
  ASSERT_EQ(
      fresh.run(enterOnTitle(issued.json()["transfer_code"].GetString()) + "wait 2\n", options()).exitCode,
      0);
  ASSERT_EQ(fresh.run(kNextStart, options()).exitCode, 0);
  ASSERT_TRUE(playsTheMovedGame(fresh.dump("after.json")));
  EXPECT_FALSE(oldPhonePlays(*server, oldPhone));

  killEveryWrite(true);
  // And the new phone plays on.
  ASSERT_EQ(fresh.run(kNextStart, options()).exitCode, 0);
  EXPECT_TRUE(playsTheMovedGame(fresh.dump("after.json")));
}

// The issue's answer lost on the way back (the dropping proxy): the server stored a code the
// player never saw. The player issues again; the newer code moves the game, the older one is
// refused, and the game ends on the new phone alone.
TEST_F(TransferThroughTheHost, ALostIssueAnswerThenANewIssueMovesTheGameOnce) {
  const OldPhoneSave save;
  velmora::testing::DroppingProxy proxy(server->port(), "POST /transfer/issue", 1, /*keepAlive=*/false);
  HostChild old("transfer-old-drop");
  save.copyInto(old);
  const auto issuing = old.run(std::string(kOldPhoneStart) + "dump signed.json\n" + kToIssuePage +
                                   "touch Button_Issue\nwait 1\ndump dropped.json\n"
                                   "touch 320 480\nwait 0.5\n"  // the message box put away
                                   "touch Button_Issue\nwait 1\ndump issued.json\n",
                               options(proxy.baseUrl()));
  ASSERT_EQ(issuing.exitCode, 0) << issuing.err;
  ASSERT_EQ(proxy.dropped(), 1);
  const rapidjson::Document dropped = old.dump("dropped.json");
  EXPECT_TRUE(velmora::testing::showedMessage(dropped, velmora::testing::kCommunicationErrorText))
      << "the player saw the answer lost";
  EXPECT_EQ(issuedCodeIn(dropped), "");
  const std::string oldPhone = old.dump("signed.json")["prefs"]["preRequestData"].GetString();
  rapidjson::Document lost;
  lost.Parse(DataConverter::lz4_uncompress(proxy.droppedBodies().at(0)).c_str());
  ASSERT_TRUE(lost.IsObject() && lost.HasMember("transfer_code"));
  const std::string older = lost["transfer_code"].GetString();
  const std::string newer = issuedCodeIn(old.dump("issued.json"));
  ASSERT_EQ(newer.size(), 10u);
  ASSERT_NE(newer, older);

  // The older code is refused on a new phone, which then has a new game of its own.
  HostChild other("transfer-old-drop-other");
  ASSERT_EQ(other.run(enterOnTitle(older) + "wait 1\ndump refused.json\n", options()).exitCode, 0);
  EXPECT_TRUE(velmora::testing::showedMessage(other.dump("refused.json"),
                                              "そのコードは見つからなかったよ。\nもう一度たしかめてね。"));
  EXPECT_TRUE(oldPhonePlays(*server, oldPhone));
  ASSERT_EQ(other.run(kNextStart, options()).exitCode, 0);
  EXPECT_FALSE(playsTheMovedGame(other.dump("after.json")));

  // The newer code moves the game.
  HostChild fresh("transfer-old-drop-new");
  ASSERT_EQ(fresh.run(enterOnTitle(newer) + "wait 2\n", options()).exitCode, 0);
  ASSERT_EQ(fresh.run(kNextStart, options()).exitCode, 0);
  EXPECT_TRUE(playsTheMovedGame(fresh.dump("after.json")));

  // Both phones' next starts: the game on the new one alone.
  const auto oldNext = old.run(kOldPhoneNextStart, options());
  ASSERT_EQ(oldNext.exitCode, 0) << oldNext.err;
  const rapidjson::Document oldAfter = old.dump("after.json");
  EXPECT_FALSE(playsTheMovedGame(oldAfter));
  EXPECT_LT(oldAfter["gameData"]["tutoStep"].GetInt(), 15);
  ASSERT_EQ(fresh.run(kNextStart, options()).exitCode, 0);
  EXPECT_TRUE(playsTheMovedGame(fresh.dump("after.json")));
  EXPECT_FALSE(oldPhonePlays(*server, oldPhone));
}

}  // namespace
