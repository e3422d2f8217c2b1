// The house: who visits, their bodies under gravity on and off, the tilt and its wake-up, drags,
// walks and their pictures, the end of a visit far off screen, the buttons, the way back to the
// field and tutorial step 12.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "app/GameScene.h"
#include "app/TitleScene.h"
#include "engine/button.h"
#include "engine/label.h"
#include "engine/preferences.h"
#include "engine/texture.h"
#include "engine/touch.h"
#include "field/FieldScreens.h"
#include "field/NaviLayer.h"
#include "house/house_fixture.h"
#include "support/pointer_checks.h"
#include "ui/settings/SettingLayer.h"
#include "units/TumbitUnit.h"

namespace {

// --- who visits -------------------------------------------------------------------------------

TEST_F(HouseTest, TheVisitorsAreDrawnFromTheBookWithReplacement) {
  // The counts differ on purpose: the draw goes over kinds, not over copies, so kind 5 with its
  // three copies gets one of three equal slots, as kinds 1 and 7 do. 0.34 (× 3 = 1.02) and 0.66 (×
  // 3 = 1.98) sit just inside the two ends of the middle slot.
  GameData::getInstance()->book = {{1, 1}, {5, 3}, {7, 1}, {99, 4}};
  GameData::getInstance()->setGravityFlg(false);
  // index = int(u × 3) over the candidates 1, 5, 7 (99 never visits); the draws repeat for every visitor.
  const struct {
    double u;
    int kind;
  } draws[] = {{0.0, 1}, {0.5, 5}, {0.99, 7}, {0.34, 5}, {0.66, 5}};
  // The five draws are repeated up to kVisitors because enterHouse fills the visitors after the
  // given ones with 0.0, which would make them all kind 1.
  std::vector<double> us;
  for (int i = 0; i < kVisitors; ++i) us.push_back(draws[i % 5].u);
  RoomLayer* room = enterHouse(us);
  ASSERT_EQ(int(room->getVisitors().size()), kVisitors);
  // Tags are handed out from 0 in the order of the draws, so a tag is also the index of the draw
  // that chose the visitor.
  for (int tag = 0; tag < kVisitors; ++tag) {
    EXPECT_EQ(record(tag)->unitKind, draws[tag % 5].kind) << tag;
    EXPECT_EQ(visitor(tag)->getTag(), tag);
    EXPECT_FLOAT_EQ(visitor(tag)->getScale(), 0.5f);
    EXPECT_EQ(record(tag)->walkState, 0);
    EXPECT_EQ(record(tag)->walkFrame, 0);
  }
  // Visitor 2's default start: x = 100 + 120 × 2 = 340, y = 400 + 100 × (4 % 5) = 800. The fixture
  // queues it as fractions of the visible size, hence the small tolerance, and with gravity off
  // the first frame does not move it.
  EXPECT_NEAR(visitor(2)->getPositionX(), 340, 0.01);
  EXPECT_NEAR(visitor(2)->getPositionY(), 800, 0.01);
}

TEST_F(HouseTest, ABookOfKindThreeAndWitheredBringsOnlyKindThree) {
  GameData::getInstance()->book = {{3, 1}, {99, 2}};
  // With one candidate left every draw below 1 gives index int(u × 1) = 0, so draws this far apart
  // must all bring the same kind.
  RoomLayer* room = enterHouse({0.1, 0.3, 0.5, 0.7, 0.9});
  ASSERT_EQ(int(room->getVisitors().size()), kVisitors);
  for (const auto& [tag, data] : room->getVisitors()) EXPECT_EQ(data->unitKind, 3);
}

// A book with nothing but withered units has no candidate: nobody visits (the draw would index an
// empty list).
TEST_F(HouseTest, ABookWithoutCandidatesBringsNobody) {
  // The first book is empty, the second has an entry but no candidate. The second pass enters
  // while the first house is still running, so enterHouse replaces that scene.
  for (const auto& book : {std::map<std::int32_t, std::int32_t>{}, std::map<std::int32_t, std::int32_t>{{99, 3}}}) {
    GameData::getInstance()->book = book;
    RoomLayer* room = enterHouse();
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->getVisitors().empty());
    // Two seconds take the house past its first walk decision, so that step runs with an empty
    // list of visitors too.
    h.advance(2);
    EXPECT_EQ(world()->getBodyCount(), 4u + 3u);  // edges and furniture only
  }
}

