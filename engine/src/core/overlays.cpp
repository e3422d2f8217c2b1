/*
 * Stands in for popups where there is no screen: each request is written to the log, and those
 * with a callback get a fixed answer. Callers reach the current object through overlays(), and
 * setOverlays swaps in another one.
 */
#include "engine/overlays.h"

#include "engine/director.h"
#include "engine/log.h"

namespace engine {

void Overlays::showMessageBox(const std::string& title, const std::string& text) {
  log(LogLevel::Info, "overlay", "message %s: %s", title.c_str(), text.c_str());
}
void Overlays::showChoiceBox(const std::string& title, const std::string& text, const std::string& accept,
                             const std::string& decline, std::function<void(bool)> done) {
  log(LogLevel::Info, "overlay", "choice %s: %s [%s / %s] -> %s", title.c_str(), text.c_str(), accept.c_str(),
      decline.c_str(), decline.c_str());
  // The answer is always false, the declining choice named in the log line, and it goes through
  // the task queue instead of being called from inside this function.
  Director::instance().getTaskQueue().post([done = std::move(done)] {
    if (done) done(false);
  });
}

void Overlays::showToast(const std::string& text) {
  log(LogLevel::Info, "overlay", "toast %s", text.c_str());
}

void Overlays::showProgress(bool visible) {
  log(LogLevel::Info, "overlay", "progress %s", visible ? "shown" : "hidden");
}
void Overlays::showInterstitial() { log(LogLevel::Info, "overlay", "interstitial shown"); }
void Overlays::showRewardVideo(std::function<void(bool)> done) {
  // Without a screen to show it on, the video counts as watched to the end.
  log(LogLevel::Info, "overlay", "reward video played");
  // Unlike the choice box, this calls back before the function returns.
  if (done) done(true);
}

namespace {
std::shared_ptr<Overlays>& slot() {
  static std::shared_ptr<Overlays> o = std::make_shared<Overlays>();
  return o;
}
}  // namespace

Overlays& overlays() { return *slot(); }
// Null brings back the default, so overlays() has an object to return. A reference taken from it
// earlier lasts only as long as someone still holds the replaced object.
void setOverlays(std::shared_ptr<Overlays> o) { slot() = o ? std::move(o) : std::make_shared<Overlays>(); }

}  // namespace engine
