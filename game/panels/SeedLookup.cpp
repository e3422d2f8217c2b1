/*
 * Each function calls the plist reader for seed.plist on every call and keeps no state between
 * calls. A list that cannot be read gives an empty result, the same as no match.
 */
#include "panels/SeedLookup.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "engine/plist.h"
#include "resources/ResourcesManager.h"

namespace SeedLookup {

std::vector<int> seedKindsGrowing(int unitKind) {
  std::vector<int> seeds;
  const engine::PlistResult list =
      engine::readPlistFile(ResourcesManager::sharedManager()->getDataFilePath() + "/seed.plist");
  if (!list.ok()) return seeds;
  for (const auto& [key, entry] : list.root.asDict()) {
    int seedKind = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), seedKind);
    // The whole key must parse: "12" passes, "12a" stops early, and an empty or overflowing key
    // sets the error.
    if (error != std::errc() || end != key.data() + key.size()) continue;
    for (const engine::PlistValue& kind : entry["growType"].asArray())
      if (kind.asInt(-1) == unitKind) {
        seeds.push_back(seedKind);
        // Stopping at the first match keeps a kind repeated in one array from adding its seed
        // twice.
        break;
      }
  }
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

std::string seedName(int seedKind) {
  const engine::PlistResult list =
      engine::readPlistFile(ResourcesManager::sharedManager()->getDataFilePath() + "/seed.plist");
  if (!list.ok()) return "";
  return list.root[std::to_string(seedKind)]["name"].asString();
}

}  // namespace SeedLookup
