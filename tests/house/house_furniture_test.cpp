// Furniture editing in the house: the long press that opens it, the panel of owned pieces, the
// choice, moving a piece (its body follows), the close, and what reaches the save file.
#include <algorithm>

#include "engine/button.h"
#include "house/FurnitureLayer.h"
#include "house_fixture.h"
#include "widgets/LoopScrollLayer.h"

namespace {

class FurnitureTest : public HouseTest {
 protected:
  void SetUp() override {
    HouseTest::SetUp();
    GameData* data = GameData::getInstance();
    data->setGravityFlg(false);
    data->setChestPos({320, 480});
  }

  // The house entered and settled, with a long press held on `at` past the delay.
  RoomLayer* openEditingAt(engine::Vec2 at) {
    RoomLayer* room = enterHouse();
    h.advance(0.5);
    h.press(at);
    h.advance(room->getLongPressDelay() + 0.05);
    h.release(at);
    h.advance(0.3);  // the panel's opening animation
    return room;
  }

  engine::Sprite* piece(const char* name) const {
    return h.find<engine::Sprite>(std::string("RoomLayer/") + name);
  }

  // The picture of `id` on the panel's current page, or null.
  engine::Node* pictureOf(FurnitureLayer* panel, int id) const {
    LoopScrollLayer* list = panel->getList();
    engine::Node* page = list ? list->getObjects(list->getCurrentIndex()) : nullptr;
    return page ? page->getChildByTag(id) : nullptr;
  }

  void tapPicture(FurnitureLayer* panel, int id) {
    engine::Node* picture = pictureOf(panel, id);
    ASSERT_NE(picture, nullptr) << "no picture of piece " << id;
    h.touch(h.centreOf(picture));
  }

  void closePanel(RoomLayer* room) {
    engine::Node* close = room->getFurniturePanel()->getRootNode()->findByPath("Sprite_Win/Button_Close");
    ASSERT_NE(close, nullptr);
    h.touch(h.centreOf(close));
    h.advance(0.5);  // "animation1" up to its "close" event
  }

  static bool spriteShowsPicture(engine::Sprite* sprite, const std::string& path) {
    engine::SpriteFrame* expected = engine::resolvePicture(path, engine::PictureSource::File);
    return expected && sprite && sprite->getTexture() == expected->getTexture();
  }

  bool moveButtonTakesTouches() const {
    auto* move = dynamic_cast<engine::Button*>(house()->getChildByTag(RoomLayer::kMoveButtonTag));
    return move && move->isTouchEnabled();
  }
};

TEST_F(FurnitureTest, HoldingAPieceFor03SecondsOpensEditingWithItsHighlightAndPanel) {
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  h.press({320, 480});
  h.advance(room->getLongPressDelay() - 0.1);
  EXPECT_FALSE(room->isEditMode());  // not yet
  h.advance(0.15);
  ASSERT_TRUE(room->isEditMode());
  EXPECT_EQ(room->getEditType(), 3);
  FurnitureLayer* panel = room->getFurniturePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getParent(), room);
  EXPECT_EQ(panel->getFurnitureType(), 3);
  EXPECT_EQ(panel->getDelegate(), room);
  EXPECT_EQ(playCount(AudioManager::getSePath(AudioManager::SE_05)), 1);
  // The highlight: one additive copy of the piece's picture, centred on it.
  engine::Sprite* chest = piece("Sprite_Chest");
  ASSERT_EQ(chest->getChildrenCount(), 1u);
  auto* glow = dynamic_cast<engine::Sprite*>(chest->getChildren()[0].get());
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->getBlendMode(), engine::BlendMode::Additive);
  EXPECT_EQ(glow->getPosition(),
            engine::Vec2(chest->getContentSize().width / 2, chest->getContentSize().height / 2));
  EXPECT_FALSE(moveButtonTakesTouches());
  EXPECT_NE(room->getChildByTag(RoomLayer::kEditBandTag), nullptr);

  // Pressing again on the piece while the panel is open opens no second one.
  h.release({320, 480});
  h.press({320, 480});
  h.advance(0.5);
  h.release({320, 480});
  int panels = 0;
  for (const auto& child : room->getChildren())
    panels += dynamic_cast<FurnitureLayer*>(child.get()) != nullptr;
  EXPECT_EQ(panels, 1);
}

TEST_F(FurnitureTest, ReleasingBeforeTheDelayOpensNothing) {
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  h.press({320, 480});
  h.advance(0.1);
  h.release({320, 480});
  h.advance(0.5);
  EXPECT_FALSE(room->isEditMode());
  EXPECT_EQ(room->getFurniturePanel(), nullptr);
}

