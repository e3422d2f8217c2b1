/*
 * Rebuilds a live unit from its stored fields, handing it over in a RefPtr.
 */
#include "data/SavedUnit.h"

// Content data is loaded first, so the stored fields set afterwards have the last word.
engine::RefPtr<TumbitUnit> restoreUnit(const SavedUnit& saved) {
  TumbitUnit* unit = TumbitUnit::create();
  if (unit == nullptr) return {};
  unit->setBaseDataFromPlist(saved.seedType);
  unit->setDataFromPlist(saved.growType);
  unit->setMadIndex(saved.madIndex);
  unit->setNowGrowStep(saved.nowGrowStep);
  unit->setNextGrowStep(saved.nextGrowStep);
  unit->setNowUnitGrow(static_cast<S_UNIT_GROW>(saved.nowUnitGrow));
  unit->setSeedType(saved.seedType);
  unit->setGrowType(saved.growType);
  unit->setUnitPrice(saved.unitPrice);
  unit->setGrowUp(saved.growUp);
  return engine::RefPtr<TumbitUnit>(unit);
}
