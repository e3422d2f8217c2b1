/*
 * Loads a unit's seed data and walks the unit through its grow stages. nowGrowStep counts steps
 * over the unit's whole life, and nextGrowStep is the running total at which the current stage
 * ends, so a stage change adds the next length and never resets the count. Load the seed before
 * adding steps: nextGrowStep starts at 0, so an earlier addStep would leave the seed stage at
 * once.
 */
#include "units/BaseUnit.h"

#include "resources/ResourcesManager.h"

#include <engine/plist.h>

#include <string>

namespace {

// Copies the first entries of a scale array; entries the content lacks keep their value.
void readScales(const engine::PlistValue& list, float (&out)[5]) {
  for (std::size_t i = 0; i < 5 && i < list.size(); ++i) {
    out[i] = float(list[i].asDouble(out[i]));
  }
}

}  // namespace

bool BaseUnit::init() { return true; }

void BaseUnit::setBaseDataFromPlist(int seedKind) {
  const std::string path = ResourcesManager::sharedManager()->getDataFilePath() + "/seed.plist";
  const engine::PlistResult list = engine::readPlistFile(path);
  const engine::PlistValue& seed = list.root[std::to_string(seedKind)];
  // With no readable list or no entry for this seed, the unit keeps the values it has.
  if (!list.ok() || seed.type() != engine::PlistValue::Type::Dict) return;

  seedType = seedKind;
  seedName = seed["name"].asString();
  seedPrice = std::int32_t(seed["price"].asInt());
  const std::int32_t grow = std::int32_t(seed["grow"].asInt());
  // Integer division drops the remainder: grow 100 gives lengths 33, 33, 33 and 200, so the stages
  // end at totals 33, 66, 99 and 299.
  for (int i = 0; i < 3; ++i) growStepData.stepLength[i] = grow / 3;
  growStepData.stepLength[3] = grow * 2;
  readScales(seed["fromScale"], growStepData.fromScale);
  readScales(seed["toScale"], growStepData.toScale);
  nextGrowStep = growStepData.stepLength[0];
  for (const engine::PlistValue& kind : seed["growType"].asArray()) {
    growTypeList.push_back(int(kind.asInt()));
  }
}

int BaseUnit::addStep(int n) {
  nowGrowStep += n;
  if (nowGrowStep >= nextGrowStep) goNextStep();
  return 1;
}

// The WITHERED bound ends the loop: goNextStep changes nothing in that stage, so a count past the
// limit would otherwise spin forever.
void BaseUnit::settleStage() {
  while (nowUnitGrow < UNIT_GROW_WITHERED && nowGrowStep >= nextGrowStep) goNextStep();
}

void BaseUnit::goNextStep() {
  switch (nowUnitGrow) {
    case UNIT_GROW_SEED:
      nowUnitGrow = UNIT_GROW_SPROUT;
      nextGrowStep += growStepData.stepLength[1];
      break;
    case UNIT_GROW_SPROUT:
      nowUnitGrow = UNIT_GROW_BUD;
      nextGrowStep += growStepData.stepLength[2];
      break;
    case UNIT_GROW_BUD:
      nowUnitGrow = UNIT_GROW_FULL;
      nextGrowStep += growStepData.stepLength[3];
      break;
    case UNIT_GROW_FULL:
      // The limit is not raised here, so settleStage runs on to WITHERED in the same call, while
      // addStep gets there on its next one.
      nowUnitGrow = UNIT_GROW_WITHER;
      growType = kWitheredKind;
      unitPrice = 1;
      break;
    case UNIT_GROW_WITHER:
      nowUnitGrow = UNIT_GROW_WITHERED;
      break;
    default:
      return;
  }
  growUp = true;
}

int BaseUnit::scaleIndex() const {
  switch (nowUnitGrow) {
    case UNIT_GROW_SEED:
    case UNIT_GROW_SPROUT:
    case UNIT_GROW_BUD:
    case UNIT_GROW_FULL: return int(nowUnitGrow);
    case UNIT_GROW_WITHER:
    case UNIT_GROW_WITHERED: return 4;
  }
  return 0;
}

float BaseUnit::getGrowScaleFrom() const { return growStepData.fromScale[scaleIndex()]; }

float BaseUnit::getGrowScaleTo() const { return growStepData.toScale[scaleIndex()]; }