// --- the screen -----------------------------------------------------------------------------

TEST_F(HouseTest, EnteringPlaysTheHouseMusicOpensTheWipeAndBuildsEdgesFurnitureAndButtons) {
  RoomLayer* room = enterHouse();
  EXPECT_EQ(playCount("sounds/bgm/house.mp3"), 1);
  // The wipe's pointer is checked twice: set right after entering, and null once the opening has
  // run, so the layer must not hold on to a sprite that is gone.
  ASSERT_NE(room->getWipeSprite(), nullptr);
  h.advance(0.4);
  EXPECT_EQ(room->getWipeSprite(), nullptr);
  EXPECT_EQ(world()->getGravity(), engine::Vec2(0, -50));
  EXPECT_FLOAT_EQ(world()->getSpeed(), 6);
  EXPECT_EQ(world()->getBodyCount(), std::size_t(kVisitors) + 4u + 3u) << "visitors, edges, furniture";
  EXPECT_FALSE(h.find("Button_Ranking")->isVisible());
  auto* move = room->getChildByTag(RoomLayer::kMoveButtonTag);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->getPosition(), engine::Vec2(640 - 60, 80));
  auto* gravity = dynamic_cast<engine::Button*>(room->getChildByTag(RoomLayer::kGravityButtonTag));
  ASSERT_NE(gravity, nullptr);
  // The button hangs from its top left corner (anchor 0, 1) right under the 110 points of the
  // header: at y 850 on this screen, and at another height on a taller one.
  EXPECT_EQ(gravity->getPosition(), engine::Vec2(10, visible().height - 110));
  EXPECT_EQ(gravity->getAnchorPoint(), engine::Vec2(0, 1));
  EXPECT_NE(room->getChildByName(RoomLayer::kCameraButtonName), nullptr);
  // SetUp stores the chest at y 3000. Its top may reach 960 − 110 = 850, and its position lies
  // another 110 below that, at 740. Only the height is limited: x stays at −1000, which keeps the
  // piece out of the visitors' way.
  EXPECT_EQ(h.find("Sprite_Chest")->getPosition(), engine::Vec2(-1000, 960 - 110 - 110))
      << "kept below the header";
  h.tick();
  EXPECT_EQ(dynamic_cast<engine::Label*>(h.find("Sprite_Coin_Win/Text_Coin"))->getString(), "1234");
}

TEST_F(HouseTest, AnInterstitialShowsOnlyAfterTheTutorial) {
  enterHouse();
  EXPECT_EQ(std::count(bridgeCalls.begin(), bridgeCalls.end(), "showIntersAdView"), 1);
  // Cleared so that the count below covers the second entry alone; the first has already recorded
  // its call.
  bridgeCalls.clear();
  GameData::getInstance()->setTutoStep(13);
  enterHouse();
  EXPECT_EQ(std::count(bridgeCalls.begin(), bridgeCalls.end(), "showIntersAdView"), 0);
}

TEST_F(HouseTest, TheFieldsHouseFactoryMakesAHouseWithItsWorld) {
  // This scene is not handed to the director, so the RefPtr is what keeps it alive for the checks.
  // The world must be there with its gravity and speed from creation, before the scene is entered.
  engine::RefPtr<engine::Scene> scene(FieldScreens::createHouseScene());
  ASSERT_NE(dynamic_cast<RoomScene*>(scene.get()), nullptr);
  engine::PhysicsWorld* physics = engine::PhysicsWorld::of(scene.get());
  ASSERT_NE(physics, nullptr);
  EXPECT_EQ(physics->getGravity(), engine::Vec2(0, -50));
  EXPECT_FLOAT_EQ(physics->getSpeed(), 6);
}

// --- gravity ----------------------------------------------------------------------------------

TEST_F(HouseTest, WithGravityOnAReleasedVisitorSettlesOnTheFloorEdge) {  // above the bottom buttons
  enterHouse();
  h.advance(0.5);
  // The place is read now and not taken from the start position, because with gravity on the
  // visitor has been falling for half a second and a press at the old place could miss it.
  const engine::Vec2 at = visitor(2)->getPosition();
  h.press(at);
  h.move(at + engine::Vec2(10, 40));
  h.release(at + engine::Vec2(10, 40));
  // Half a minute lets a whole pile come to rest, including visitors that land on others and roll
  // off; the check below demands that of all of them, not just of the one released.
  h.advance(30);
  expectVisitorsAtRest({0, -1});
}

