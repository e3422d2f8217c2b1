// The field's fixture (content, recording sound, fresh save, known game state) with the machine's
// part of the game state reset too, and the machine screen entered the way the field does it: a
// new TapScene replacing the running scene.
#pragma once

#include <string>

#include "engine/sprite.h"
#include "engine/texture.h"
#include "field/NaviLayer.h"
#include "field/field_fixture.h"
#include "machine/MachineRules.h"
#include "machine/TapLayer.h"
#include "machine/TapScene.h"

class MachineTest : public FieldTest {
 protected:
  explicit MachineTest(engine::Size frame = {640, 960}) : FieldTest(frame) {}

  void SetUp() override {
    FieldTest::SetUp();
    GameData* data = GameData::getInstance();
    data->setAlterUnitStep(TapLayer::kNotReady);
    data->setAlterUnitTap(0);
    data->setMadLevel(1);
    data->seedNum.fill(0);
  }

  // Runs a new machine scene and returns its layer (the opening wipe and "animation0" still to run).
  TapLayer* enterMachine() {
    TapScene* scene = TapScene::create();
    if (engine::Director::instance().getRunningScene() == nullptr) {
      h.runScene(scene);
    } else {
      engine::Director::instance().replaceScene(scene);
      h.tick();
    }
    return machine();
  }
  // Enters and waits until the machine is ready ("tapOk").
  TapLayer* enterReadyMachine() {
    TapLayer* layer = enterMachine();
    h.advance(1.0);
    return layer;
  }

  TapLayer* machine() const {
    engine::Scene* scene = engine::Director::instance().getRunningScene();
    if (!scene) return nullptr;
    for (const auto& child : scene->getChildren())
      if (auto* layer = dynamic_cast<TapLayer*>(child.get())) return layer;
    return nullptr;
  }

  template <class T>
  static T* childOf(engine::Node* parent) {
    for (const auto& child : parent->getChildren())
      if (auto* found = dynamic_cast<T*>(child.get())) return found;
    return nullptr;
  }

  static std::string pictureOf(const engine::Sprite* sprite) {
    return sprite && sprite->getTexture() ? sprite->getTexture()->getKey() : "";
  }
  static std::string machinePicture(int level, int stage) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "csb2/seedobj/%02d_%02d.png", level, stage);
    return buf;
  }

  // A tap in the middle of the machine, away from every button.
  void tapMachine() { h.touch(engine::Vec2(visible().width * 0.5f, visible().height * 0.4f)); }

  // Counts every tap but the breaking one, so that the next counted tap breaks the machine.
  static void countTapsUpToTheBreak() { GameData::getInstance()->setAlterUnitTap(kMachineBreakingTap - 1); }

  // Touches until the guide on `parent` has closed (a guide closes at the touch after its last page).
  void closeGuide(engine::Node* parent) {
    for (int i = 0; i < 20 && childOf<NaviLayer>(parent); ++i) h.touch(engine::Vec2(10, visible().height * 0.5f));
  }

  int seedPlays(const char* file) const { return playCount(std::string("sounds/se/") + file); }
};
