// The registration the field sends when the tutorial ends: a usable answer writes the finished
// tutorial to the save file, a failed one starts a new game on a new title.
#include <gtest/gtest.h>

#include <ostream>

#include "app/TitleScene.h"
#include "codecs/DataConverter.h"
#include "data/GameData.h"
#include "engine/director.h"
#include "engine/preferences.h"
#include "net/ServerProtocol.h"
#include "title_fixture.h"

namespace velmora::title_test {
namespace {

// The tutorial step and coins as the save file holds them.
std::pair<int, int> savedTutoAndCoin() {
  // A second GameData, apart from the singleton, is loaded from the save, so the values come from
  // storage and not from the game in memory.
  engine::RefPtr<GameData> saved(new GameData());
  saved->release();
  saved->init();
  saved->load_db();
  return {saved->getTutoStep(), saved->getCoin()};
}

class Registration : public TitleTest {
 protected:
  // A game at the end of its tutorial, with the save file still at step 0.
  void finishTutorial() {
    // Changes only the singleton in memory and does not call save_db, so a step of 15 found in the
    // save later was written by the code under test.
    GameData* data = GameData::getInstance();
    startCoins = data->getCoin();
    data->setCoin(startCoins + 500);
    data->setTutoStep(15);
  }
  // Coins before the 500 are added: a saved game must hold startCoins + 500, a reset one
  // startCoins again.
  int startCoins = 0;
};

TEST_F(Registration, UsableAnswerSavesTheFinishedTutorial) {
  startServer();
  enterTitleAndWaitForLogo();
  touchTitle();
  // Each answer's handler runs in the tick at the end of awaitAnswers and sends the next request.
  // Waiting for 3 at once would time out, because the second request would not have been sent.
  for (std::size_t answers = 1; answers <= 3; ++answers) awaitAnswers(answers);  // sign-up to field
  finishFade();
  finishTutorial();
  const std::size_t before = forwarding->requests().size();

  velmora::net::requestRegist();
  ASSERT_EQ(forwarding->requests().size(), before + 1);
  const engine::HttpRequest regist = forwarding->requests().back();
  EXPECT_EQ(regist.url, server->baseUrl() + "entry/regist");
  EXPECT_EQ(regist.method, engine::HttpMethod::Post);
  EXPECT_EQ(regist.body, "ldata=" + engine::Preferences::instance().getStringForKey("preRequestData"));
  EXPECT_TRUE(regist.headers.empty());
  EXPECT_EQ(regist.tag, "");

  // The count runs over the whole test, so the three answers of the title chain are included in
  // it.
  awaitAnswers(before + 1);
  EXPECT_EQ(forwarding->answers().back().statusCode, 200);
  EXPECT_EQ(DataConverter::lz4_uncompress(forwarding->answers().back().body), R"({"error_cd":100000})");
  EXPECT_FALSE(communicationErrorShown());
  EXPECT_EQ(savedTutoAndCoin(), std::make_pair(15, startCoins + 500));
}

struct FailedCase {
  const char* name;
  engine::HttpResponse answer;
};

// GoogleTest prints a parameter through this function; without it, a failure would show the
// struct's raw bytes.
void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.name; }

class FailedRegistration : public Registration, public ::testing::WithParamInterface<FailedCase> {};

TEST_P(FailedRegistration, ResetsTheGameAndShowsTheTitle) {
  engine::TestHttpBackend& backend = useTestBackend();
  engine::Preferences::instance().setStringForKey("preRequestData", "c3RvcmVk");
  h.runScene(engine::Scene::create());
  finishTutorial();
  // Puts step 15 into the save first, so the 0 read back below shows that the reset reached the
  // save file and not only the singleton.
  GameData::getInstance()->save_db();  // what a finished game had saved before

  velmora::net::requestRegist();
  ASSERT_EQ(backend.requests().size(), 1u);
  EXPECT_EQ(backend.requests()[0].request.url, "http://127.0.0.1:9/entry/regist");
  EXPECT_EQ(backend.requests()[0].request.body, "ldata=c3RvcmVk");
  ASSERT_TRUE(backend.respondNext(GetParam().answer));
  h.tick();

  EXPECT_TRUE(communicationErrorShown());
  GameData* data = GameData::getInstance();
  EXPECT_EQ(data->getTutoStep(), 0);
  EXPECT_EQ(data->getCoin(), startCoins);
  EXPECT_EQ(savedTutoAndCoin(), std::make_pair(0, startCoins));
  EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
  // The new title is already the current scene while its fade is still running.
  EXPECT_TRUE(engine::Director::instance().isInTransition());
}

// The body is used as given, without compression, so a case can supply an empty one.
engine::HttpResponse bodyOnly(std::string body) {
  engine::HttpResponse response;
  response.succeeded = true;
  response.statusCode = 200;
  response.body = std::move(body);
  return response;
}

// The explicit length 3 keeps the leading zero byte, where a plain C string would end at once.
// That body is not empty, but its decoded text is empty when read as a C string.
INSTANTIATE_TEST_SUITE_P(
    Answers, FailedRegistration,
    ::testing::Values(FailedCase{"Status500", compressedAnswer(R"({"error_cd":300000})", 500)},
                      FailedCase{"TransferFailed", failedTransfer()},
                      FailedCase{"EmptyBody", bodyOnly("")},
                      FailedCase{"BodyDecodesToEmptyText", bodyOnly(DataConverter::lz4_compress(std::string("\0ok", 3)))}),
    [](const auto& p) { return std::string(p.param.name); });

// A 200 answer with some text is enough: even text that is not JSON gets the finished tutorial
// saved, with no message.
TEST_F(Registration, AnswerContentIsNotExamined) {
  engine::TestHttpBackend& backend = useTestBackend();
  h.runScene(engine::Scene::create());
  finishTutorial();
  velmora::net::requestRegist();
  ASSERT_TRUE(backend.respondNext(compressedAnswer("not json at all")));
  h.tick();
  EXPECT_FALSE(communicationErrorShown());
  EXPECT_EQ(savedTutoAndCoin(), std::make_pair(15, startCoins + 500));
}

}  // namespace
}  // namespace velmora::title_test