// Tilted to either side, every visitor comes to rest towards that side: against its edge, 10
// points inside, or against a visitor there.
TEST_F(HouseTest, TiltedSidewaysTheVisitorsRestOnTheSideEdges) {
  enterHouse();
  const struct {
    float tiltX;
    engine::Vec2 down;
  } sides[] = {{-0.9f, {-1, 0}}, {0.9f, {1, 0}}};
  for (const auto& side : sides) {
    SCOPED_TRACE("tilt " + std::to_string(side.tiltX));
    // With y at 0 the tilt leaves no vertical pull: gravity becomes (−50, 0) or (50, 0), so
    // visitors move straight to the side. The second tilt starts from the pile the first one made,
    // which then has to cross the whole screen.
    engine::Director::instance().getAccelerometer().dispatch({side.tiltX, 0, 0, 0});
    h.advance(30);
    expectVisitorsAtRest(side.down);
  }
}

TEST_F(HouseTest, WithGravityOffADraggedVisitorStaysWhereItIsReleased) {
  GameData::getInstance()->setGravityFlg(false);
  enterHouse();
  h.advance(0.5);
  // Visitor 3 starts at y = 400 + 100 × (6 % 5) = 500.
  EXPECT_NEAR(visitor(3)->getPositionY(), 500, 0.01);  // nothing falls
  h.drag(visitor(3)->getPosition(), {300, 300}, 0.3);
  EXPECT_EQ(house()->isDragging(), false);
  h.advance(3);
  // The body and the picture are checked separately: a drag that moved the picture alone would
  // leave the body at the old place, and the two would disagree from then on.
  EXPECT_NEAR(bodyPosition(3).x, 300, 0.01);
  EXPECT_NEAR(bodyPosition(3).y, 300, 0.01);
  EXPECT_NEAR(visitor(3)->getPositionY(), 300, 0.01);
}

TEST_F(HouseTest, SwitchingGravityOffStopsAFallingVisitorAndOnLetsItFallAgain) {
  RoomLayer* room = enterHouse();
  h.advance(0.6);
  // One frame is compared first to prove the visitor is still falling; had it landed already, the
  // check that it stops would pass without the switch doing anything. Visitor 2 has the highest of
  // the first five default starts, so it has the longest fall.
  const float before = visitor(2)->getPositionY();
  h.tick();
  ASSERT_LT(visitor(2)->getPositionY(), before);
  h.touch(h.centreOf(room->getChildByTag(RoomLayer::kGravityButtonTag)));
  EXPECT_FALSE(GameData::getInstance()->getGravityFlg());
  EXPECT_EQ(playCount("sounds/se/02.mp3"), 1);
  // Read after the tap, since the visitor may still fall in the frames the tap itself takes.
  const float stopped = visitor(2)->getPositionY();
  h.advance(2);
  EXPECT_FLOAT_EQ(visitor(2)->getPositionY(), stopped);
  // The speed has to be cleared as well as the gravity: without gravity a body that kept its speed
  // would go on drifting.
  EXPECT_EQ(world()->bodyOf(visitor(2))->getVelocity(), engine::Vec2(0, 0));
  h.touch(h.centreOf(room->getChildByTag(RoomLayer::kGravityButtonTag)));
  EXPECT_TRUE(GameData::getInstance()->getGravityFlg());
  h.advance(1);
  EXPECT_LT(visitor(2)->getPositionY(), stopped - 5);
}

TEST_F(HouseTest, TheGravityButtonWorksOnlyAfterTheTutorial) {
  GameData::getInstance()->setTutoStep(13);
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  h.touch(h.centreOf(room->getChildByTag(RoomLayer::kGravityButtonTag)));
  // SetUp turned gravity on, so a tap that was obeyed would show here as false.
  EXPECT_TRUE(GameData::getInstance()->getGravityFlg());
}

// --- the tilt ---------------------------------------------------------------------------------

struct TiltCase {
  double x, y;
  engine::Vec2 gravity;
};

