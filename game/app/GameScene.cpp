/*
 * Loads the field's pictures, then runs the field. init brings in the atlases and seven wipe
 * textures from the resource manager's csb directory, so they are loaded before onEnter creates
 * the MainLayer. onEnter also schedules the per-frame update inherited from PlayTimeScene, and
 * onExit stops it.
 */
#include "app/GameScene.h"

#include <cstdio>

#include "engine/atlas.h"
#include "engine/texture.h"
#include "field/MainLayer.h"
#include "resources/ResourcesManager.h"

namespace {
// In the order the field expects them: later atlases may reuse earlier frame names.
const char* const kAtlases[] = {
    "%s/clash/CrashPlist.plist",   "%s/seed/SeedPlist.plist",     "%s/main/MainPlist.plist",
    "%s/common/CommonPlist.plist", "%s/powerup/PowerupPlist.plist", "%s/obj/s/ObjSPlist.plist",
    "%s/menu/MenuPlist.plist",
};

// The pattern must hold exactly one %s. A result longer than 255 characters is cut off.
std::string withDir(const char* pattern, const std::string& dir) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, dir.c_str());
  return buf;
}
}  // namespace

GameScene* GameScene::create() { return engine::create<GameScene>(); }

bool GameScene::init() {
  if (!PlayTimeScene::init()) return false;
  const std::string csb = ResourcesManager::sharedManager()->getCsbFilePath();
  for (const char* atlas : kAtlases) engine::loadAtlas(withDir(atlas, csb));
  for (int i = 1; i <= 7; ++i) {
    char pattern[64];
    // The doubled %% leaves a %s for withDir: i = 3 gives "%s/common/wipe03.png", and the
    // directory goes in afterwards.
    std::snprintf(pattern, sizeof pattern, "%%s/common/wipe%02d.png", i);
    engine::TextureCache::instance().addImage(withDir(pattern, csb));
  }
  return true;
}

void GameScene::onEnter() {
  PlayTimeScene::onEnter();
  if (MainLayer* field = MainLayer::create()) addChild(field);
  scheduleUpdate();
}

void GameScene::onExit() {
  unscheduleUpdate();
  PlayTimeScene::onExit();
}
