#include "engine/overlays.h"

#include <cstdio>

#include "engine/director.h"

namespace engine {

void Overlays::showMessageBox(const std::string& title, const std::string& text) {
  std::printf("[message] %s: %s\n", title.c_str(), text.c_str());
  std::fflush(stdout);
}
void Overlays::showChoiceBox(const std::string& title, const std::string& text, const std::string& accept,
                             const std::string& decline, std::function<void(bool)> done) {
  std::printf("[choice] %s: %s [%s / %s] -> %s\n", title.c_str(), text.c_str(), accept.c_str(), decline.c_str(),
              decline.c_str());
  std::fflush(stdout);
  Director::instance().getTaskQueue().post([done = std::move(done)] {
    if (done) done(false);
  });
}

void Overlays::showToast(const std::string& text) {
  std::printf("[toast] %s\n", text.c_str());
  std::fflush(stdout);
}

void Overlays::showProgress(bool visible) {
  std::printf("[progress] %s\n", visible ? "shown" : "hidden");
  std::fflush(stdout);
}
void Overlays::showInterstitial() {
  std::printf("[interstitial] shown\n");
  std::fflush(stdout);
}
void Overlays::showRewardVideo(std::function<void(bool)> done) {
  // Without a screen to show it on, the video counts as watched to the end.
  std::printf("[reward video] played\n");
  std::fflush(stdout);
  if (done) done(true);
}

namespace {
std::shared_ptr<Overlays>& slot() {
  static std::shared_ptr<Overlays> o = std::make_shared<Overlays>();
  return o;
}
}  // namespace

Overlays& overlays() { return *slot(); }
void setOverlays(std::shared_ptr<Overlays> o) { slot() = o ? std::move(o) : std::make_shared<Overlays>(); }

}  // namespace engine