TEST_F(HouseTest, TheTiltTurnsGravityPastHalfAG) {
  enterHouse();
  // Each axis is judged by itself and gives −50, 0 or 50, whatever the strength: 0.6 and 0.9 both
  // give 50. The limit itself does not count, so 0.5 gives 0 while −0.51 gives −50. A device lying
  // flat (0, 0) leaves no gravity at all, even with the gravity switch on.
  const TiltCase cases[] = {
      {0.6, 0, {50, 0}},   {0.5, 0, {0, 0}},    {-0.6, 0, {-50, 0}}, {-0.5, 0, {0, 0}},
      {0, 0.6, {0, 50}},   {0, -0.51, {0, -50}}, {0.9, -0.9, {50, -50}}, {0, 0, {0, 0}},
  };
  auto& accelerometer = engine::Director::instance().getAccelerometer();
  // SetUp switched the accelerometer off, so it is the house that turned it on.
  EXPECT_TRUE(accelerometer.isEnabled());
  for (const TiltCase& c : cases) {
    accelerometer.dispatch({c.x, c.y, -0.8, 0});
    EXPECT_EQ(world()->getGravity(), c.gravity) << c.x << " " << c.y;
  }
}

TEST_F(HouseTest, ARestingVisitorMovesAfterATilt) {
  enterHouse();
  h.advance(30);
  engine::PhysicsBody* body = world()->bodyOf(visitor(0));
  // The body must be asleep for this case to mean anything: Box2D does not step sleeping bodies,
  // and a new gravity alone does not wake them, so the tilt has to wake the visitors itself.
  ASSERT_FALSE(body->isAwake());
  const float restX = bodyPosition(0).x;
  engine::Director::instance().getAccelerometer().dispatch({0.6, 0, -0.8, 0});
  h.advance(1);
  EXPECT_GT(bodyPosition(0).x, restX + 10);
}

// --- drags --------------------------------------------------------------------------------------

TEST_F(HouseTest, OfTwoOverlappingVisitorsTheHigherTagIsDragged) {
  GameData::getInstance()->setGravityFlg(false);
  // Visitors 0 and 2 overlap around (310, 505), the point halfway between their centres, so
  // neither is nearer to the press; the other three stand well clear of it.
  RoomLayer* room = enterHouse({}, {{300, 500}, {100, 200}, {320, 510}, {500, 800}, {560, 300}});
  h.advance(0.5);
  h.press({310, 505});
  EXPECT_TRUE(room->isDragging());
  EXPECT_EQ(room->getDraggedTag(), 2);
  h.move({400, 600});
  h.release({400, 600});
  // The press was (10, 5) away from the visitor's centre, yet the centre ends exactly at the
  // finger: a drag puts the visitor on the touch point and does not keep the offset of the grip.
  EXPECT_EQ(visitor(2)->getPosition(), engine::Vec2(400, 600));
  EXPECT_NE(visitor(0)->getPosition(), engine::Vec2(400, 600));
}

// --- walks ------------------------------------------------------------------------------------

// Walk decisions come one second after the update starts: per idle visitor in tag order a chance
// (int(u × 11) == 5), then the side (int(u × 3)), then the target.
TEST_F(HouseTest, WalkTargetsFollowTheScriptedNumbers) {
  GameData::getInstance()->setGravityFlg(false);
  // 0: x 160 (left half), r 0 -> left to int(0.5 × 161) = 80.
  // 1: x 300 (left half), r 1 -> right to int(300 + 0.25 × (540 − 300 + 1)) = 360.
  // 2: x 600 (right half, not below W − 100), r 0 -> right refused: nothing.
  // 3: x 460 (right half), r 2 -> left to int(0.5 × 461) = 230.
  // 4: no walk (int(0.2 × 11) = 2).
  RoomLayer* room = enterHouse({}, {{160, 300}, {300, 600}, {600, 800}, {460, 450}, {560, 700}});
  h.advance(0.4);
  // Twelve numbers in the order they are taken: visitor 0 uses 0.5, 0.0, 0.5; visitor 1 0.5, 0.5,
  // 0.25; visitor 2 0.5, 0.0; visitor 3 0.5, 0.7, 0.5; visitor 4 0.2. A chance of 0.5 gives
  // int(5.5) = 5, a walk. They are queued after entering so that they follow the numbers for draws
  // and starts.
  for (double u : {0.5, 0.0, 0.5, 0.5, 0.5, 0.25, 0.5, 0.0, 0.5, 0.7, 0.5, 0.2}) h.random().push(u);
  h.advance(1.1);
  // An empty queue shows that the refused visitor 2 took no target number. Had it taken one,
  // visitors 3 and 4 would have read the wrong numbers.
  EXPECT_EQ(h.random().remaining(), 0u);
  // The states seen here: 0 is idle, 1 walks left, 2 walks right. The picture is mirrored for a
  // walk to the right and turned back when the walk ends.
  EXPECT_EQ(record(0)->walkState, 1);
  EXPECT_EQ(record(1)->walkState, 2);
  EXPECT_EQ(record(2)->walkState, 0);
  EXPECT_EQ(record(3)->walkState, 1);
  EXPECT_EQ(record(4)->walkState, 0);
  EXPECT_TRUE(visitor(1)->isFlippedX());
  EXPECT_FALSE(visitor(0)->isFlippedX());
  h.advance(10.2);
  EXPECT_NEAR(visitor(0)->getPositionX(), 80, 0.01);
  EXPECT_NEAR(visitor(1)->getPositionX(), 360, 0.01);
  EXPECT_NEAR(visitor(3)->getPositionX(), 230, 0.01);
  EXPECT_NEAR(visitor(1)->getPositionY(), 600, 0.01);  // a straight line at constant height
  EXPECT_EQ(record(1)->walkState, 0);
  EXPECT_FALSE(visitor(1)->isFlippedX());
  (void)room;
}

