// The seed panel as the machine screen uses it (see MachineSeedPanel.h).
#include "machine/MachineSeedPanel.h"

#include "engine/director.h"
#include "panels/SeedLayer.h"
#include "widgets/LoopScrollLayer.h"

namespace MachineSeedPanel {

engine::Layer* createSeedPanelInViewMode(SeedLayerDelegate* delegate) {
  SeedLayer* panel = SeedLayer::create();
  if (!panel) return nullptr;
  panel->setDelegate(delegate);
  panel->setViewMode(true);
  panel->setPosition(engine::Director::instance().getVisibleOrigin());
  return panel;
}

// The entry of a kind is tagged with the kind on its page; the seed picture inside it is where
// the flying seed lands.
std::optional<engine::Vec2> entryPosition(engine::Layer* panel, int kind) {
  auto* seeds = dynamic_cast<SeedLayer*>(panel);
  LoopScrollLayer* list = seeds ? seeds->getList() : nullptr;
  engine::Node* page = list ? list->getObjects(list->getCurrentIndex()) : nullptr;
  engine::Node* entry = page ? page->getChildByTag(kind) : nullptr;
  if (!entry) return std::nullopt;
  engine::Node* picture = entry->getChildByName("Sprite_Seed");
  engine::Node* target = picture ? picture : entry;
  return target->getParent()->convertToWorldSpace(target->getPosition());
}

}  // namespace MachineSeedPanel
