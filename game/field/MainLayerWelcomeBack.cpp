// The guide's words outside the tutorial: the welcome back after a while away (before the
// interstitial, put away with a tap) and, once the tutorial ends, what to do next.
#include <algorithm>

#include "data/GameData.h"
#include "field/GuideTalk.h"
#include "field/MainLayer.h"
#include "field/NaviLayer.h"

void MainLayer::onReturnFromAway() {
  setupUnitImage(false);
  showWelcomeBack();
}

void MainLayer::showWelcomeBack() {
  // The report stays untold until the player puts the welcome back away, so a return while it is
  // still on screen adds to it, and this one shows the sum.
  const std::optional<AwayReport>& report = GameData::getInstance()->getAwayReport();
  if (!report) return;
  if (welcomeBack) {
    welcomeBack->setDelegate(nullptr);
    welcomeBack->removeFromParent();
  }
  welcomeBack = NaviLayer::create();
  if (!welcomeBack) return;
  welcomeBack->setDelegate(&welcomeBackReport);
  welcomeBack->setNaviText({welcomeBackText(*report)});
  addChild(welcomeBack.get());
}

void MainLayer::onWelcomeBackClosed() {
  GameData::getInstance()->setAwayReport(std::nullopt);
  welcomeBack.reset();
  if (!interstitialWaiting) return;
  interstitialWaiting = false;
  showInterstitial();
}

void MainLayer::showNextStepHint() {
  NaviLayer* guide = NaviLayer::create();
  if (!guide) return;
  GameData* data = GameData::getInstance();
  int seeds = 0;
  for (int kind = 1; kind <= GameData::kSeedKinds; ++kind) seeds += std::max(0, data->getSeedNum(kind));
  guide->setNaviText({nextStepText(seeds)});
  addChild(guide);
}
