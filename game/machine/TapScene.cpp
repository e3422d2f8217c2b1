/*
 * Puts a TapLayer on screen on entry and runs scheduled updates until exit, inside the base
 * class's handling.
 */
#include "machine/TapScene.h"

#include "machine/TapLayer.h"

TapScene* TapScene::create() { return engine::create<TapScene>(); }

void TapScene::onEnter() {
  PlayTimeScene::onEnter();
  if (TapLayer* layer = TapLayer::create()) addChild(layer);
  scheduleUpdate();
}

void TapScene::onExit() {
  unscheduleUpdate();
  PlayTimeScene::onExit();
}
