// What the guide says on the field outside the tutorial's fixed texts: the welcome back after a
// while away, and what to do next once the tutorial ends. Each returns one page, so one tap puts
// the guide away. The theme's names (the unit, the coins) come from ResourcesManager.
#pragma once

#include <string>

#include "data/AwayReport.h"

// "おかえりニャ！" and the report: how many grew, how many withered, what waits to be harvested and
// what it pays.
std::string welcomeBackText(const AwayReport& report);
// After the tutorial's last guide: plant the seeds held, or make seeds first when there are none.
std::string nextStepText(int seedsHeld);