TEST_F(HouseTest, WalkingPicturesCycleOneToFourEveryHalfSecond) {
  GameData::getInstance()->setGravityFlg(false);
  enterHouse({}, {{100, 400}, {220, 600}, {340, 800}, {460, 500}, {560, 700}});
  h.advance(0.4);
  // The target is int(0.5 × 101) = 50, a walk of 50 points from x 100.
  h.random().push({0.5, 0.0, 0.5});  // visitor 0 walks left
  // Frames are run one at a time so that the case stops on the first frame of the walk, while
  // picture 00 is still showing; the limit ends the loop if no walk starts.
  for (int i = 0; i < 60 && record(0)->walkState == 0; ++i) h.tick();
  ASSERT_EQ(record(0)->walkState, 1);
  const int kind = record(0)->unitKind;
  auto picture = [kind](int frame) {
    char path[64];
    std::snprintf(path, sizeof path, "csb2/obj/l/%02d_%02d.png", kind, frame);
    // Textures are compared by pointer below, so the expected picture is taken from the shared
    // cache. Kind and picture number are written with two digits: kind 3, picture 1 is 03_01.png.
    return engine::TextureCache::instance().addImage(path);
  };
  EXPECT_EQ(visitor(0)->getTexture(), picture(0));  // a first walk starts on picture 00
  std::vector<int> frames;
  int last = record(0)->walkFrame;
  for (int i = 0; i < 30 * 3; ++i) {
    h.tick();
    if (record(0)->walkFrame != last) {
      frames.push_back(last = record(0)->walkFrame);
      EXPECT_EQ(visitor(0)->getTexture(), picture(last));
    }
  }
  ASSERT_GE(frames.size(), 5u);
  // After 4 the cycle goes back to 1, not to 0: picture 00 belongs to the start of the walk and is
  // not part of the cycle.
  EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + 5), (std::vector<int>{1, 2, 3, 4, 1}));
}

// --- far away -----------------------------------------------------------------------------------

TEST_F(HouseTest, AVisitorMoreThan500PointsOutsideLeavesForGood) {
  GameData::getInstance()->setGravityFlg(false);
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  // One point past the limit of 500, once to the left and once above the top, so that both axes
  // are covered.
  visitor(1)->setPosition(-501, 300);
  visitor(3)->setPosition(300, visible().height + 501);
  h.advance(0.6);
  const std::size_t stay = std::size_t(kVisitors) - 2;
  EXPECT_EQ(room->getVisitors().size(), stay);
  EXPECT_EQ(record(1), nullptr);
  // The visitors who stay keep their tags: 2 is still found between the two gaps, so tags must not
  // be taken as a dense range after someone has left.
  EXPECT_NE(record(2), nullptr);
  EXPECT_EQ(record(3), nullptr);
  EXPECT_EQ(world()->getBodyCount(), stay + 4u + 3u) << "visitors, edges, furniture";
  h.advance(2);
  EXPECT_EQ(room->getVisitors().size(), stay);  // nobody replaces them
}

// --- the way back -------------------------------------------------------------------------------

