// Visitors in view at every screen shape: a visitor resting on the floor or on a piece of
// furniture shows the whole height of its picture (toes and shadow along its bottom) on the screen,
// clear of the camera and field buttons.
#include <gtest/gtest.h>

#include <algorithm>

#include "house_fixture.h"

namespace {

class HouseVisitorsInView : public HouseTest, public ::testing::WithParamInterface<engine::Size> {
 protected:
  HouseVisitorsInView() : HouseTest(GetParam()) {}
};

// On the floor (the furniture beside the room, as the fixture keeps it) and on a table and a chest
// low in the room.
TEST_P(HouseVisitorsInView, AVisitorAtRestShowsItsWholePicture) {
  const float W = visible().width;
  // The third starts low, where the floor's edge now stands.
  const std::vector<engine::Vec2> starts = {{160, 700}, {W - 140, 700}, {320, 40}, {60, 800}, {W - 60, 800}};
  for (bool onFurniture : {false, true}) {
    SCOPED_TRACE(onFurniture ? "on furniture" : "on the floor");
    GameData* data = GameData::getInstance();
    if (onFurniture) {
      data->setChestPos({W - 140, 330});
      data->setTablePos({160, 330});
    }
    RoomLayer* room = enterHouse({0, 0, 0, 0, 0}, starts);
    h.advance(20);
    const engine::Rect buttons[] = {room->getChildByName(RoomLayer::kCameraButtonName)->getWorldBoundingBox(),
                                    room->getChildByTag(RoomLayer::kMoveButtonTag)->getWorldBoundingBox()};
    for (int tag = 0; tag < 5; ++tag) {
      SCOPED_TRACE(tag);
      ASSERT_NE(visitor(tag), nullptr);
      const engine::Rect picture = visitor(tag)->getWorldBoundingBox();
      // Sideways the picture's clear margins may reach past the side edges, its body not.
      EXPECT_GE(picture.midX() - RoomLayer::kVisitorRadius, 0);
      EXPECT_LE(picture.midX() + RoomLayer::kVisitorRadius, W);
      EXPECT_GE(picture.minY(), 0) << "its toes below the screen's bottom";
      EXPECT_LE(picture.maxY(), visible().height);
      for (const engine::Rect& button : buttons)
        EXPECT_FALSE(picture.intersectsRect(button)) << "behind a button: picture from " << picture.minY();
    }
  }
}

// A visitor resting high in the room (on a chest stored at the top of the wall) passes behind the
// header: the room draws every visitor before the header.
TEST_P(HouseVisitorsInView, AVisitorHighInTheRoomPassesBehindTheHeader) {
  GameData::getInstance()->setChestPos({120, 590});
  RoomLayer* room = enterHouse({0, 0, 0, 0, 0}, {{120, 900}, {300, 700}, {420, 700}, {500, 700}, {560, 700}});
  h.advance(5);
  engine::Node* header = h.find("Button_Ranking");
  while (header && header->getParent() != room) header = header->getParent();
  ASSERT_NE(header, nullptr);
  room->sortAllChildren();
  const auto& drawn = room->getChildren();
  auto place = [&](const engine::Node* node) {
    return std::find_if(drawn.begin(), drawn.end(), [&](const auto& child) { return child.get() == node; }) -
           drawn.begin();
  };
  for (int tag = 0; tag < 5; ++tag) {
    ASSERT_NE(visitor(tag), nullptr);
    EXPECT_LT(place(visitor(tag)), place(header)) << "visitor " << tag << " is drawn over the header";
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, HouseVisitorsInView, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
