/*
 * Shows the logo centred on a white layer, then fades to the title scene. init builds the picture,
 * and onEnter starts the one-second wait.
 */
#include "app/BraskScene.h"

#include "app/TitleScene.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/sprite.h"

BraskScene* BraskScene::create() { return engine::create<BraskScene>(); }

bool BraskScene::init() {
  if (!engine::Scene::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({255, 255, 255, 255}, visible.width, visible.height));
  // If the picture cannot be created, the scene still runs, plain white.
  if (engine::Sprite* logo = engine::Sprite::create("images/logo/picture_logo_brask.png")) {
    logo->setPosition(visible.width / 2, visible.height / 2);
    addChild(logo);
  }
  return true;
}

void BraskScene::onEnter() {
  engine::Scene::onEnter();
  runAction(engine::Sequence::create(engine::DelayTime::create(1.0f), engine::CallFunc::create([] {
    // The title is created only after the wait; if that gives null, this scene stays up.
    if (TitleScene* title = TitleScene::create())
      engine::Director::instance().replaceSceneWithFade(title, 1.0f, engine::Color3B::white());
  })));
}
