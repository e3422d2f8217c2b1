// Panels whose layout cannot be read: a modal panel without its window could never be closed, so
// it cannot be created at all, and the screen that asked for it (or for a title that cannot be
// made) stays usable.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "data/GameData.h"
#include "engine/button.h"
#include "house/CameraLayer.h"
#include "house/FurnitureLayer.h"
#include "panels/BonusLayer.h"
#include "panels/BookLayer.h"
#include "panels/DiscoveryLayer.h"
#include "panels/PowerupLayer.h"
#include "panels/SeedLayer.h"
#include "panels/UnitDetailLayer.h"
#include "panels/panel_fixture.h"
#include "shop/ShopLayer.h"
#include "support/content_folder.h"
#include "ui/settings/SettingLayer.h"
#include "ui/transfer/TransferLayer.h"
#include "widgets/HeaderMenu.h"

namespace {

class MissingLayoutTest : public PanelTest {
 protected:
  // Made after the covered screen, so that only the panels find no content.
  std::unique_ptr<velmora::testing::ContentFolder> empty;
  void emptyContent() { empty = std::make_unique<velmora::testing::ContentFolder>(); }
  void TearDown() override {
    empty.reset();
    PanelTest::TearDown();
  }
};

TEST_F(MissingLayoutTest, APanelWithoutItsLayoutIsNotCreated) {
  const struct {
    const char* name;
    std::function<engine::Layer*()> create;
  } panels[] = {
      {"upgrade", [] { return PowerupLayer::create(); }},
      {"book", [] { return BookLayer::create(); }},
      {"unit detail", [] { return UnitDetailLayer::create(); }},
      {"discovery", [] { return DiscoveryLayer::create(); }},
      {"bonus", [] { return BonusLayer::create(); }},
      {"seed", [] { return SeedLayer::create(); }},
      {"shop", [] { return ShopLayer::create(); }},
      {"settings", [] { return SettingLayer::create(); }},
      {"transfer", [] { return TransferLayer::create(); }},
      {"furniture", [] { return FurnitureLayer::create(); }},
      {"camera", [] { return CameraLayer::create(); }},
  };
  emptyContent();
  for (const auto& panel : panels) EXPECT_EQ(panel.create(), nullptr) << panel.name;
}

// The header's settings and help buttons take the screen's lock; when the panel or the title
// cannot be made, nothing will free it, so they give it back at once and the screen stays.
TEST_F(MissingLayoutTest, SettingsOrHelpThatCannotOpenLeaveTheScreensButtonsUsable) {
  GameData::getInstance()->setTutoStep(15);
  bool buttonsEnabled = true;
  HeaderMenu menu({.screen = screen,
                   .buttonsEnabled = &buttonsEnabled,
                   .titleSceneMaker = []() -> engine::Scene* { return nullptr; }});
  engine::Node* header = engine::Node::create();
  engine::Node* window = engine::Node::create();
  window->setName("Sprite_Menu_Win");
  for (const char* name : {"Button_Setting", "Button_Help"}) {
    engine::Button* button = engine::Button::create();
    button->setName(name);
    button->setContentSize({100, 100});
    button->setPosition(window->getChildrenCount() * 200.0f + 100, 100);
    window->addChild(button);
  }
  header->addChild(window);
  screen->addChild(header);
  menu.wire(header);
  const std::size_t children = screen->getChildrenCount();
  engine::Scene* scene = h.scene();
  emptyContent();
  for (const char* name : {"Button_Setting", "Button_Help"}) {
    h.touch(h.centreOf(window->getChildByName(name)));
    h.advance(1.5);
    EXPECT_TRUE(buttonsEnabled) << name;
    EXPECT_EQ(screen->getChildrenCount(), children) << name << ": no panel was added";
    EXPECT_EQ(h.scene(), scene) << name;
  }
}

}  // namespace
