#include "panels/BonusLayer.h"

#include "audio/AudioManager.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "resources/ResourcesManager.h"

BonusLayer* BonusLayer::create() { return engine::create<BonusLayer>(); }

// Creation: the dimming cover, then the layout at the panel's origin, sized to the screen so that
// its window sits in the middle of any screen height.
bool BonusLayer::init() {
  if (!engine::Layer::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({0, 0, 0, 127}, visible.width, visible.height));
  panelNode =
      engine::LayoutReader::createNode(ResourcesManager::sharedManager()->getCsbFilePath() + "/common/BonusLayer.csb");
  if (!panelNode) return false;  // logged by the reader; a modal panel without its window could never close
  panelNode->setContentSize(visible);
  engine::Layout::apply(panelNode.get());
  addChild(panelNode.get());
  struct Wire {
    const char* path;
    void (BonusLayerDelegate::*report)();
  };
  for (const Wire& w : {Wire{"Sprite_Win/Button_Skip", &BonusLayerDelegate::bonusLayerSkip},
                        Wire{"Sprite_Win/Button_Movie", &BonusLayerDelegate::bonusLayerMovie}})
    if (auto* button = panelNode->find<engine::Button>(w.path))
      button->addClickEventListener([this, report = w.report](engine::Button*) { onChoice(report); });
  // The window pops up.
  if (engine::Node* win = panelNode->getChildByName("Sprite_Win")) {
    win->setScale(0.7f);
    win->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.25f, 1.0f)));
  }
  return true;
}

// Both buttons sound alike; the delegate hears which one it was, then the panel goes.
void BonusLayer::onChoice(void (BonusLayerDelegate::*report)()) {
  AudioManager::getInstance()->playSe(AudioManager::SE_02);
  engine::RefPtr<BonusLayer> self(this);  // alive through the report
  if (delegate) (delegate->*report)();
  removeFromParentAndCleanup(true);
}
