// The field's periodic update, every 0.5 s: redraw, music check and saves. Every
// comparison is strict and a timer that fires restarts at 0 (the excess is dropped), so with calls
// exactly 0.5 s apart the redraw falls on every third call. Nothing is saved during the tutorial.
// The unit saves carry the seed stock too, since planting spends seeds as it adds units.
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "field/MainLayer.h"

namespace {
bool tutorialComplete() { return GameData::getInstance()->getTutoStep() > 14; }
}  // namespace

void MainLayer::update(float dt) {
  GameData* data = GameData::getInstance();

  // 1. Timers.
  redrawTimer += dt;
  saveTimer += dt;
  if (mainSavePending) mainSaveTimer += dt;
  if (unitSavePending) unitSaveTimer += dt;

  // 2. Redraw, with the movers' wear-off and the music check.
  if (redrawTimer > 1.0f) {
    redrawTimer = 0;
    if (shineScale > 0.6f) shineScale -= shineScale * 0.02f;
    if (waterScale > 0.8f) waterScale -= waterScale * 0.02f;
    AudioManager* audio = AudioManager::getInstance();
    if (data->getBgmCheckFlg() && !audio->isBgmPlaying()) {
      audio->stopBgm();
      audio->playBgm(AudioManager::BGM_MAIN, true);
    }
    setupUnitImage(false);
  }

  // 3. Coin save, about a second after a harvest.
  if (mainSaveTimer > 1.0f) {
    mainSaveTimer = 0;
    mainSavePending = false;
    if (bookSavePending) {
      bookSavePending = false;
      if (tutorialComplete()) data->save_book_db();
    } else if (tutorialComplete()) {
      data->save_main_db();
    }
  }

  // 4. Unit save, about a second after the last unit redraw.
  if (unitSaveTimer > 1.0f) {
    unitSavePending = false;
    unitSaveTimer = 0;
    if (saveTimer > 30.0f) saveTimer = 0;
    if (tutorialComplete()) {
      data->save_field_db();
      data->save_sub_db();
    }
  }

  // 5. Periodic save every 30 s.
  if (saveTimer > 30.0f) {
    saveTimer = 0;
    if (tutorialComplete()) {
      data->save_field_db();
      data->save_sub_db();
    }
  }
}

void MainLayer::markMainSave(bool withBook) {
  if (withBook) bookSavePending = true;
  mainSavePending = true;
  mainSaveTimer = 0;
}
