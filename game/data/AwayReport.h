// What happened in the field while the game did not run: the time-away credit given to every unit
// and the counts the field's welcome back tells the player. Main thread only.
#pragma once

#include <vector>

#include "units/BaseUnit.h"

class GameData;

struct AwayReport {
  // A trip away shorter than this is not told: a glance at another app changes little. Five
  // minutes are ten stages of the quickest seed.
  static constexpr int kTellFromSeconds = 5 * 60;

  int secondsAway = 0;
  // Units that reached the grown stage while away and are still grown.
  int grew = 0;
  // Units that withered while away (they pay one coin each).
  int withered = 0;
  // What waits to be harvested now: grown units, withered units (also those withered before), and
  // what harvesting all of them pays.
  int readyGrown = 0;
  int readyWithered = 0;
  int readyCoins = 0;
  // Each unit's stage when the player left, in the order of GameData::units; a later return before
  // the field told this one counts from here.
  std::vector<S_UNIT_GROW> stagesWhenLeft;
};

// Credits `seconds` of absence to every unit (GameData::addPastSecond) and lets each unit pass at
// once every stage its grow steps already reach, so that its picture and its price agree from the
// first frame back; a unit would otherwise pass one stage per second of play. Returns what changed
// since the player left, or, with `untold` (a report of an earlier return the field has not shown
// yet, over the same units), since that earlier departure. The report is worth telling when
// `secondsAway` reaches kTellFromSeconds and the field holds units.
AwayReport creditTimeAway(GameData& data, int seconds, const AwayReport* untold = nullptr);
bool isWorthTelling(const AwayReport& report, const GameData& data);
