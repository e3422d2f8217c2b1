// What the platform shows over the game: the system message box (with one or two choices), a short
// toast, the progress indicator, the interstitial ad and the reward video. The host implements Overlays
// (drawn over the frame); the default one writes to standard output, so headless runs and tests still see
// every request. All calls come on the main thread; a reward video reports its outcome later, on the main
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

class Overlays {
 public:
  virtual ~Overlays() = default;
  // Non-blocking: the box shows for a few seconds or until clicked.
  virtual void showMessageBox(const std::string& title, const std::string& text);
  // A question with two choices, `accept` and `decline`; it stays until one is chosen and takes
  // every touch meanwhile. done(true) for `accept`, done(false) for `decline`, later, on the main
  // thread. Without a screen to ask on (the default) the answer is decline.
  virtual void showChoiceBox(const std::string& title, const std::string& text, const std::string& accept,
                             const std::string& decline, std::function<void(bool accepted)> done);
  // A short message that shows for a moment and goes by itself; it never takes a touch, so the
  // game under it goes on as if it were not there.
  virtual void showToast(const std::string& text);
  virtual void showProgress(bool visible);
  virtual void showInterstitial();
  // completed is true when the video ran to its end, false when the player closed it early.
  virtual void showRewardVideo(std::function<void(bool completed)> done);
};

Overlays& overlays();
void setOverlays(std::shared_ptr<Overlays> o);  // nullptr restores the default

}  // namespace engine
