#include <gtest/gtest.h>

#include "app/BraskScene.h"
#include "app/GameScene.h"
#include "app/TitleScene.h"
#include "app_fixture.h"
#include "engine/director.h"
#include "engine/sprite.h"
#include "engine/texture.h"

namespace {

class Scenes : public AppTest {};

TEST_F(Scenes, LogoHandsOverToTheTitleThroughAWhiteFade) {
  h.runScene(BraskScene::create());
  h.advance(0.9);
  EXPECT_NE(dynamic_cast<BraskScene*>(h.scene()), nullptr);
  h.advance(0.2);
  EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
  EXPECT_TRUE(engine::Director::instance().isInTransition());
  h.advance(1.0);
  EXPECT_FALSE(engine::Director::instance().isInTransition());
}

TEST_F(Scenes, FieldSceneLoadsItsAtlasesAndWipes) {
  GameScene* scene = GameScene::create();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->getDebugMulti(), 0);
  for (int i = 1; i <= 7; ++i) {
    const std::string wipe = "csb2/common/wipe0" + std::to_string(i) + ".png";
    EXPECT_NE(engine::TextureCache::instance().getTextureForKey(wipe), nullptr) << wipe;
  }
  EXPECT_NE(engine::SpriteFrameCache::instance().getSpriteFrameByName("csb2/seed/seed_01.png"), nullptr);
}

TEST_F(Scenes, PlayTimeCountsOnlyAfterTheTutorial) {
  const struct {
    int tutoStep;
    int expectedSteps;
  } cases[] = {{15, 2}, {14, 0}};
  for (const auto& c : cases) {
    GameData* data = GameData::getInstance();
    data->units.clear();
    data->setTutoStep(c.tutoStep);
    TumbitUnit* unit = plant(3);
    h.runScene(GameScene::create());
    h.advance(2.5);  // a step every full second; the part above one second is dropped
    EXPECT_EQ(unit->getNowGrowStep(), c.expectedSteps) << "tutorial step " << c.tutoStep;
  }
}

}  // namespace