TEST_F(HouseTest, TheMoveButtonWipesAndOpensANewField) {
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  h.touch(h.centreOf(room->getChildByTag(RoomLayer::kMoveButtonTag)));
  EXPECT_FALSE(room->getButtonsEnabled());
  EXPECT_EQ(playCount("sounds/se/04.mp3"), 1);
  h.advance(0.3);
  // The buttons are locked at the tap, but the house stays the running scene while the wipe
  // closes; the field takes over between 0.3 and 0.4 seconds.
  EXPECT_NE(house(), nullptr);
  h.advance(0.1);
  EXPECT_NE(dynamic_cast<GameScene*>(engine::Director::instance().getRunningScene()), nullptr);
}

// A field scene that cannot be made leaves the house usable, not under a closed wipe.
TEST_F(HouseTest, AFieldThatCannotBeMadeLeavesTheHouseUsable) {
  RoomLayer* room = enterHouse();
  room->setFieldSceneMaker([]() -> engine::Scene* { return nullptr; });
  h.advance(0.5);
  h.touch(h.centreOf(room->getChildByTag(RoomLayer::kMoveButtonTag)));
  h.advance(0.5);
  // The same layer must still be running, not a new house, with its lock released and the closing
  // wipe removed.
  EXPECT_EQ(house(), room);
  EXPECT_TRUE(room->getButtonsEnabled());
  EXPECT_EQ(room->getChildByName("Sprite_Closing_Wipe"), nullptr);
}

struct MoveStepCase {
  int step;
  bool leaves;
};

TEST_F(HouseTest, TheMoveButtonWorksAtStepThirteenAndAfterTheTutorialOnly) {
  for (const MoveStepCase c : {MoveStepCase{12, false}, MoveStepCase{13, true}, MoveStepCase{14, false},
                               MoveStepCase{15, true}}) {
    GameData::getInstance()->setTutoStep(c.step);
    RoomLayer* room = enterHouse();
    h.advance(0.5);
    // The guides are collected first and removed afterwards, because removing a child while
    // walking over getChildren() would change the list being walked. They have to go so that the
    // tap reaches the button and the step alone decides.
    std::vector<engine::Node*> guides;
    for (const auto& child : room->getChildren())
      if (dynamic_cast<NaviLayer*>(child.get())) guides.push_back(child.get());
    for (engine::Node* guide : guides) guide->removeFromParent();
    h.touch(h.centreOf(room->getChildByTag(RoomLayer::kMoveButtonTag)));
    h.advance(0.5);
    // house() gives null when the running scene holds no RoomLayer, which here means the field has
    // opened.
    EXPECT_EQ(house() == nullptr, c.leaves) << c.step;
  }
}

// --- tutorial step 12 -------------------------------------------------------------------------

TEST_F(HouseTest, AtStepTwelveTheGuidesCloseSetsThirteenAndPointsAtTheMoveButton) {
  GameData::getInstance()->setTutoStep(12);
  RoomLayer* room = enterHouse();
  NaviLayer* guide = nullptr;
  for (const auto& child : room->getChildren())
    if (auto* g = dynamic_cast<NaviLayer*>(child.get())) guide = g;
  ASSERT_NE(guide, nullptr);
  h.advance(0.5);
  // Tapping goes on until the step changes, so the case does not depend on how many taps the guide
  // takes; the limit of 20 keeps a guide that never closes from hanging the run.
  for (int i = 0; i < 20 && GameData::getInstance()->getTutoStep() == 12; ++i) h.touch(engine::Vec2(320, 480));
  EXPECT_EQ(GameData::getInstance()->getTutoStep(), 13);
  auto* pointer = dynamic_cast<engine::Sprite*>(room->getChildByName("Sprite_Pointer"));
  ASSERT_NE(pointer, nullptr);
  EXPECT_FLOAT_EQ(pointer->getGlobalZOrder(), 999);
  // 320 + 260 = 580, the x of the move button (640 − 60).
  EXPECT_NEAR(fingertipOf(pointer).x, 320 + 260, velmora::testing::kFingertipTolerance);
}

// --- saves ------------------------------------------------------------------------------------

// What the save file holds: the light level and the number of units.
struct Saved {
  int shineLevel;
  std::size_t units;
  bool operator==(const Saved&) const = default;
};

// Reads the file through a separate GameData, so the running game's state is neither used nor
// changed. The values are copied out before the units are cleared and the object is released.
Saved saved() {
  GameData* file = new GameData();
  file->init();
  file->load_db();
  const Saved held{file->getShineLevel(), file->units.size()};
  file->units.clear();
  file->release();
  return held;
}

