/*
 * Gives a unit its catalogue data and picture. setBaseDataFromPlist must fill the kind list first,
 * since choiceGrowType picks from it; the stage, and for a full unit growType, then decide the
 * picture.
 */
#include "units/TumbitUnit.h"

#include "resources/ResourcesManager.h"

#include <engine/plist.h>

#include <cstdio>

TumbitUnit* TumbitUnit::create() { return engine::create<TumbitUnit>(); }

bool TumbitUnit::init() { return true; }

void TumbitUnit::setDataFromPlist(int kind) {
  const std::string path = ResourcesManager::sharedManager()->getDataFilePath() + "/tumbit.plist";
  const engine::PlistResult catalogue = engine::readPlistFile(path);
  const engine::PlistValue& entry = catalogue.root[std::to_string(kind)];
  // An unknown kind or an unreadable catalogue leaves the unit as it was, growType included.
  if (!catalogue.ok() || entry.type() != engine::PlistValue::Type::Dict) return;
  unitName = entry["name"].asString();
  unitPrice = std::int32_t(entry["price"].asInt());
  unitExplain = entry["explain"].asString();
  growType = kind;
}

void TumbitUnit::choiceGrowType(int index) {
  if (index < 0 || std::size_t(index) >= growTypeList.size()) return;
  setDataFromPlist(growTypeList[std::size_t(index)]);
}

void TumbitUnit::minusGrowStep(int water) {
  // Whole division drops the rest: water 10 takes 3 from each stage, 9 in all.
  const int d = water / 3;
  for (int i = 0; i < 3; ++i) growStepData.stepLength[i] -= d;
  // nextGrowStep is a running threshold, so the first length alone fits only a unit still in the
  // seed stage.
  nextGrowStep = growStepData.stepLength[0];
}

std::string TumbitUnit::getGrowImage() const {
  const std::string layout = ResourcesManager::sharedManager()->getCsbFilePath();
  switch (nowUnitGrow) {
    case UNIT_GROW_BUD: return layout + "/main/obj_before.png";
    case UNIT_GROW_FULL: {
      char name[32];
      // Pads to two digits: kind 7 gives "/obj/s/07.png".
      std::snprintf(name, sizeof name, "/obj/s/%02d.png", growType);
      return layout + name;
    }
    case UNIT_GROW_WITHER:
    case UNIT_GROW_WITHERED: return layout + "/obj/s/99.png";
    default: return layout + "/main/seedling_mad.png";
  }
}
