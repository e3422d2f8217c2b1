// The field's rows of the tutorial table: where each closed guide puts the pointer and how it
// bobs, the guide's back button, the end of the tutorial with the registration, and what a restart
// in the middle of the tutorial finds in the save file.
#include <gtest/gtest.h>

#include "codecs/DataConverter.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/http.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "field/GuideTalk.h"
#include "field/NaviLayer.h"
#include "field_fixture.h"
#include "net/ServerProtocol.h"

namespace {

class FieldTutorial : public FieldTest {
 protected:
  void TearDown() override {
    engine::setHttpBackend(nullptr);  // drops any answer still owed
    FieldTest::TearDown();
  }

  NaviLayer* guide() const { return field() ? field()->findChild<NaviLayer>() : nullptr; }

  engine::Node* slot(int index) const {
    return field()->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_" + std::to_string(index + 1));
  }

  // Touches through every page of the guide on screen until it has gone.
  void closeGuide() {
    engine::RefPtr<NaviLayer> shown(guide());
    ASSERT_NE(shown.get(), nullptr);
    for (int i = 0; shown->getParent() && i < 20; ++i) h.touch(engine::Vec2(320, 600));
    ASSERT_EQ(shown->getParent(), nullptr);
  }
};

struct PointerRow {
  int step;
  MainLayer::TutorialTarget target;
};

// Each row that places the pointer: at its point, shown, one bob of 10 points up over 1 s and back.
// A bob left over from an earlier row is stopped, so after 1 s the pointer is 10 points up, not 20.
TEST_F(FieldTutorial, EachRowPlacesThePointerWithOneBob) {
  using Target = MainLayer::TutorialTarget;
  const PointerRow rows[] = {{1, Target::FirstUnit},
                             {6, Target::SeedButton},
                             {8, Target::SeedPanelClose},
                             {9, Target::PowerupButton},
                             {12, Target::HouseButton}};
  GameData* data = GameData::getInstance();
  data->setTutoStep(15);
  MainLayer* layer = enterField();
  engine::Sprite* pointer = layer->getPointerSprite();
  ASSERT_NE(pointer, nullptr);
  for (const PointerRow& row : rows) {
    SCOPED_TRACE(row.step);
    // The bob of the row before, still running.
    pointer->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::MoveBy::create(1.0f, {0, 10}), engine::MoveBy::create(1.0f, {0, -10}))));
    data->setTutoStep(row.step);
    layer->naviLayerClose();
    const engine::Vec2 point = layer->tutorialPoint(row.target);
    data->units.clear();  // the first unit of step 1
    EXPECT_TRUE(pointer->isVisible());
    EXPECT_EQ(pointer->getPosition(), point);
    EXPECT_EQ(pointer->getNumberOfRunningActions(), 1u);
    h.advance(1.0);
    EXPECT_NEAR(pointer->getPositionY(), point.y + 10, 1.0f);
    EXPECT_NEAR(pointer->getPositionX(), point.x, 0.01f);
  }
}

// Step 3: the pointer moves to the move button and bobs there, one bob, not two.
TEST_F(FieldTutorial, StepThreeMovesThePointerWithOneBob) {
  GameData* data = GameData::getInstance();
  MainLayer* layer = enterField();
  engine::Sprite* pointer = layer->getPointerSprite();
  data->setTutoStep(1);
  layer->naviLayerClose();
  data->units.clear();
  data->setTutoStep(3);
  layer->naviLayerClose();
  EXPECT_TRUE(pointer->isVisible());
  EXPECT_EQ(pointer->getPosition(), layer->tutorialPoint(MainLayer::TutorialTarget::MoveButton));
  EXPECT_EQ(pointer->getNumberOfRunningActions(), 1u);
}