std::ostream& operator<<(std::ostream& out, const Saved& s) {
  return out << "level " << s.shineLevel << ", " << s.units << " units";
}

TEST_F(HouseTest, TheHouseSavesFacilityLevelsAndUnitsEveryThirtySecondsAfterTheTutorialOnly) {
  for (const int step : {13, 15}) {
    GameData* data = GameData::getInstance();
    data->setTutoStep(step);
    // A known state goes into the file first: level 1 and no units. The changes after entering are
    // made in memory alone, so the file can show them only if the house saves.
    data->setShineLevel(1);
    data->units.clear();
    data->save_sub_db();
    data->save_unit_db();
    RoomLayer* room = enterHouse();
    data->setShineLevel(4);
    TumbitUnit* unit = TumbitUnit::create();
    unit->setSeedType(1);
    unit->choiceGrowType(0);
    unit->setMadIndex(7);
    data->units.emplace_back(unit);
    // The two checks stand on either side of the thirty seconds, at 29.5 and 30.5: the first
    // proves nothing is saved early, the second that the save came.
    h.advance(29.5);
    EXPECT_EQ(saved(), (Saved{1, 0})) << step;
    h.advance(1);
    EXPECT_EQ(saved(), (step > 14 ? Saved{4, 1} : Saved{1, 0})) << step;
    // A timer that was not started again would read about 30.5 here.
    EXPECT_LT(room->getSaveTimer(), 1.0f);
    data->units.clear();
  }
}

}  // namespace

namespace {

// --- the long press on furniture ----------------------------------------------------------------

TEST_F(HouseTest, DraggingAVisitorInFrontOfAPieceCancelsTheLongPress) {
  GameData::getInstance()->setGravityFlg(false);
  GameData::getInstance()->setChestPos({340, 635});  // just below visitor 2 at (340, 800)
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  // The point is 65 below the visitor's centre and 100 above the chest's, whose top lies 110 above
  // its position.
  h.press({340, 735});  // on both pictures
  EXPECT_TRUE(room->isDragging());
  EXPECT_EQ(room->getDraggedTag(), 2);
  EXPECT_TRUE(room->isLongPressArmed());  // armed as well: both steps run
  h.move({300, 700});
  EXPECT_FALSE(room->isLongPressArmed());
  // The finger stays down past the full delay, so what keeps editing closed is the cancelled
  // press, not an early release.
  h.advance(room->getLongPressDelay() + 0.05);  // still holding the visitor past the delay
  EXPECT_FALSE(room->isEditMode());
  EXPECT_EQ(room->getFurniturePanel(), nullptr);
  h.release({300, 700});
  EXPECT_FALSE(room->isDragging());
}

// --- the tallest screen -----------------------------------------------------------------------

class TallHouseTest : public HouseTest {
 protected:
  TallHouseTest() : HouseTest({1080, 2340}) {}
};

TEST_F(TallHouseTest, TheEdgesAndButtonsFollowTheVisibleHeight) {
  // The design width stays 640, so the height is 640 × 2340 / 1080 = 1386.7, rounded to 1387.
  ASSERT_FLOAT_EQ(visible().height, 1387);
  RoomLayer* room = enterHouse({}, {{100, 1300}, {220, 1200}, {340, 1100}, {460, 1000}, {560, 900}});
  EXPECT_EQ(room->getChildByTag(RoomLayer::kGravityButtonTag)->getPosition(), engine::Vec2(10, 1387 - 110));
  h.advance(30);
  expectVisitorsAtRest({0, -1});
  engine::Director::instance().getAccelerometer().dispatch({0, 0.9, 0, 0});  // upside down
  h.advance(30);
  expectVisitorsAtRest({0, 1});
}

}  // namespace

