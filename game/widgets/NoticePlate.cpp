/*
 * Builds the notice as a button with a centred label and leaves its removal to the plate's own
 * actions or to a tap, so a caller need not keep the returned pointer.
 */
#include "widgets/NoticePlate.h"

#include "engine/actions.h"
#include "engine/button.h"
#include "engine/label.h"
#include "resources/ResourcesManager.h"

engine::Button* showNoticePlate(engine::Node* parent, const std::string& text, engine::Vec2 centre, int z) {
  if (!parent) return nullptr;
  // Comes before the new plate is made, so the old notice goes even when the picture turns out to
  // be missing.
  parent->removeChildByName(NoticePlate::kName);
  ResourcesManager* resources = ResourcesManager::sharedManager();
  engine::Button* plate = engine::Button::create(resources->getCsbFilePath() + "/shop/bought_win.png");
  if (!plate) return nullptr;
  plate->setName(NoticePlate::kName);
  plate->setCascadeOpacityEnabled(true);  // the text fades with its plate
  plate->setPosition(centre);
  plate->addClickEventListener([](engine::Button* b) { b->removeFromParent(); });
  parent->addChild(plate, z);
  // When no label can be made, the plate is still shown and timed, only without words.
  if (engine::Label* label = engine::Label::createWithTTF(text, resources->getThemeFontPath(), 26)) {
    label->setName(NoticePlate::kTextName);
    label->setAlignment(engine::TextAlignment::Center);
    label->setTextColor({90, 58, 46, 255});
    label->setPosition(plate->getContentSize().width * 0.5f, plate->getContentSize().height * 0.5f);
    plate->addChild(label);
  }
  // With kSeconds at 3.5 the plate waits 3.2 s and fades for 0.3 s; a kSeconds below 0.3 would
  // make the delay negative.
  plate->runAction(engine::Sequence::create(engine::DelayTime::create(NoticePlate::kSeconds - 0.3f),
                                            engine::FadeOut::create(0.3f), engine::RemoveSelf::create()));
  return plate;
}
