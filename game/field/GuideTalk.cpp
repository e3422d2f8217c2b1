/*
 * Joins fixed lines with counts and theme names into one string; the numbers passed in choose the
 * wording.
 */
#include "field/GuideTalk.h"

#include "resources/ResourcesManager.h"

namespace {
std::string count(int n) { return std::to_string(n) + "匹"; }
}  // namespace

std::string welcomeBackText(const AwayReport& report) {
  const ResourcesManager::ThemeNames names = ResourcesManager::sharedManager()->getThemeNames();
  std::string text = "おかえりニャ！\n留守のあいだに";
  // The text so far has no closing line break: the branches opening with the unit's name continue
  // that line, the others start a new one.
  if (report.grew > 0 && report.withered > 0)
    text += "\n" + count(report.grew) + "育って" + count(report.withered) + "しおれたニャ";
  else if (report.grew > 0)
    text += names.unitName + "が\n" + count(report.grew) + "育ったニャ";
  else if (report.withered > 0)
    text += names.unitName + "が\n" + count(report.withered) + "しおれちゃったニャ";
  else
    text += "\n育った" + names.unitName + "はいないニャ";
  // Grown and withered both count: 3 and 2 show 5匹; at 0 the coins go unmentioned.
  const int waiting = report.readyGrown + report.readyWithered;
  if (waiting == 0) return text + "\nもう少し待つニャ";
  return text + "\n収穫を待っているのは" + count(waiting) + "\n" + names.coinName + "はあわせて" +
         std::to_string(report.readyCoins) + "ニャ！";
}

std::string nextStepText(int seedsHeld) {
  if (seedsHeld > 0)
    return "まずは持っている種を\n種まきアイコンから\n畑にまくニャ！\n種がなくなったら\n研究所で作るニャ";
  return "まずは研究所で\n種を作って\n畑にまくニャ！";
}
