// The bonus offer: once the player has harvested after the tutorial and then filled all 25 slots
// with growing units, closing the seed panel may offer a reward video, whose reward (the fever)
// brings every young unit to the grown stage at once.
#include <algorithm>

#include "app/GameApplication.h"
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/clock.h"
#include "engine/preferences.h"
#include "field/MainLayer.h"
#include "panels/BonusLayer.h"
#include "platform/AdfurikunSupport.h"

// The chance is used up by the first check that finds 25 growing units, whether or not the video
// is then offered; a check that fails on the count leaves it armed.
void MainLayer::runBonusOffer() {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() <= 14 || !bonusChance) return;
  const auto growing = std::count_if(data->units.begin(), data->units.end(),
                                     [](const auto& unit) { return unit->getNowUnitGrow() <= UNIT_GROW_BUD; });
  if (growing != 25) return;

  engine::Preferences& prefs = engine::Preferences::instance();
  bonusChance = false;
  prefs.setBoolForKey("bonus_chance", false);
  prefs.flush();
  if (!brask::plugin::AdfurikunSupport::isPrepared()) return;

  // "movieRewardPer" is the offer's chance in percent.
  const int percent = prefs.getIntegerForKey("movieRewardPer", 25);
  const int n = static_cast<int>(1 + engine::uniformRandom() * 100);
  if (n <= 100 - percent) return;
  if (BonusLayer* panel = BonusLayer::create()) {
    panel->setDelegate(this);
    addChild(panel);
  }
}

// Watch: the sound rests while the video plays; the Java side reports back through feaver or
// feavercancel. With no video to show any more, the reward is given at once.
void MainLayer::bonusLayerMovie() {
  GameData::getInstance()->setBgmCheckFlg(false);
  AudioManager::getInstance()->pauseBackgroundMusic();
  if (brask::plugin::AdfurikunSupport::isPrepared())
    brask::plugin::AdfurikunSupport::showMovieReward();
  else
    GameApplication::feaver();
}

void MainLayer::bonusLayerSkip() {}
