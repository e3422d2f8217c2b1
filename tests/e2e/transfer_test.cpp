// A game moved between two phones through the host: two host runs in two data folders (the old
// phone and the new one) against one game server that the test runs on loopback. The old phone
// issues a code from its settings panel, the new phone enters it on its title, confirms, and plays
// on with the old phone's game; the old phone is refused afterwards.
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <memory>
#include <string>

#include "server/game_server.h"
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

  std::string options() const { return "--fast --no-java --size 640x960 --server-url " + server->baseUrl(); }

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

}  // namespace
