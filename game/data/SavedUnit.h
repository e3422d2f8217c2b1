// The stored fields of one unit, and how a unit is rebuilt from them (save file and state dumps).
#pragma once

#include "units/TumbitUnit.h"

#include <engine/ref.h>

struct SavedUnit {
  int madIndex = 0;
  int nowGrowStep = 0;
  int nextGrowStep = 0;
  int nowUnitGrow = 0;
  int seedType = 0;
  int growType = 0;
  int unitPrice = 0;
  bool growUp = false;
};

// A unit with its seed's and kind's content data, then every stored field; null on failure.
engine::RefPtr<TumbitUnit> restoreUnit(const SavedUnit& saved);
