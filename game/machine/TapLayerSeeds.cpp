// The seeds of a break: the weighted choice of their kind, the timeline's frame events, the seed's
// flight to the stock (which holds them since the break), and the next machine
#include <algorithm>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/plist.h"
#include "engine/sprite.h"
#include "machine/TapLayer.h"
#include "panels/SeedLookup.h"
#include "resources/ResourcesManager.h"
#include "widgets/NoticePlate.h"

namespace {
// The game state keeps one seed count per kind 1 … GameData::kSeedKinds.
constexpr int kFirstSeedKind = 1;
constexpr int kLastSeedKind = GameData::kSeedKinds;
// The common header's height below the visible top.
constexpr float kHeaderHeight = 110;
}  // namespace

// The running sum starts at 1: with [50, 30, 20] kind 1 takes r ≤ 51, kind 2 52 … 81, kind 3 82 … 101.
int TapLayer::pickSeedKind(const std::vector<int>& weights, int r) {
  int acc = 1;
  int kind = kFirstSeedKind;
  for (int w : weights) {
    acc += w;
    if (acc >= r) break;
    ++kind;
  }
  return std::clamp(kind, kFirstSeedKind, kLastSeedKind);
}

// A level missing from the table reads as an empty row, which gives kind 1.
int TapLayer::getSeedIdFromPlist() {
  const std::string path = ResourcesManager::sharedManager()->getDataFilePath() + "/god.plist";
  const engine::PlistResult table = engine::readPlistFile(path);
  std::vector<int> weights;
  for (const engine::PlistValue& w : table.root[std::to_string(machineLevel)].asArray())
    weights.push_back(static_cast<int>(w.asInt()));
  const int r = static_cast<int>(1 + engine::uniformRandom() * 100);
  return pickSeedKind(weights, r);
}

void TapLayer::onFrameEvent(const std::string& frameEvent) {
  if (frameEvent == "getEnd")
    ejectSeed();
  else if (frameEvent == "tapOk")
    GameData::getInstance()->setAlterUnitStep(kIntact);
}

engine::Vec2 TapLayer::seedTarget(int kind) const {
  if (!seedPanelOpen) return {95, 80};
  if (seedPanel)
    if (std::optional<engine::Vec2> entry = MachineSeedPanel::entryPosition(seedPanel.get(), kind)) return *entry;
  // No entry of this kind yet: where the row of kinds would put it, kept on screen.
  const float W = engine::Director::instance().getVisibleSize().width;
  return {std::min(95.0f + float(kind - 1) * 100, W - 45), 80};
}

// The seed flies out of the broken machine into the stock; its arrival brings the next machine.
void TapLayer::ejectSeed() {
  AudioManager::getInstance()->playSe(AudioManager::SE_08);
  GameData::getInstance()->setAlterUnitStep(kEjected);
  flyingSeed = engine::Sprite::create(layoutPath("%s/seed/seed_%02d.png", pendingSeedId));
  if (!flyingSeed) return;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  flyingSeed->setScale(2.0f);
  flyingSeed->setPosition(visible.width * 0.5f, visible.height * 0.65f);
  addChild(flyingSeed.get());
  flyingSeed->runAction(engine::Sequence::create(
      engine::Spawn::create(
          engine::EaseIn::create(engine::MoveTo::create(0.3f, seedTarget(pendingSeedId)), 2.0f),
          engine::ScaleTo::create(0.3f, 1.0f)),
      engine::CallFunc::create([this] {
        showSeedsNotice(pendingSeedId, pendingSeedCount);
        pendingSeedCount = 0;
        flyingSeed.reset();  // the layer holds the sprite until RemoveSelf below
        nextUnit();
      }),
      engine::RemoveSelf::create()));
}

std::string TapLayer::seedsNotice(int seedKind, int count) {
  return "「" + SeedLookup::seedName(seedKind) + "」を\n" + std::to_string(count) + "個ゲットしたニャ！";
}

// Below the header, clear of the guide at the bottom and of the seed's way down to the stock; under
// any panel opened later.
void TapLayer::showSeedsNotice(int seedKind, int count) {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  showNoticePlate(
      this, seedsNotice(seedKind, count),
      {visible.width * 0.5f, visible.height - kHeaderHeight - NoticePlate::kSize.height * 0.5f - 10}, 0);
}

// A new machine of the current level; a level bought meanwhile shows from here on.
void TapLayer::nextUnit() {
  GameData* data = GameData::getInstance();
  data->setAlterUnitTap(0);
  tapsToBreak = kTapsToBreak;
  machineLevel = data->getMadLevel();
  if (engine::Sprite* unit = getUnitSprite()) {
    unit->setTexture(machinePicture(1));
    unit->setPosition(unitHome);
  }
  if (data->getTutoStep() > 14) {
    if (timeline) timeline->play("animation0", false);  // the seeds were saved at the break
  } else if (data->getTutoStep() == 4) {
    // The first seeds of the tutorial: the machine waits in its ejected state while the guide talks.
    showGuide(4, this);
    data->setTutoStep(5);
  }
}
