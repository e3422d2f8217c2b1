/*
 * Sets up the title tests and carries answers from the network to the test's own thread. SetUp
 * installs the recording overlays and prepares the server's settings; a test then calls
 * startServer or useTestBackend before it touches the title. With the real server, requests are
 * recorded and passed to libcurl, and awaitAnswers watches an atomic count, then ticks once to run
 * the handlers. The recorded lists are shared with the thread that completes transfers, so one
 * mutex guards them.
 */
#include "title_fixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/TitleScene.h"
#include "audio/AudioManager.h"
#include "codecs/DataConverter.h"
#include "data/GameData.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/scene.h"
#include "net/ServerProtocol.h"

namespace velmora::title_test {

void ForwardingBackend::perform(const engine::HttpRequest& request, const engine::HttpTimeouts& timeouts,
                                std::function<void(engine::HttpResponse)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    engine::HttpRequest copy = request;
    // The record must not hold the handler, which would keep its title layer alive as long as the
    // backend.
    copy.callback = nullptr;
    requests_.push_back(std::move(copy));
  }
  curl_.perform(request, timeouts, [this, done = std::move(done)](engine::HttpResponse response) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      answers_.push_back(response);
    }
    done(std::move(response));
    // Raised last, so a test that sees the count knows the answer is recorded and passed on. The
    // lock is already released when done runs.
    ++answered_;
  });
}

// Returns a copy made under the lock, so the caller can read it while transfers go on.
std::vector<engine::HttpRequest> ForwardingBackend::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<engine::HttpResponse> ForwardingBackend::answers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_;
}

engine::HttpResponse compressedAnswer(const std::string& json, long status) {
  engine::HttpResponse response;
  response.succeeded = true;
  response.statusCode = status;
  response.body = DataConverter::lz4_compress(json);
  return response;
}

engine::HttpResponse failedTransfer() {
  engine::HttpResponse response;
  response.error = "Couldn't connect to server";
  return response;
}

void TitleTest::SetUp() {
  GameScreenTest::SetUp();
  overlays = std::make_shared<RecordingOverlays>();
  engine::setOverlays(overlays);
  // Port 0 lets the system pick a free one, so parallel runs do not collide.
  serverConfig.port = 0;
  serverConfig.dataDir = h.writableDir() / "server";
  serverConfig.accessLog = "";
  serverConfig.threads = 2;
  serverConfig.defaultFrequency = 5;
  serverConfig.movieRewardPer = 40;
  GameData::getInstance();
}

void TitleTest::TearDown() {
  // Dropping the backend drops the answers still owed, and the title layers their handlers hold.
  engine::setHttpBackend(nullptr);
  if (server) server->stop();
  engine::setOverlays(nullptr);
  GameScreenTest::TearDown();
}

void TitleTest::startServer() {
  server = std::make_unique<velmora::server::GameServer>(serverConfig);
  std::string error;
  ASSERT_TRUE(server->start(&error)) << error;
  // Only after the start is the chosen port known.
  velmora::net::setServerBaseUrl(server->baseUrl());
  auto backend = std::make_shared<ForwardingBackend>();
  // The engine owns the backend; this plain pointer is valid only until the backend is replaced or
  // dropped.
  forwarding = backend.get();
  engine::setHttpBackend(backend);
}

engine::TestHttpBackend& TitleTest::useTestBackend() {
  velmora::net::setServerBaseUrl("http://127.0.0.1:9/");
  auto backend = std::make_shared<engine::TestHttpBackend>();
  testBackend = backend.get();
  engine::setHttpBackend(backend);
  return *testBackend;
}

void TitleTest::enterTitleAndWaitForLogo() {
  h.runScene(TitleScene::create());
  h.advance(3.0);
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_NE(titleLayer(), nullptr);
  ASSERT_TRUE(titleLayer()->getLogoFinished());
}

TitleLayer* TitleTest::titleLayer() const {
  return h.scene() ? h.scene()->findChild<TitleLayer>() : nullptr;
}

// Press and release without a frame in between or after: no server answer can be delivered before
// the test ticks, so the requests counted right after the touch are exactly the touch's own.
void TitleTest::touchTitle() {
  const engine::Vec2 at{320, 480};
  h.press(at);
  h.release(at);
}

void TitleTest::awaitAnswers(std::size_t count) {
  ASSERT_NE(forwarding, nullptr);
  // Waits at least 10 seconds before giving up: 10000 rounds of 1 ms. No frame runs meanwhile, so
  // no handler does either.
  for (int i = 0; i < 10000 && forwarding->answered() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(forwarding->answered(), count) << "the server did not answer in time";
  h.tick();
}

void TitleTest::finishFade() {
  // Bounded to 120 frames, so a fade that never ends fails the test instead of hanging it.
  for (int i = 0; i < 120 && engine::Director::instance().isInTransition(); ++i) h.tick();
  ASSERT_FALSE(engine::Director::instance().isInTransition());
}

bool TitleTest::communicationErrorShown() const {
  for (const auto& [title, text] : overlays->boxes)
    if (title == "通信エラー" && text == "通信エラーが発生しました。\n電波の良い場所で再度お試しください。") return true;
  return false;
}

}  // namespace velmora::title_test
