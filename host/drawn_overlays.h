// The host's platform overlays, drawn over the game after the scene each frame: the system message
// box and choice box, the toast, the progress wheel, the interstitial house ad and the reward video, in the
// game's own pictures (csb2/overlay/, drawn by tools/artgen) and its rounded face; without those
// pictures (a bare engine run) they fall back to plain shapes.
//
// Times run on game time (update(dt) with the frame's dt), so scripted runs behave the same fast
// or slow. Positions are design points (origin bottom left), like touches. While an interstitial,
// a reward video or the progress wheel is up every touch goes to the overlay; a message box takes
// only the touches that start on it (it does not block the game); a toast takes none. Main thread
// only.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/overlays.h"
#include "engine/touch.h"

#include "engine/label.h"

namespace engine {
class Renderer;
}  // namespace engine

namespace host {

struct ShownMessage {
  std::string title, text;
  bool toast = false;  // a toast (no title) rather than a message box
};

class DrawnOverlays : public engine::Overlays {
 public:
  static constexpr float kMessageSeconds = 3;
  static constexpr float kToastSeconds = 2;
  static constexpr float kInterstitialSeconds = 5;
  static constexpr float kRewardSeconds = 5;

  // Text uses the font file at fontPath (search paths apply); "" draws no text.
  explicit DrawnOverlays(std::string fontPath);
  ~DrawnOverlays() override;

  void showMessageBox(const std::string& title, const std::string& text) override;
  void showChoiceBox(const std::string& title, const std::string& text, const std::string& accept,
                     const std::string& decline, std::function<void(bool accepted)> done) override;
  void showToast(const std::string& text) override;
  void showProgress(bool visible) override;
  void showInterstitial() override;
  void showRewardVideo(std::function<void(bool completed)> done) override;

  // Advances the overlays' clocks by dt seconds of game time.
  void update(float dt);
  // Draws what is up over a frame whose visible area is `visible` design points.
  void draw(engine::Renderer& renderer, engine::Size visible);
  // Offers a touch (design points). True when the overlay takes it; then the game must not see it.
  bool touch(engine::TouchPhase phase, engine::Vec2 point);

  bool messageShown() const { return !messages_.empty(); }
  bool choiceShown() const { return !choices_.empty(); }
  bool toastShown() const { return !toasts_.empty(); }
  bool progressShown() const { return progress_; }
  bool interstitialShown() const { return interstitialLeft_ > 0; }
  bool rewardShown() const { return rewardLeft_ > 0; }
  // Where the close button of the interstitial or the reward video is (design points).
  engine::Rect closeButton() const;
  // The message box's rectangle while one is shown.
  engine::Rect messageBox() const;
  // The choice box's buttons: accept on the right, decline on the left (design points).
  engine::Rect choiceButton(bool accept) const;

  // The toast's rectangle while one is shown: low on the screen, as wide as its text.
  engine::Rect toastBox() const;

  // Message boxes and toasts requested since the last call, in order.
  std::vector<ShownMessage> takeShownMessages();

 private:
  struct Message {
    ShownMessage shown;
    float left = kMessageSeconds;
    engine::RefPtr<engine::Label> title, text;
  };
  struct Toast {
    std::string text;
    float left = kToastSeconds;
    engine::RefPtr<engine::Label> label;
  };
  struct Choice {
    ShownMessage shown;
    std::function<void(bool)> done;
    engine::RefPtr<engine::Label> title, text, accept, decline;
  };
  bool modal() const { return progress_ || interstitialShown() || rewardShown() || choiceShown(); }
  bool touchChoice(engine::TouchPhase phase, engine::Vec2 p);
  void answerChoice(bool accepted);
  void drawChoice(engine::Renderer& r, const Choice& c);
  void finishReward(bool completed);
  void drawMessage(engine::Renderer& r, const Message& m);
  void drawToast(engine::Renderer& r, const Toast& t);
  void drawText(engine::Renderer& r, engine::Label* label, engine::Vec2 centre, engine::Color3B color);
  engine::Label* text(const std::string& s, float size);
  void drawInterstitial(engine::Renderer& r, engine::Size visible);
  void drawRewardVideo(engine::Renderer& r, engine::Size visible);
  void drawCloseButton(engine::Renderer& r);
  void drawWindow(engine::Renderer& r, engine::Rect box);
  // A picture of the game's art (content path), loaded on first use; nullptr when it is missing.
  engine::Texture* picture(const std::string& path);
  // Draws the picture scaled into `box`; false (nothing drawn) when the picture is missing.
  bool drawPicture(engine::Renderer& r, const std::string& path, engine::Rect box);
  // Draws the picture at its size (times scale) centred on `centre`.
  bool drawPictureAt(engine::Renderer& r, const std::string& path, engine::Vec2 centre, float scale = 1);

  std::string fontPath_;
  engine::Size visible_{640, 960};
  std::deque<Message> messages_;
  std::deque<Choice> choices_;
  std::deque<Toast> toasts_;
  int pressedChoice_ = -1;  // the choice button the current touch began on (1 accept, 0 decline)
  std::vector<ShownMessage> log_;
  bool progress_ = false;
  float spin_ = 0;
  float interstitialLeft_ = 0;
  float rewardLeft_ = 0;
  std::function<void(bool)> rewardDone_;
  bool touchTaken_ = false;   // the current touch began on the overlay
  bool pressedClose_ = false; // ... and on its close button
  std::map<std::string, engine::RefPtr<engine::Texture>> pictures_;
  engine::RefPtr<engine::Label> adTitle_, countdown_;
  int countdownShown_ = -1;
};

}  // namespace host
