// The panel fixture with a game state in a known start: a first-start save file in the test's
// writable folder, the tutorial complete, an empty book. Data tables can be replaced per test by
// files in a folder searched before the project's content.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/GameData.h"
#include "engine/button.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "panels/panel_fixture.h"

class GamePanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    GameData* data = GameData::getInstance();
    data->reset();  // the first-start file and state: 300 coins, the five starting pieces
    data->setTutoStep(15);
  }
  void TearDown() override {
    GameData* data = GameData::getInstance();
    data->units.clear();
    data->book.clear();
    PanelTest::TearDown();
  }

  // Puts `text` at content path `path` (for example "data2/seed.plist") ahead of the project's file.
  void overrideContent(const std::string& path, const std::string& text) {
    const std::filesystem::path root = h.writableDir() / "content-override";
    std::filesystem::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
    std::vector<std::string> paths = engine::Files::instance().getSearchPaths();
    if (paths.empty() || paths.front() != root.string()) paths.insert(paths.begin(), root.string());
    engine::Files::instance().setSearchPaths(paths);
  }

  static std::string textAt(engine::Node* root, const std::string& path) {
    auto* label = root ? root->find<engine::Label>(path) : nullptr;
    EXPECT_NE(label, nullptr) << path;
    return label ? label->getString() : "<missing>";
  }

  // True when the frame shown is the picture at `path` (an atlas frame or the file).
  static bool showsPicture(engine::SpriteFrame* shown, const std::string& path) {
    engine::SpriteFrame* expected = engine::resolvePicture(path, engine::PictureSource::File);
    return expected && shown && shown->getTexture() == expected->getTexture() &&
           shown->getRect().origin == expected->getRect().origin && shown->getRect().size == expected->getRect().size;
  }
  static bool spriteShows(engine::Node* node, const std::string& path) {
    auto* sprite = dynamic_cast<engine::Sprite*>(node);
    return sprite && showsPicture(sprite->getSpriteFrame(), path);
  }
  static bool buttonShows(engine::Node* node, const std::string& path) {
    auto* button = dynamic_cast<engine::Button*>(node);
    return button && showsPicture(button->getNormalPicture(), path);
  }

  int playCount(const std::string& path) const {
    int n = 0;
    for (const auto& p : sound->plays())
      if (p.path == path) ++n;
    return n;
  }
  std::vector<std::string> playedPaths() const {
    std::vector<std::string> paths;
    for (const auto& p : sound->plays()) paths.push_back(p.path);
    return paths;
  }
};
