// The camera: the capture into "screenshot.png", the panel with the picture scaled to 352 points
// high, save and the two shares through the bridge, close; and captures answered after the house
// has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "engine/button.h"
#include "house/CameraLayer.h"
#include "house/house_fixture.h"

namespace {

class HouseCameraTest : public HouseTest {
 protected:
  RoomLayer* enterAndWait() {
    RoomLayer* room = enterHouse();
    h.advance(0.5);
    return room;
  }
  void pressCamera(RoomLayer* room) { h.touch(h.centreOf(room->getChildByName(RoomLayer::kCameraButtonName))); }

  static CameraLayer* panelOf(engine::Node* room) {
    for (const auto& child : room->getChildren())
      if (auto* panel = dynamic_cast<CameraLayer*>(child.get())) return panel;
    return nullptr;
  }
  static engine::Sprite* picture(CameraLayer* panel) {
    return panel->getRootNode()->find<engine::Sprite>("Sprite_Win/Sprite_Camera");
  }
  void touchPanelButton(CameraLayer* panel, const char* name) {
    h.touch(h.centreOf(panel->getRootNode()->findByPath(std::string("Sprite_Win/") + name)));
  }
  long calls(const char* method) const { return std::count(bridgeCalls.begin(), bridgeCalls.end(), method); }
};

TEST_F(HouseCameraTest, ASuccessfulCaptureOpensThePanelWithThePicture352PointsHigh) {
  RoomLayer* room = enterAndWait();
  pressCamera(room);
  EXPECT_FALSE(room->getButtonsEnabled());
  EXPECT_EQ(playCount("sounds/se/camera.mp3"), 1);
  EXPECT_EQ(panelOf(room), nullptr);  // the answer comes in a later frame
  answerCapture(320, 704);
  CameraLayer* panel = panelOf(room);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(std::filesystem::exists(h.writableDir() / "screenshot.png"));
  EXPECT_EQ(picture(panel)->getContentSize(), engine::Size(320, 704));
  EXPECT_FLOAT_EQ(picture(panel)->getScale(), 0.5f);
}

TEST_F(HouseCameraTest, TheSecondCapturesPanelShowsTheSecondPictureNotACachedFirst) {
  RoomLayer* room = enterAndWait();
  pressCamera(room);
  answerCapture(320, 704, 10);
  CameraLayer* first = panelOf(room);
  ASSERT_NE(first, nullptr);
  touchPanelButton(first, "Button_Close");
  EXPECT_EQ(panelOf(room), nullptr);
  EXPECT_TRUE(room->getButtonsEnabled());
  h.tick();
  pressCamera(room);
  answerCapture(160, 176, 250);
  CameraLayer* second = panelOf(room);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(picture(second)->getContentSize(), engine::Size(160, 176));
  EXPECT_FLOAT_EQ(picture(second)->getScale(), 2.0f);
}

TEST_F(HouseCameraTest, AFailedCaptureOpensNothingAndUnlocksTheButtons) {
  RoomLayer* room = enterAndWait();
  pressCamera(room);
  engine::ScreenCapture::instance().frameDrawn({});  // no frame to read
  engine::ScreenCapture::instance().waitForWriters();
  h.tick();
  EXPECT_EQ(panelOf(room), nullptr);
  EXPECT_TRUE(room->getButtonsEnabled());
}

TEST_F(HouseCameraTest, TwoQuickPressesStartOneCapture) {
  RoomLayer* room = enterAndWait();
  pressCamera(room);
  pressCamera(room);
  EXPECT_EQ(engine::ScreenCapture::instance().queued(), 1u);
}

TEST_F(HouseCameraTest, TheCameraWorksOnlyAfterTheTutorial) {
  GameData::getInstance()->setTutoStep(13);
  RoomLayer* room = enterAndWait();
  pressCamera(room);
  EXPECT_EQ(engine::ScreenCapture::instance().queued(), 0u);
  EXPECT_TRUE(room->getButtonsEnabled());
}

TEST_F(HouseCameraTest, SaveAndSharesGoThroughTheBridgeAndLeaveThePanelOpen) {
  RoomLayer* room = enterAndWait();
  pressCamera(room);
  answerCapture(64, 96);
  CameraLayer* panel = panelOf(room);
  ASSERT_NE(panel, nullptr);
  touchPanelButton(panel, "Button_Save");
  touchPanelButton(panel, "Button_Twitter");
  touchPanelButton(panel, "Button_Facebook");
  EXPECT_EQ(calls("screenShot"), 1);
  EXPECT_EQ(calls("tweet"), 1);
  EXPECT_EQ(calls("facebook"), 1);
  for (const char* share : {"tweet", "facebook"})
    EXPECT_EQ(bridgeTexts[share], std::vector<std::string>{CameraLayer::shareText()}) << share;
  EXPECT_EQ(panelOf(room), panel);
  EXPECT_FALSE(room->getButtonsEnabled());
  EXPECT_EQ(playCount("sounds/se/01.mp3"), 3);
}

TEST_F(HouseCameraTest, ThePanelIsModal) {
  GameData::getInstance()->setGravityFlg(false);
  RoomLayer* room = enterAndWait();
  pressCamera(room);
  answerCapture(64, 96);
  ASSERT_NE(panelOf(room), nullptr);
  h.touch(h.centreOf(room->getChildByTag(RoomLayer::kGravityButtonTag)));
  EXPECT_FALSE(GameData::getInstance()->getGravityFlg());
}

TEST(CameraShareText, CarriesBothDownloadLinksWithoutATrailingBreak) {
  const std::string text = CameraLayer::shareText();
  EXPECT_EQ(text.rfind("わたしのおうちにねこ達が遊びに来ています\n【Velmora】\nDL（iOS/Android）\n", 0), 0u);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

// The answer of a capture may arrive after the player has left: the house that asked is no longer
// on screen and must open nothing (a test holds it here so that it can look).
TEST_F(HouseCameraTest, ACaptureAnsweredAfterLeavingOpensNothing) {
  engine::RefPtr<RoomLayer> room(enterAndWait());
  pressCamera(room.get());
  engine::Director::instance().replaceScene(GameScene::create());
  h.tick();
  ASSERT_FALSE(room->isRunning());
  answerCapture(64, 96);
  EXPECT_EQ(panelOf(room.get()), nullptr);
}

// Without anyone holding the house, its answer still finds it alive (the capture holds it), so a
// sanitizer build sees no use after free here.
TEST_F(HouseCameraTest, ACaptureAnsweredAfterTheHouseIsGoneIsHarmless) {
  RoomLayer* room = enterAndWait();
  pressCamera(room);
  engine::Director::instance().replaceScene(GameScene::create());
  h.tick();
  h.tick();
  answerCapture(64, 96);
  h.tick();
  EXPECT_EQ(house(), nullptr);
}

}  // namespace