// Six owned chests: two pages of five and one; the sixth is chosen only from its own page.
TEST_F(FurnitureTest, TheListHoldsTheOwnedPiecesFiveToAPageAndATapChoosesOne) {
  GameData* data = GameData::getInstance();
  for (int id = 22; id <= 26; ++id) data->addFurniture(3, id);
  RoomLayer* room = openEditingAt({320, 480});
  FurnitureLayer* panel = room->getFurniturePanel();
  ASSERT_NE(panel, nullptr);
  LoopScrollLayer* list = panel->getList();
  ASSERT_EQ(list->getObjectsCount(), 2);
  EXPECT_EQ(list->getObjects(0)->getChildrenCount(), 5u);
  EXPECT_EQ(list->getObjects(1)->getChildrenCount(), 1u);
  EXPECT_EQ(pictureOf(panel, 26), nullptr);  // on the other page
  EXPECT_NE(panel->getWindow()->getChildByTag(FurnitureLayer::kRightArrowTag), nullptr)
      << "two pages: arrows";

  tapPicture(panel, 23);
  EXPECT_EQ(data->getChestId(), 23);
  engine::Sprite* chest = piece("Sprite_Chest");
  EXPECT_TRUE(spriteShowsPicture(chest, "csb2/room_obj/l/23.png"));
  EXPECT_EQ(chest->getChildrenCount(), 1u);  // the old highlight gone, a fresh one
  EXPECT_TRUE(room->isEditMode());           // the panel stays open
  {
    GameData restarted;  // a kill now, with the panel still open, keeps the choice
    restarted.init();
    restarted.load_db();
    EXPECT_EQ(restarted.getChestId(), 23);
  }

  list->setCurrentObjects(1);
  tapPicture(panel, 26);
  EXPECT_EQ(data->getChestId(), 26);
}

// Each case starts from a first start: pieces bought in one case are not owned in the next.
TEST_F(FurnitureTest, TheNextCaseOwnsOnlyTheFirstStartPieces) {
  GameData* data = GameData::getInstance();
  for (int id = 22; id <= 26; ++id) data->addFurniture(3, id);
  velmora::testing::resetGameSingletons();
  const std::vector<std::int32_t>& chests = data->furniture[3];
  for (int id = 22; id <= 26; ++id) EXPECT_EQ(std::count(chests.begin(), chests.end(), id), 0) << id;
}

TEST_F(FurnitureTest, ATapBesideThePicturesChoosesNothing) {
  RoomLayer* room = openEditingAt({320, 480});
  FurnitureLayer* panel = room->getFurniturePanel();
  engine::Node* only = pictureOf(panel, 21);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(panel->getWindow()->getChildByTag(FurnitureLayer::kRightArrowTag), nullptr)
      << "one page: no arrows";
  const engine::Vec2 beside = h.centreOf(only) + engine::Vec2(240, 0);  // the third slot, empty
  h.touch(beside);
  EXPECT_EQ(GameData::getInstance()->getChestId(), 21);
}

// A drag above the panel moves the chest; its body goes with it, and after the close and a
// restart the chest is where it was put.
TEST_F(FurnitureTest, AMovedPieceCarriesItsBodyAndKeepsItsPlaceAfterARestart) {
  RoomLayer* room = openEditingAt({320, 480});
  h.drag({320, 480}, {200, 700}, 0.3);
  h.tick();
  GameData* data = GameData::getInstance();
  EXPECT_EQ(data->getChestPos(), engine::Vec2(200, 700));
  engine::Sprite* chest = piece("Sprite_Chest");
  EXPECT_EQ(chest->getPosition(), engine::Vec2(200, 700));
  engine::PhysicsBody* body = world()->bodyOf(chest);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->getPosition().x, 200, 0.5);
  EXPECT_NEAR(body->getPosition().y, 700, 0.5);

  closePanel(room);
  EXPECT_FALSE(room->isEditMode());
  EXPECT_EQ(room->getFurniturePanel(), nullptr);
  EXPECT_TRUE(moveButtonTakesTouches());
  EXPECT_EQ(room->getChildByTag(RoomLayer::kEditBandTag), nullptr);
  h.tick();
  EXPECT_EQ(chest->getChildrenCount(), 0u);  // the highlight went with the mode

  GameData restarted;
  restarted.init();
  restarted.load_db();
  EXPECT_EQ(restarted.getChestPos(), engine::Vec2(200, 700));
}

// The new place is in the save file when the drag ends, while the panel is still open: a kill then
// keeps what the player saw. A move during the tutorial saves nothing, like the panel's choice.
TEST_F(FurnitureTest, AMovedPieceIsSavedWhenItsDragEnds) {
  struct Case {
    int tutoStep;
    engine::Vec2 saved;
  };
  for (const Case& c : {Case{15, {200, 700}}, Case{13, {320, 480}}}) {
    SCOPED_TRACE(c.tutoStep);
    GameData* data = GameData::getInstance();
    data->setChestPos({320, 480});
    data->save_db();
    data->setTutoStep(c.tutoStep);
    RoomLayer* room = openEditingAt({320, 480});
    ASSERT_TRUE(room->isEditMode());
    h.drag({320, 480}, {200, 700}, 0.3);
    EXPECT_EQ(data->getChestPos(), engine::Vec2(200, 700));
    ASSERT_NE(room->getFurniturePanel(), nullptr) << "the panel is still open";
    GameData restarted;
    restarted.init();
    restarted.load_db();
    EXPECT_EQ(restarted.getChestPos(), c.saved);
    closePanel(room);
  }
}

