// A headless engine with the project's content, a recording sound engine and message box, a
// fresh save and preferences in a temporary folder, and either the real game server on loopback
// (reached through libcurl, with every request and answer recorded on the way) or a test backend
// that the test answers itself.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/TitleLayer.h"
#include "engine/audio.h"
#include "engine/http.h"
#include "engine/overlays.h"
#include "server/game_server.h"
#include "support/game_screen_test.h"

namespace velmora::title_test {

class RecordingOverlays : public engine::Overlays {
 public:
  void showMessageBox(const std::string& title, const std::string& text) override {
    boxes.emplace_back(title, text);
  }
  void showToast(const std::string& text) override { toasts.push_back(text); }
  void showChoiceBox(const std::string& title, const std::string& text, const std::string& accept,
                     const std::string& decline, std::function<void(bool)> done) override {
    choices.push_back({title, text, accept, decline, std::move(done)});
  }
  void showProgress(bool) override {}
  bool showed(const std::string& title) const {
    for (const auto& box : boxes)
      if (box.first == title) return true;
    return false;
  }
  struct Choice {
    std::string title, text, accept, decline;
    std::function<void(bool)> done;
  };
  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<std::string> toasts;
  std::vector<Choice> choices;
};

// libcurl underneath; keeps a copy of every request and of every answer as it arrives.
class ForwardingBackend : public engine::HttpBackend {
 public:
  void perform(const engine::HttpRequest& request, const engine::HttpTimeouts& timeouts,
               std::function<void(engine::HttpResponse)> done) override;
  void shutdown() override { curl_.shutdown(); }

  std::vector<engine::HttpRequest> requests() const;
  std::vector<engine::HttpResponse> answers() const;
  std::size_t answered() const { return answered_; }

 private:
  engine::CurlHttpBackend curl_;
  mutable std::mutex mutex_;
  std::vector<engine::HttpRequest> requests_;
  std::vector<engine::HttpResponse> answers_;
  std::atomic<std::size_t> answered_{0};
};

// A 200 answer whose body is `json` compressed as the server sends it.
engine::HttpResponse compressedAnswer(const std::string& json, long status = 200);
// A transfer that never reached the server.
engine::HttpResponse failedTransfer();

class TitleTest : public velmora::testing::GameScreenTest {
 protected:
  explicit TitleTest(engine::Size frame = {640, 960}) : GameScreenTest(frame) {}
  void SetUp() override;
  void TearDown() override;

  // The real server on loopback; its URL becomes the client's base URL.
  void startServer();
  // A test backend the test answers by hand; the base URL is then a placeholder.
  engine::TestHttpBackend& useTestBackend();

  // Runs a new title scene and lets its logo animation finish.
  void enterTitleAndWaitForLogo();
  TitleLayer* titleLayer() const;
  // Touches the title away from its buttons.
  void touchTitle();
  // Waits (bounded) until the real server has answered `count` requests in all, then ticks so
  // that the last answer reaches its handler.
  void awaitAnswers(std::size_t count);
  // Ticks until the pending fade has finished.
  void finishFade();

  bool communicationErrorShown() const;

  std::shared_ptr<RecordingOverlays> overlays;
  std::unique_ptr<velmora::server::GameServer> server;
  velmora::server::ServerConfig serverConfig;
  ForwardingBackend* forwarding = nullptr;
  engine::TestHttpBackend* testBackend = nullptr;
};

}  // namespace velmora::title_test
