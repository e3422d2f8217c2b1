/*
 * Takes each unit's earlier stage, adds the steps of the absence, settles the unit and counts what
 * changed against that earlier stage.
 */
#include "data/AwayReport.h"

#include <vector>

#include "data/GameData.h"

AwayReport creditTimeAway(GameData& data, int seconds, const AwayReport* untold) {
  AwayReport report;
  std::vector<S_UNIT_GROW>& before = report.stagesWhenLeft;
  // Stages are matched by index, so an untold report is used only when it covers as many units.
  // 200 untold seconds and 150 new ones then make 350, enough to tell.
  if (untold && untold->stagesWhenLeft.size() == data.units.size()) {
    before = untold->stagesWhenLeft;
    report.secondsAway = untold->secondsAway;
  } else {
    for (const auto& unit : data.units) before.push_back(unit->getNowUnitGrow());
  }
  report.secondsAway += seconds;
  data.addPastSecond(seconds);

  for (std::size_t i = 0; i < data.units.size(); ++i) {
    TumbitUnit* unit = data.units[i].get();
    unit->settleStage();
    const S_UNIT_GROW now = unit->getNowUnitGrow();
    if (now == UNIT_GROW_FULL) {
      ++report.readyGrown;
      // A unit already grown at departure is ready but did not grow while away.
      if (before[i] < UNIT_GROW_FULL) ++report.grew;
    } else if (now >= UNIT_GROW_WITHER) {
      ++report.readyWithered;
      if (before[i] < UNIT_GROW_WITHER) ++report.withered;
    } else {
      continue;
    }
    report.readyCoins += unit->getUnitPrice();
  }
  return report;
}

bool isWorthTelling(const AwayReport& report, const GameData& data) {
  return report.secondsAway >= AwayReport::kTellFromSeconds && !data.units.empty();
}
