// A headless engine with the project's content (generated and source) and a recording sound engine,
// running a scene whose lower layer records every touch that reaches it: the screen a panel covers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/scene.h"
#include "engine/touch.h"
#include "support/game_screen_test.h"

class PanelTest : public velmora::testing::GameScreenTest {
 protected:
  explicit PanelTest(engine::Size frame = {640, 960}) : GameScreenTest(frame) {}
  void SetUp() override {
    GameScreenTest::SetUp();

    engine::Scene* scene = engine::Scene::create();
    screen = engine::Layer::create();
    scene->addChild(screen);
    beneath = engine::TouchListener::create();
    beneath->onTouchBegan = [this](engine::Touch*) {
      ++beneathBegan;
      return true;
    };
    beneath->onTouchEnded = [this](engine::Touch*) { ++beneathEnded; };
    engine::Director::instance().getTouchDispatcher().addListenerWithSceneGraphPriority(beneath.get(), screen);
    // A button of the covered screen in the middle of it, where the panels draw their windows.
    screenButton = engine::Button::create("csb2/common/ok_btn.png");
    ASSERT_NE(screenButton, nullptr);
    screenButton->setPosition(visible().width / 2, visible().height / 2);
    screenButton->addClickEventListener([this](engine::Button*) { ++screenButtonClicks; });
    screen->addChild(screenButton);
    h.runScene(scene);
  }
  // Touches seen by the covered screen: its own listener and its button.
  int screenHeard() const { return beneathBegan + beneathEnded + screenButtonClicks; }

  engine::Layer* screen = nullptr;
  engine::Button* screenButton = nullptr;
  engine::RefPtr<engine::TouchListener> beneath;
  int beneathBegan = 0, beneathEnded = 0, screenButtonClicks = 0;
};
