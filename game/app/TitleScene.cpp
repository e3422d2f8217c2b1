#include "app/TitleScene.h"

#include "app/TitleLayer.h"

TitleScene* TitleScene::create() { return engine::create<TitleScene>(); }

void TitleScene::onEnter() {
  // Added before the scene's own entry so that the layer hears its entrance-finished hook once,
  // when the scene's transition ends, and not already on being added to a running scene.
  if (TitleLayer* layer = TitleLayer::create()) addChild(layer);
  PlayTimeScene::onEnter();
  scheduleUpdate();
}
