/*
 * Adds each frame's dt once the tutorial step exceeds 14.
 */
#include "app/PlayTimeScene.h"

#include "data/GameData.h"

void PlayTimeScene::update(float dt) {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() > 14) data->addSecond(dt);
}