// While a piece is edited a drag that starts on a visitor standing over it moves the piece, and
// the visitor is not carried to the finger.
TEST_F(FurnitureTest, InEditingADragOnAVisitorMovesThePiece) {
  RoomLayer* room = openEditingAt({320, 480});
  ASSERT_TRUE(room->isEditMode());
  ASSERT_EQ(room->getEditType(), 3);
  visitor(0)->setPosition({320, 480});  // over the chest as the finger comes down
  ASSERT_TRUE(visitor(0)->getBoundingBox().containsPoint({320, 480}));

  h.drag({320, 480}, {200, 700}, 0.3);
  h.tick();
  EXPECT_FALSE(room->isDragging());
  EXPECT_EQ(GameData::getInstance()->getChestPos(), engine::Vec2(200, 700));
  EXPECT_EQ(piece("Sprite_Chest")->getPosition(), engine::Vec2(200, 700));
  EXPECT_GT(visitor(0)->getPosition().distance({200, 700}), 50) << "the visitor stayed behind";
}

// The wall (like the floor) stays where it is: a drag while it is edited moves nothing.
// Editing without its panel could never be closed: the long press then leaves the house as it was.
TEST_F(FurnitureTest, APanelThatCannotBeMadeOpensNoEditing) {
  RoomLayer* room = enterHouse();
  room->setFurniturePanelMaker([]() -> FurnitureLayer* { return nullptr; });
  h.advance(0.5);
  h.press({320, 480});
  h.advance(room->getLongPressDelay() + 0.05);
  h.release({320, 480});
  EXPECT_FALSE(room->isEditMode());
  EXPECT_TRUE(moveButtonTakesTouches());
  EXPECT_EQ(room->getChildByTag(RoomLayer::kEditBandTag), nullptr);
  EXPECT_EQ(piece("Sprite_Chest")->getChildrenCount(), 0u) << "no highlight";
}

TEST_F(FurnitureTest, EditingTheWallMovesNothing) {
  RoomLayer* room = enterHouse();
  engine::Sprite* wall = piece("Sprite_Wall");
  ASSERT_NE(wall, nullptr);
  const engine::Vec2 at(470, 840);  // on the wall, clear of the other pieces and the visitors
  const engine::Vec2 before = wall->getPosition();
  h.advance(0.5);
  h.press(at);
  h.advance(room->getLongPressDelay() + 0.05);
  ASSERT_TRUE(room->isEditMode());
  EXPECT_EQ(room->getEditType(), 2);
  EXPECT_EQ(room->getFurniturePanel()->getFurnitureType(), 2);
  h.move(at + engine::Vec2(-100, -100));
  h.release(at + engine::Vec2(-100, -100));
  h.tick();
  EXPECT_EQ(wall->getPosition(), before);
  EXPECT_EQ(GameData::getInstance()->getChestPos(), engine::Vec2(320, 480));
}

// During the tutorial a choice changes the game state but the save file keeps the old piece.
TEST_F(FurnitureTest, DuringTheTutorialChoosingAndClosingSaveNothing) {
  GameData* data = GameData::getInstance();
  data->addFurniture(3, 22);
  data->setTutoStep(13);
  RoomLayer* room = openEditingAt({320, 480});
  tapPicture(room->getFurniturePanel(), 22);
  EXPECT_EQ(data->getChestId(), 22);
  closePanel(room);
  GameData restarted;
  restarted.init();
  restarted.load_db();
  EXPECT_EQ(restarted.getChestId(), 21);
}

// A place chosen on one screen shows whole on every other: a piece stored high on the wall (the
// clock at y 700 on 2:3, 780 at its top) is lowered below the header on a shorter screen, one
// stored at the floor is raised above the bottom edge, and the stored places are kept.
class FurnitureShapes : public HouseTest, public ::testing::WithParamInterface<engine::Size> {
 protected:
  FurnitureShapes() : HouseTest(GetParam()) {}
};

TEST_P(FurnitureShapes, EveryPieceShowsWholeBelowTheHeader) {
  GameData* data = GameData::getInstance();
  const engine::Vec2 clock{400, 700}, chest{120, 40}, table{320, 250};
  data->setAttachmentPos(clock);
  data->setChestPos(chest);
  data->setTablePos(table);
  enterHouse();
  h.advance(0.5);
  const float H = visible().height;
  for (const char* name : {"Sprite_Attachment", "Sprite_Chest", "Sprite_Table"}) {
    SCOPED_TRACE(name);
    const engine::Rect box = h.find(std::string("RoomLayer/") + name)->getWorldBoundingBox();
    EXPECT_LE(box.maxY(), H - 110 + 0.01f);
    EXPECT_GE(box.minY(), -0.01f);
  }
  EXPECT_EQ(h.find("RoomLayer/Sprite_Table")->getPosition(), table) << "a place that fits is kept";
  if (H >= 960) {
    EXPECT_EQ(h.find("RoomLayer/Sprite_Attachment")->getPosition(), clock);
  }
  EXPECT_EQ(data->getAttachmentPos(), clock);
  EXPECT_EQ(data->getChestPos(), chest);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FurnitureShapes, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
