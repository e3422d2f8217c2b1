// The title screen: the title layouts and the application version, a reset button that starts a
// new game once the player has confirmed it, a coin button, an info button that opens the support
// mail, a transfer button that opens the transfer panel for a game coming from another phone, and
// a touch that starts the server chain (sign-up once, then version check and ad settings, then the
// field) once the title logo's animation has finished.
#pragma once

#include <string>

#include "engine/http.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "engine/timeline.h"
#include "engine/touch.h"

class TitleLayer : public engine::Layer {
 public:
  static TitleLayer* create();
  bool init() override;
  void onEnter() override;
  void onEnterTransitionDidFinish() override;
  void onExit() override;

  virtual bool getLogoFinished() const { return logoFinished; }
  virtual std::string getUuid() const { return uuid; }
  virtual int getPass() const { return pass; }

  // The server chain; each request's answer arrives at its response handler on the main thread.
  void requestSignup();
  void requestLogin();
  void requestAdfurikun();
  void responseSignup(const engine::HttpResponse& response);
  void responseLogin(const engine::HttpResponse& response);
  void responseAdfurikun(const engine::HttpResponse& response);

 protected:
  void addInfoButton();
  void showTitleLogo();
  void onTitleFrameEvent(const std::string& event);
  bool onTouchBegan(engine::Touch* touch);
  void onTouchEnded(engine::Touch* touch);
  // Asks first; resetGame() when the player agrees.
  void onResetClicked();
  void resetGame();
  void onCoinClicked();
  void onInfoClicked();
  void onTransferClicked();
  // Asks the server what became of a redeem sent before, and says so.
  void resumeRedeem();
  // The request's handler, holding this layer until the answer has arrived.
  engine::HttpCallback answerTo(void (TitleLayer::*handler)(const engine::HttpResponse&));

  engine::RefPtr<engine::Timeline> titleTimeline;
  engine::RefPtr<engine::Timeline> touchTimeline;
  engine::RefPtr<engine::TouchListener> touchListener;
  bool logoFinished = false;
  // The pending redeem's game came and this version cannot read it (see resumeRedeem).
  bool pendingGameUnreadable = false;
  // The sign-up headers' device identifier and password; nothing sets them.
  std::string uuid;
  int pass = 0;
};
