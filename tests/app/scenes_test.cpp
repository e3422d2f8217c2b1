/*
 * Runs the logo, title and field scenes on the headless engine and checks what they load and how
 * time moves them on. Scenes are started through the harness, whose advance call plays the given
 * seconds, so hand-overs and growth steps are tested by bracketing them in time. Loaded pictures
 * are looked up in the process-wide texture and sprite frame caches after the scene has been
 * created.
 */
#include <gtest/gtest.h>

#include "app/BraskScene.h"
#include "app/GameScene.h"
#include "app/TitleScene.h"
#include "app_fixture.h"
#include <string>
#include <vector>

#include "engine/atlas.h"
#include "engine/director.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "resources/ResourcesManager.h"
#include "support/content_folder.h"

namespace {

class Scenes : public AppTest {};

TEST_F(Scenes, LogoHandsOverToTheTitleThroughAWhiteFade) {
  h.runScene(BraskScene::create());
  // The two checks bracket the hand-over: the logo is still there at 0.9 seconds and the title has
  // replaced it by 1.1.
  h.advance(0.9);
  EXPECT_NE(dynamic_cast<BraskScene*>(h.scene()), nullptr);
  h.advance(0.2);
  EXPECT_NE(dynamic_cast<TitleScene*>(h.scene()), nullptr);
  EXPECT_TRUE(engine::Director::instance().isInTransition());
  // During the transition the drawn scene differs from the title scene, and the fade's colour
  // layer is found in the drawn one.
  auto* cover = engine::Director::instance().getDrawnScene()->findChild<engine::ColorLayer>();
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->getColor(), engine::Color3B::white());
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

// Seven atlases in a content folder of the test's, each sharing one frame name with the next: the
// field scene has loaded all seven in their order when every shared name shows the later sheet.
TEST_F(Scenes, FieldSceneLoadsTheSevenAtlasesInTheirOrder) {
  const char* const atlases[] = {"clash/CrashPlist.plist", "seed/SeedPlist.plist",  "main/MainPlist.plist",
                                 "common/CommonPlist.plist", "powerup/PowerupPlist.plist",
                                 "obj/s/ObjSPlist.plist",  "menu/MenuPlist.plist"};
  velmora::testing::ContentFolder content;
  const std::string csb = ResourcesManager::sharedManager()->getCsbFilePath();
  // Used both for writing the sheets and for the expected texture keys, so the two cannot drift
  // apart.
  auto sheetOf = [&](int i) { return csb + "/sheet" + std::to_string(i) + ".png"; };
  for (int i = 0; i < 7; ++i) {
    // Room for three 8 by 8 frames side by side: the sheet's own at x 0, the one shared with the
    // sheet before at 8 and the one shared with the sheet after at 16. Sheet 3 holds own3, shared2
    // and shared3; the first and last sheets have just one neighbour and so two frames.
    content.writePicture(sheetOf(i), 24, 8);
    std::vector<velmora::testing::AtlasEntry> frames = {{"own" + std::to_string(i), 0, 0, 8, 8}};
    if (i > 0) frames.push_back({"shared" + std::to_string(i - 1), 8, 0, 8, 8});
    if (i < 6) frames.push_back({"shared" + std::to_string(i), 16, 0, 8, 8});
    content.write(csb + "/" + atlases[i], velmora::testing::atlasPlist(sheetOf(i), frames));
  }
  ASSERT_NE(GameScene::create(), nullptr);
  auto& frames = engine::SpriteFrameCache::instance();
  for (int i = 0; i < 7; ++i)
    EXPECT_NE(frames.getSpriteFrameByName("own" + std::to_string(i)), nullptr) << atlases[i];
  // A later atlas replaces a frame of the same name, so shared2 must point to sheet3, which proves
  // that atlas 2 was loaded before atlas 3. The six neighbouring pairs together fix the whole
  // order.
  for (int i = 0; i < 6; ++i) {
    engine::SpriteFrame* shared = frames.getSpriteFrameByName("shared" + std::to_string(i));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getTexture()->getKey(), sheetOf(i + 1)) << atlases[i] << " before " << atlases[i + 1];
  }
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
    // Planted before the scene is created, in a field emptied of the previous case's unit.
    TumbitUnit* unit = plant(3);
    h.runScene(GameScene::create());
    h.advance(2.5);  // a step every full second; the part above one second is dropped
    EXPECT_EQ(unit->getNowGrowStep(), c.expectedSteps) << "tutorial step " << c.tutoStep;
  }
}

}  // namespace
