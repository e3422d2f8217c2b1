#include "app/TitleScene.h"

TitleScene* TitleScene::create() { return engine::create<TitleScene>(); }

void TitleScene::onEnter() {
  PlayTimeScene::onEnter();
  scheduleUpdate();
}
