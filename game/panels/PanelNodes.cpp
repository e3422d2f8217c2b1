/*
 * Lookups that turn a null root into a null result, and setters that skip null nodes, so panels
 * can chain them without checks of their own.
 */
#include "panels/PanelNodes.h"

#include <cstdio>

#include "engine/button.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "resources/ResourcesManager.h"

namespace PanelNodes {

engine::Button* button(engine::Node* root, std::string_view path) {
  return root ? root->find<engine::Button>(path) : nullptr;
}

engine::Label* text(engine::Node* root, std::string_view path) {
  return root ? root->find<engine::Label>(path) : nullptr;
}

engine::Sprite* sprite(engine::Node* root, std::string_view path) {
  return root ? root->find<engine::Sprite>(path) : nullptr;
}

void setText(engine::Node* root, std::string_view path, const std::string& value) {
  if (engine::Label* label = text(root, path)) label->setString(value);
}

// Only the filled pattern has to fit the 128-byte buffer, since the directory is joined
// afterwards; "/obj/s/%02d.png" with 7 gives "/obj/s/07.png".
std::string layoutPath(const char* pattern, int number) {
  char tail[128];
  std::snprintf(tail, sizeof tail, pattern, number);
  return ResourcesManager::sharedManager()->getCsbFilePath() + tail;
}

std::string layoutPath(const char* pattern) { return ResourcesManager::sharedManager()->getCsbFilePath() + pattern; }

// The frame is resolved before the sprite is touched, so on false the old picture stays.
bool showPicture(engine::Sprite* sprite, const std::string& path) {
  if (!sprite) return false;
  engine::SpriteFrame* frame = engine::resolvePicture(path, engine::PictureSource::File);
  if (!frame) return false;
  sprite->setSpriteFrame(frame);
  return true;
}

// Swaps only the normal texture, so the click handler must check the purchase itself.
void showBuyButton(engine::Button* button, bool canBuy) {
  if (button)
    button->loadTextureNormal(layoutPath(canBuy ? "/common/buy_btn.png" : "/common/buy_btn_off.png"));
}

}  // namespace PanelNodes
