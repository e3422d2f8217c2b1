// The field's side of the upgrade panel: the factory the footer's button uses, the close report
// unlocking the buttons, and the tutorial going on from step 11 to the guide about the house.
#include <gtest/gtest.h>

#include "field/FieldScreens.h"
#include "field/NaviLayer.h"
#include "field_fixture.h"
#include "panels/PowerupLayer.h"

namespace {

class FieldPowerup : public FieldTest {
 protected:
  PowerupLayer* openPanel(MainLayer* layer) {
    auto* panel = dynamic_cast<PowerupLayer*>(FieldScreens::createPowerupPanel(layer));
    if (panel) layer->addChild(panel);
    h.tick();
    return panel;
  }
  static NaviLayer* guideOn(MainLayer* layer) {
    for (const auto& child : layer->getChildren())
      if (auto* guide = dynamic_cast<NaviLayer*>(child.get())) return guide;
    return nullptr;
  }
};

TEST_F(FieldPowerup, TheFactoryBuildsThePanelReportingToTheField) {
  MainLayer* layer = enterField();
  PowerupLayer* panel = openPanel(layer);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getDelegate(), layer);
}

TEST_F(FieldPowerup, ClosingAtStep11ShowsTheHouseGuideAndMovesToStep12) {
  MainLayer* layer = enterField();
  GameData* data = GameData::getInstance();
  data->setTutoStep(11);
  openPanel(layer);
  h.touch("PowerupNode/Sprite_Win/Button_Close");
  EXPECT_TRUE(layer->getButtonsEnabled());
  NaviLayer* guide = guideOn(layer);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->getDelegate(), layer);
  EXPECT_EQ(data->getTutoStep(), 12);
}

TEST_F(FieldPowerup, ClosingAfterTheTutorialOnlyUnlocksTheButtons) {
  MainLayer* layer = enterField();
  openPanel(layer);
  h.touch("PowerupNode/Sprite_Win/Button_Close");
  EXPECT_TRUE(layer->getButtonsEnabled());
  EXPECT_EQ(guideOn(layer), nullptr);
  EXPECT_EQ(GameData::getInstance()->getTutoStep(), 15);
}

}  // namespace
