/*
 * Starts the game, stamps the time when it goes to the background and credits the units with the
 * time away when it returns. The stamp travels through the "saveTime" preference, and isSaveTime
 * keeps a repeated background hook from moving it. Launch and return both clear that flag and then
 * run creditTimeAway, which does nothing until the tutorial step is past 14. Separately, the
 * reward handlers installed by the constructor change the units and bring the music back.
 */
#include "app/GameApplication.h"

#include <memory>

#include "app/BraskScene.h"
#include "app/RewardEntryPoints.h"
#include "audio/AudioManager.h"
#include "data/AwayReport.h"
#include "data/GameData.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/preferences.h"
#include "field/MainLayer.h"
#include "net/TransferProtocol.h"
#include "platform/LocalNotification.h"
#include "platform/PartyTrackSupport.h"
#include "units/BaseUnit.h"

bool isSaveTime = false;

namespace {
constexpr float kFrameInterval = 1.0f / 30;
constexpr int kAllGrownNotification = 1;
}  // namespace

GameApplication::GameApplication() {
  velmora::app::setRewardHandlers(&GameApplication::feaver, &GameApplication::feavercancel);
}

// Clears the handlers, so a video that ends after this object has gone calls nothing.
GameApplication::~GameApplication() { velmora::app::setRewardHandlers(nullptr, nullptr); }

void GameApplication::initGLContextAttrs() {
  engine::Application::setSurfaceAttributes({8, 8, 8, 8, 24, 8});
}

bool GameApplication::applicationDidFinishLaunching() {
  auto& director = engine::Director::instance();
  if (!director.getView()) director.setView(std::make_shared<engine::View>("Velmora"));
  director.setAnimationInterval(kFrameInterval);
  director.getView()->setDesignResolutionFixedWidth({640, 960});

  brask::plugin::PartyTrackSupport::start();

  if (BraskScene* logo = BraskScene::create()) director.runWithScene(logo);

  isSaveTime = false;
  creditTimeAway();
  velmora::net::resumeRedeemAtStart();
  return true;
}

void GameApplication::applicationDidEnterBackground() {
  engine::Director::instance().stopAnimation();
  AudioManager::getInstance()->pauseBackgroundMusic();
  // The phone may end a background app without a word: every save asked for is on disk first.
  GameData::waitForSaves();
  // Only the stamp is skipped on a repeated hook; the wait for saves above has already run. Time
  // away so counts from the first hook.
  if (isSaveTime) return;
  isSaveTime = true;
  auto& prefs = engine::Preferences::instance();
  prefs.setIntegerForKey("saveTime", static_cast<int>(engine::wallClock().now()));
  // Flushed at once, since the app may be ended while in the background.
  prefs.flush();
}

void GameApplication::applicationWillEnterForeground() {
  engine::Director::instance().startAnimation();
  AudioManager::getInstance()->resumeBackgroundMusic();
  isSaveTime = false;
  creditTimeAway();
}

void GameApplication::creditTimeAway() {
  const int now = static_cast<int>(engine::wallClock().now());
  // Without a stamp the default is now, which makes the time away 0.
  const int saved = engine::Preferences::instance().getIntegerForKey("saveTime", now);
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() <= 14) return;
  // A return before the field told the last one adds to it.
  const std::optional<AwayReport> untold = data->getAwayReport();
  // The leading :: is needed: inside the class the plain name finds this method, which takes no
  // arguments.
  const AwayReport report = ::creditTimeAway(*data, now - saved, untold ? &*untold : nullptr);
  // Decides only whether the report is kept for telling; the units have been credited either way.
  if (isWorthTelling(report, *data)) data->setAwayReport(report);
  // The field on screen draws the credited stages now and tells the player.
  if (auto* scene = engine::Director::instance().getRunningScene())
    if (auto* field = scene->findChild<MainLayer>()) field->onReturnFromAway();
}

void GameApplication::feaver() {
  AudioManager* audio = AudioManager::getInstance();
  audio->playJingle(static_cast<AudioManager::JingleType>(0));
  GameData* data = GameData::getInstance();
  for (auto& unit : data->units) {
    // Units past stage 2 are left alone, so the reward never sets one back.
    if (unit->getNowUnitGrow() > 2) continue;
    const GrowStepData steps = unit->getGrowStepData();
    // The sum of the first three stage lengths: with 10, 20 and 30 the unit's step becomes 60,
    // whatever it had before.
    unit->setNowGrowStep(steps.stepLength[0] + steps.stepLength[1] + steps.stepLength[2]);
  }
  // The reward is kept at once: no later save waits for a video's reward.
  if (data->getTutoStep() > 14) data->save_unit_db();
  data->setBgmCheckFlg(true);
  audio->resumeBackgroundMusic();
  brask::plugin::LocalNotification::cancel(kAllGrownNotification);
}

void GameApplication::feavercancel() {
  GameData::getInstance()->setBgmCheckFlg(true);
  AudioManager::getInstance()->resumeBackgroundMusic();
}