namespace {

// --- the header -------------------------------------------------------------------------------

TEST_F(HouseTest, TheHeaderMenuOpensAndClosesAfterTheTutorialOnly) {
  GameData::getInstance()->setTutoStep(13);
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  h.touch("Button_Menu");
  EXPECT_FALSE(room->isMenuOpen());
  // The step is changed in the running house, so it must be looked up at each tap and not kept
  // from the entry.
  GameData::getInstance()->setTutoStep(15);
  h.touch("Button_Menu");
  EXPECT_TRUE(room->isMenuOpen());
  EXPECT_TRUE(h.find("Sprite_Menu_Win")->isVisible());
  EXPECT_EQ(playCount("sounds/se/01.mp3"), 1);
  h.touch("Button_Menu");
  EXPECT_FALSE(h.find("Sprite_Menu_Win")->isVisible());
  EXPECT_EQ(playCount("sounds/se/02.mp3"), 1);
}

TEST_F(HouseTest, TheNotificationSwitchIsStoredAndOffCancelsTheAllGrownNotice) {
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  h.touch("Button_Menu");
  h.touch("Sprite_Menu_Win/Button_Push");
  EXPECT_FALSE(room->getLocalPush());
  // The fallback is the opposite of the expected value, here and in the check for true below, so a
  // setting that was not stored fails the case.
  EXPECT_FALSE(engine::Preferences::instance().getBoolForKey("local_push", true));
  EXPECT_EQ(std::count(bridgeCalls.begin(), bridgeCalls.end(), "cancelLocalNotification"), 1);
  auto* push = dynamic_cast<engine::Button*>(h.find("Sprite_Menu_Win/Button_Push"));
  EXPECT_EQ(push->getNormalPicture(),
            engine::SpriteFrameCache::instance().getSpriteFrameByName("csb2/menu/push_off_btn.png"));
  h.touch("Sprite_Menu_Win/Button_Push");
  EXPECT_TRUE(engine::Preferences::instance().getBoolForKey("local_push", false));
}

TEST_F(HouseTest, HelpGoesBackToANewTitleThroughWhite) {
  enterHouse();
  h.advance(0.5);
  h.touch("Button_Menu");
  h.touch("Sprite_Menu_Win/Button_Help");
  h.tick();
  EXPECT_TRUE(engine::Director::instance().isInTransition());
  EXPECT_NE(dynamic_cast<TitleScene*>(engine::Director::instance().getRunningScene()), nullptr);
}

// Unlike the field and the machine, the house gives the settings panel no delegate and takes no
// button lock for settings or help.
TEST_F(HouseTest, TheSettingsPanelReportsToNobodyAndLocksNothing) {
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  h.touch("Button_Menu");
  h.touch("Sprite_Menu_Win/Button_Setting");
  auto* panel = room->findChild<SettingLayer>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getDelegate(), nullptr);
  EXPECT_EQ(panel->getPosition(), engine::Director::instance().getVisibleOrigin());
  EXPECT_TRUE(room->getButtonsEnabled());
}

TEST_F(HouseTest, HelpGoesToTheTitleEvenWhileTheMoveButtonHoldsTheButtons) {
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  // The menu is opened before the move button is tapped, since Help lies inside it and has to be
  // showing when the lock is taken.
  h.touch("Button_Menu");
  h.touch(RoomLayer::kMoveButtonName);
  ASSERT_FALSE(room->getButtonsEnabled());
  h.touch("Sprite_Menu_Win/Button_Help");
  h.tick();
  // Help takes effect within a frame, while the move button's wipe still needs about 0.4 seconds,
  // so the title comes before the field could.
  EXPECT_NE(dynamic_cast<TitleScene*>(engine::Director::instance().getRunningScene()), nullptr);
}

// On every screen shape the pointer of step 12's closed guide has its tip on the move button.
class HouseTutorialShapes : public HouseTest, public ::testing::WithParamInterface<engine::Size> {
 protected:
  HouseTutorialShapes() : HouseTest(GetParam()) {}
};

TEST_P(HouseTutorialShapes, ThePointerStandsOnTheMoveButton) {
  GameData::getInstance()->setTutoStep(12);
  RoomLayer* room = enterHouse();
  h.advance(0.5);
  for (int i = 0; i < 20 && GameData::getInstance()->getTutoStep() == 12; ++i)
    h.touch(engine::Vec2(320, 480));
  auto* pointer = dynamic_cast<engine::Sprite*>(room->getChildByName("Sprite_Pointer"));
  ASSERT_NE(pointer, nullptr);
  // The target is measured from the button's own box instead of a fixed point, so the case holds
  // for each shape and also if the button is moved.
  velmora::testing::expectFingertipAt(
      pointer, velmora::testing::centreOfBox(room->getChildByTag(RoomLayer::kMoveButtonTag)));
  velmora::testing::expectHandOnScreen(pointer);
}

INSTANTIATE_TEST_SUITE_P(Shapes, HouseTutorialShapes, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