// A guide closed by its (hidden) back button still moves the tutorial on: at step 1 the first unit
// appears and the field takes touches again, so tracing it harvests it.
TEST_F(FieldTutorial, AGuideClosedByItsBackButtonLeavesNoStepWaiting) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(0);
  MainLayer* layer = enterField();
  NaviLayer* shown = guide();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(data->getTutoStep(), 1);
  auto* back = shown->getRootNode()->find<engine::Button>("Sprite_Navi/Button_Back");
  ASSERT_NE(back, nullptr);
  back->setVisible(true);
  h.advance(2.0);  // the guide's entrance
  h.touch(h.centreOf(back));
  EXPECT_EQ(guide(), nullptr);
  ASSERT_EQ(data->units.size(), 1u) << "the first unit";
  EXPECT_TRUE(layer->getPointerSprite()->isVisible());
  h.touch(h.centreOf(slot(20)));
  EXPECT_TRUE(data->units.empty()) << "the field is not locked";
}

// Closing the texts-13 guide ends the tutorial and sends the registration; the save file learns
// of the end only from its answer.
TEST_F(FieldTutorial, ClosingTheLastGuideCompletesTheTutorialAndRegisters) {
  auto backend = std::make_shared<engine::TestHttpBackend>();
  engine::setHttpBackend(backend);
  velmora::net::setServerBaseUrl("http://127.0.0.1:9/");
  GameData* data = GameData::getInstance();
  data->setTutoStep(13);
  enterField();
  ASSERT_EQ(data->getTutoStep(), 14);
  closeGuide();
  EXPECT_EQ(data->getTutoStep(), 15);
  const auto requests = backend->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request.url, "http://127.0.0.1:9/entry/regist");
  EXPECT_EQ(requests[0].request.method, engine::HttpMethod::Post);
  EXPECT_EQ(ReopenedSave()->getTutoStep(), 0) << "nothing saved before the answer";

  engine::HttpResponse answer;
  answer.succeeded = true;
  answer.statusCode = 200;
  answer.body = DataConverter::lz4_compress(R"({"error_cd":100000})");
  ASSERT_TRUE(backend->respondNext(answer));
  h.tick(2);
  EXPECT_EQ(ReopenedSave()->getTutoStep(), 15);
}

// When the last guide of the tutorial closes, the guide says what to do next: plant the seeds
// held, or, with none, make some at the machine first. One page: one tap puts it away.
TEST_F(FieldTutorial, TheTutorialsEndSaysWhatToDoNext) {
  engine::setHttpBackend(std::make_shared<engine::TestHttpBackend>());
  velmora::net::setServerBaseUrl("http://127.0.0.1:9/");
  const struct {
    int seeds;
    const char* mentions;
  } cases[] = {{7, "種まきアイコン"}, {0, "研究所"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seeds);
    GameData* data = GameData::getInstance();
    data->seedNum.fill(0);
    data->addSeedNum(1, c.seeds);
    data->setTutoStep(13);
    enterField();
    closeGuide();
    ASSERT_EQ(data->getTutoStep(), 15);
    NaviLayer* next = guide();
    ASSERT_NE(next, nullptr);
    auto* text = next->getRootNode()->find<engine::Text>("Sprite_Navi/Sprite_Win/Text_Navi");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), nextStepText(c.seeds));
    EXPECT_NE(text->getString().find(c.mentions), std::string::npos) << text->getString();
    h.touch(engine::Vec2(320, 600));
    EXPECT_EQ(guide(), nullptr);
  }
}

// Nothing is saved during the tutorial: a game closed at step 9 (after the second harvest) starts
// again at step 0 with the first-start state.
TEST_F(FieldTutorial, ARestartAtStepNineFindsStepZeroThreeHundredCoinsAndAnEmptyField) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(8);
  data->book = {{1, 1}};
  for (int i = 20; i < 25; ++i) plant(i);
  enterField();
  for (int i = 20; i < 25; ++i) h.touch(h.centreOf(slot(i)));
  h.advance(3.0);  // coins land; the field's update would save now after the tutorial
  ASSERT_EQ(data->getTutoStep(), 9);
  ASSERT_GT(data->getCoin(), 300);
  ASSERT_TRUE(data->units.empty());
  ReopenedSave saved;
  EXPECT_EQ(saved->getTutoStep(), 0);
  EXPECT_EQ(saved->getCoin(), 300);
  EXPECT_TRUE(saved->units.empty());
  EXPECT_TRUE(saved->book.empty());
}

}  // namespace
