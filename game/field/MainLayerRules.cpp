// The light and water rules: how the facility levels shape a newly planted unit. The
// tables are read from their files at each planting.
#include <string>

#include "engine/clock.h"
#include "engine/plist.h"
#include "field/MainLayer.h"
#include "resources/ResourcesManager.h"

int MainLayer::choiceGrowTypeByLight() {
  const std::string path = ResourcesManager::sharedManager()->getDataFilePath() + "/light.plist";
  const engine::PlistResult table = engine::readPlistFile(path);
  const engine::PlistValue::Array& weights = table.root[std::to_string(shineLevel)]["grow"].asArray();
  const int n = static_cast<int>(1 + engine::uniformRandom() * 100);
  std::int64_t sum = 0;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    sum += weights[k].asInt();
    if (sum >= n) return static_cast<int>(k);
  }
  return static_cast<int>(weights.size());
}

int MainLayer::growMinusByWater() {
  const std::string path = ResourcesManager::sharedManager()->getDataFilePath() + "/water.plist";
  const engine::PlistResult table = engine::readPlistFile(path);
  return static_cast<int>(table.root[std::to_string(waterLevel)]["grow"].asInt());
}
