// The data tables of the product theme, read from the source tree exactly as the game reads them:
// every key the screens look up is there with the right type, every draw of the light and of the
// seed machine lands inside its data, and the balance keeps its promises (every kind can be found,
// prices rise with the level, the tutorial's purchase is covered).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/ContentCounts.h"
#include "engine/plist.h"
#include "support/source_dir.h"

namespace {

using engine::PlistValue;

// The key checks want exactly "1" to "10" in the light, water, mad and god tables, and the level
// loops run up to and including this number, so a level added to the tables has to be counted here
// too.
constexpr int kLevels = 10;
using content::kSeedKinds;
using content::kUnitKinds;
using content::kWitheredKind;
// Written out here rather than read from the game, so a change of the starting coins has to be
// repeated for the tutorial purchase check to mean anything.
constexpr int kNewGameCoins = 300;

std::string dataDirectory() { return velmora::testing::sourceDir() + "/content/data2/"; }

// Loads one table; a missing or broken file fails the calling test.
PlistValue loadTable(const std::string& name) {
  engine::PlistResult result = engine::readPlistFile(dataDirectory() + name);
  // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function returning
  // void. The failure is recorded and the caller goes on with whatever root the reader gave.
  EXPECT_TRUE(result.ok()) << name << ": " << result.error;
  EXPECT_EQ(result.root.type(), PlistValue::Type::Dict) << name;
  return result.root;
}

// A set makes the comparison with decimalKeys independent of the order in the file, and it fails
// on a missing key as well as on an extra one.
std::set<std::string> keysOf(const PlistValue& dict) {
  std::set<std::string> keys;
  for (const auto& entry : dict.asDict()) keys.insert(entry.first);
  return keys;
}

// Both ends are included. The sets sort as text, "10" before "2", which does no harm because both
// sides of a comparison sort alike. A key written "01" does not match "1".
std::set<std::string> decimalKeys(int first, int last) {
  std::set<std::string> keys;
  for (int k = first; k <= last; ++k) keys.insert(std::to_string(k));
  return keys;
}

// Strict about the stored type: a Real fails here even when its value is whole. The scales use
// isNumber, which takes both.
bool isInteger(const PlistValue& v) { return v.type() == PlistValue::Type::Integer; }
bool isNumber(const PlistValue& v) {
  return v.type() == PlistValue::Type::Integer || v.type() == PlistValue::Type::Real;
}
bool isText(const PlistValue& v) {
  return v.type() == PlistValue::Type::String && !v.asString().empty();
}

// Element types are not checked here. The seed and machine tests check them separately on their
// own arrays.
std::vector<int> intArray(const PlistValue& v) {
  std::vector<int> out;
  for (const PlistValue& item : v.asArray()) out.push_back(static_cast<int>(item.asInt()));
  return out;
}

// The light's draw: index of the first running sum that reaches the roll n (1 ... 100), or the
// number of weights when none does.
int lightIndex(const std::vector<int>& weights, int n) {
  // With weights {70, 30} the rolls 1 to 70 give index 0 and 71 to 100 give index 1. With {50, 30}
  // the roll 90 passes both sums, 50 and 80, and gives 2, one past the last weight. A weight of
  // zero leaves the sum unchanged and so is never drawn by a roll of 1 or more.
  int sum = 0;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    sum += weights[k];
    if (sum >= n) return static_cast<int>(k);
  }
  return static_cast<int>(weights.size());
}

// The seed machine's draw: its running sum starts at 1; past the end it gives one kind more.
int machineSeed(const std::vector<int>& weights, int r) {
  // The head start of 1 moves each boundary up by one: {60, 40} gives kind 1 for the rolls 1 to 61
  // and kind 2 for 62 to 101. Kinds count from 1, unlike the light's indices, which count from 0.
  int acc = 1;
  int kind = 1;
  for (int w : weights) {
    acc += w;
    if (acc >= r) return kind;
    ++kind;
  }
  return kind;
}

// Seed kind -> its "growType" list.
std::map<int, std::vector<int>> growTypes(const PlistValue& seeds) {
  // Keys become numbers, so the lists are visited in numeric order. The position inside a list
  // matters as much as the kind stored there, since it is the index the light draws.
  std::map<int, std::vector<int>> lists;
  for (const auto& [key, seed] : seeds.asDict())
    lists[std::atoi(key.c_str())] = intArray(seed["growType"]);
  return lists;
}

// The light's draw takes no account of the seed, so an index is valid for all seeds only if it
// fits the shortest list. Without any list the result stays SIZE_MAX.
std::size_t shortestList(const std::map<int, std::vector<int>>& lists) {
  std::size_t shortest = SIZE_MAX;
  for (const auto& entry : lists) shortest = std::min(shortest, entry.second.size());
  return shortest;
}

TEST(SeedList, HoldsEverySeedKindWithEveryKey) {
  const PlistValue seeds = loadTable("seed.plist");
  EXPECT_EQ(keysOf(seeds), decimalKeys(1, kSeedKinds));
  for (const auto& [key, seed] : seeds.asDict()) {
    SCOPED_TRACE("seed " + key);
    EXPECT_TRUE(isText(seed["name"]));
    ASSERT_TRUE(isInteger(seed["price"]));
    EXPECT_GT(seed["price"].asInt(), 0);
    ASSERT_TRUE(isInteger(seed["grow"]));
    // The grow value is split by integer division into three stages, as the water test does it: 3
    // / 3 leaves one step for each, while 2 / 3 would leave none.
    EXPECT_GE(seed["grow"].asInt(), 3) << "each of the first three stages needs a step";
    for (const char* scale : {"fromScale", "toScale"}) {
      ASSERT_EQ(seed[scale].type(), PlistValue::Type::Array) << scale;
      // Exactly the first five entries are checked below; a longer array passes. The size is
      // asserted first so that the loop never indexes past the end.
      ASSERT_GE(seed[scale].size(), 5u) << scale;
      for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(isNumber(seed[scale][i])) << scale << " " << i;
        EXPECT_GT(seed[scale][i].asDouble(), 0.0) << scale << " " << i;
      }
    }
    ASSERT_EQ(seed["growType"].type(), PlistValue::Type::Array);
    EXPECT_GT(seed["growType"].size(), 0u);
    for (const PlistValue& kind : seed["growType"].asArray()) EXPECT_TRUE(isInteger(kind));
  }
}

TEST(SeedList, NamesUnitKindsOfTheCatalogueOnly) {
  const PlistValue units = loadTable("tumbit.plist");
  for (const auto& [seed, kinds] : growTypes(loadTable("seed.plist"))) {
    for (int kind : kinds) {
      EXPECT_GE(kind, 1) << "seed " << seed;
      EXPECT_LE(kind, kUnitKinds) << "seed " << seed;
      // Being in range does not prove that the catalogue has an entry, so the kind is also looked
      // up under its text key.
      EXPECT_FALSE(units[std::to_string(kind)].isNone()) << "seed " << seed << " kind " << kind;
    }
  }
}

TEST(UnitCatalogue, HoldsEveryUnitKindAndTheWitheredUnit) {
  const PlistValue units = loadTable("tumbit.plist");
  std::set<std::string> expected = decimalKeys(1, kUnitKinds);
  // The withered kind is stored in the same catalogue as the kinds that grow. Any key beyond these
  // fails the exact comparison.
  expected.insert(std::to_string(kWitheredKind));
  EXPECT_EQ(keysOf(units), expected);
  std::set<std::string> names;
  for (const auto& [key, unit] : units.asDict()) {
    SCOPED_TRACE("kind " + key);
    EXPECT_TRUE(isText(unit["name"]));
    EXPECT_TRUE(isText(unit["explain"]));
    ASSERT_TRUE(isInteger(unit["price"]));
    EXPECT_GT(unit["price"].asInt(), 0);
    // insert() reports false in second when the name is already in the set, so the later of two
    // equal names fails. The withered unit's name takes part as well.
    EXPECT_TRUE(names.insert(unit["name"].asString()).second) << "name used twice";
  }
  EXPECT_EQ(units[std::to_string(kWitheredKind)]["price"].asInt(), 1)
      << "a withered unit pays one coin whether it withered in the field or was loaded as such";
}

TEST(UnitCatalogue, RarerKindsOfASeedPayMore) {
  const PlistValue units = loadTable("tumbit.plist");
  for (const auto& [seed, kinds] : growTypes(loadTable("seed.plist"))) {
    // Each kind is compared with its neighbour before it, so the order of the list is the order of
    // rarity. Prices of 10, 25 and 25 would fail at index 2, because the rise must be strict.
    for (std::size_t i = 1; i < kinds.size(); ++i) {
      EXPECT_GT(units[std::to_string(kinds[i])]["price"].asInt(),
                units[std::to_string(kinds[i - 1])]["price"].asInt())
          << "seed " << seed << " index " << i;
    }
  }
}

// Light, water and machine tables share their level keys and their "price" entries.
class LevelTable : public ::testing::TestWithParam<const char*> {};

TEST_P(LevelTable, TenLevelsWithPricesRisingWithTheLevel) {
  const PlistValue table = loadTable(GetParam());
  EXPECT_EQ(keysOf(table), decimalKeys(1, kLevels));
  // Starting at -1 lets level 1 cost nothing while still refusing a negative price. From level 2
  // on the price must be above zero and above the level before.
  std::int64_t previous = -1;
  for (int level = 1; level <= kLevels; ++level) {
    const PlistValue& row = table[std::to_string(level)];
    ASSERT_TRUE(isInteger(row["price"])) << "level " << level;
    const std::int64_t price = row["price"].asInt();
    if (level >= 2) {
      EXPECT_GT(price, 0) << "level " << level << " must be purchasable";
    }
    EXPECT_GT(price, previous) << "level " << level;
    previous = price;
  }
}

INSTANTIATE_TEST_SUITE_P(Facilities, LevelTable,
                         ::testing::Values("light.plist", "water.plist", "mad.plist"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           // Test names may not contain a dot, so "light.plist" becomes "light".
                           std::string name = param.param;
                           return name.substr(0, name.find('.'));
                         });

TEST(LightTable, EveryRowSumsToAHundredAndFitsTheShortestKindList) {
  const PlistValue light = loadTable("light.plist");
  const std::size_t shortest = shortestList(growTypes(loadTable("seed.plist")));
  for (int level = 1; level <= kLevels; ++level) {
    SCOPED_TRACE("light level " + std::to_string(level));
    const PlistValue& grow = light[std::to_string(level)]["grow"];
    ASSERT_EQ(grow.type(), PlistValue::Type::Array);
    const std::vector<int> weights = intArray(grow);
    ASSERT_FALSE(weights.empty());
    // A weight beyond the shortest list would let the light draw an index for which some seed has
    // no kind.
    EXPECT_LE(weights.size(), shortest);
    int sum = 0;
    for (int w : weights) {
      EXPECT_GE(w, 0);
      sum += w;
    }
    // At least 100 is what the draw needs, so that the roll 100 still finds an index. A larger sum
    // passes, but its surplus is never rolled: {60, 50} gives index 1 for only 40 of the 100
    // rolls.
    EXPECT_GE(sum, 100);
    for (int n = 1; n <= 100; ++n) {
      EXPECT_LT(lightIndex(weights, n), static_cast<int>(shortest)) << "roll " << n;
    }
  }
}

TEST(LightTable, HigherLevelsNeverMakeTheFirstKindMoreLikely) {
  const PlistValue light = loadTable("light.plist");
  for (int level = 2; level <= kLevels; ++level) {
    const auto lower = intArray(light[std::to_string(level - 1)]["grow"]);
    const auto upper = intArray(light[std::to_string(level)]["grow"]);
    // Stricter than the test's name: the first weight has to fall at each level, and an equal one
    // fails. The row may keep its length or grow, but a shorter one would take away its last
    // index.
    EXPECT_LT(upper.front(), lower.front()) << "level " << level;
    EXPECT_GE(upper.size(), lower.size()) << "level " << level;
  }
}

TEST(WaterTable, ShorteningRisesAndLeavesEveryStageOfEverySeedAStep) {
  const PlistValue water = loadTable("water.plist");
  const PlistValue seeds = loadTable("seed.plist");
  std::int64_t previous = -1;
  for (int level = 1; level <= kLevels; ++level) {
    const PlistValue& grow = water[std::to_string(level)]["grow"];
    ASSERT_TRUE(isInteger(grow)) << "water level " << level;
    const int value = static_cast<int>(grow.asInt());
    EXPECT_GE(value, 0) << "water level " << level;
    // Equal values on neighbouring levels pass here, unlike the prices, which must rise strictly.
    EXPECT_GE(value, previous) << "water level " << level;
    previous = value;
    // A stage shortened to zero or less would also move the withering threshold forward.
    for (const auto& [key, seed] : seeds.asDict()) {
      // The two divisions round down separately, and the order matters: grow 10 with water 5 gives
      // 3 - 1 = 2 steps, whereas (10 - 5) / 3 would give 1. Keep this in step with the way a unit
      // shortens its stages.
      const int stage = static_cast<int>(seed["grow"].asInt()) / 3 - value / 3;
      EXPECT_GE(stage, 1) << "water level " << level << " seed " << key;
    }
  }
}

TEST(MachineTable, EveryRollOfEveryLevelYieldsAKnownSeedKind) {
  const PlistValue god = loadTable("god.plist");
  const PlistValue seeds = loadTable("seed.plist");
  EXPECT_EQ(keysOf(god), decimalKeys(1, kLevels));
  for (int level = 1; level <= kLevels; ++level) {
    SCOPED_TRACE("machine level " + std::to_string(level));
    const PlistValue& row = god[std::to_string(level)];
    // A machine level is a bare array of weights, not a dictionary with a price, which is why this
    // table is not among the LevelTable parameters.
    ASSERT_EQ(row.type(), PlistValue::Type::Array);
    ASSERT_GT(row.size(), 0u);
    for (const PlistValue& w : row.asArray()) {
      EXPECT_TRUE(isInteger(w));
      EXPECT_GE(w.asInt(), 0);
    }
    // 101 is the roll of a uniform number of exactly 1.
    for (int r = 1; r <= 101; ++r) {
      const int seed = machineSeed(intArray(row), r);
      EXPECT_GE(seed, 1) << "roll " << r;
      // The weights need not add up to 100. A row {40, 30} reaches 71, so the rolls 72 to 101 fall
      // through to kind 3, which is accepted as long as that kind exists.
      EXPECT_LE(seed, kSeedKinds) << "roll " << r;
      EXPECT_FALSE(seeds[std::to_string(seed)].isNone()) << "roll " << r;
    }
  }
}

TEST(MachineTable, HigherLevelsKeepEarlierSeedsAndYieldRarerOnes) {
  const PlistValue god = loadTable("god.plist");
  std::set<int> previous;
  int previousSum = 0;
  for (int level = 1; level <= kLevels; ++level) {
    std::set<int> offered;
    int sum = 0;  // the sum of the seed kinds over all 100 rolls: 100 x the expected kind
    for (int r = 1; r <= 100; ++r) {
      const int seed = machineSeed(intArray(god[std::to_string(level)]), r);
      offered.insert(seed);
      sum += seed;
    }
    // Empty at level 1, so nothing is required there. Later a seed may become rarer, but it must
    // still come up for at least one of the 100 rolls.
    for (int seed : previous) {
      EXPECT_TRUE(offered.count(seed)) << "level " << level << " seed " << seed;
    }
    // If 50 rolls give kind 1 and 50 give kind 2, the sum is 150. It has to rise with each level,
    // so a change that only adds low kinds fails.
    EXPECT_GT(sum, previousSum) << "level " << level;
    previous = offered;
    previousSum = sum;
  }
  // After the loop this holds the seeds of the highest level, so that level alone must offer all
  // kinds.
  EXPECT_EQ(previous.size(), static_cast<std::size_t>(kSeedKinds));
}

TEST(Balance, EveryUnitKindCanBeGrown) {
  const auto lists = growTypes(loadTable("seed.plist"));
  const PlistValue light = loadTable("light.plist");
  const PlistValue god = loadTable("god.plist");
  std::set<int> seedsOffered;
  for (int level = 1; level <= kLevels; ++level) {
    for (int r = 1; r <= 100; ++r)
      seedsOffered.insert(machineSeed(intArray(god[std::to_string(level)]), r));
  }
  std::set<int> indices;
  for (int level = 1; level <= kLevels; ++level) {
    for (int n = 1; n <= 100; ++n)
      indices.insert(lightIndex(intArray(light[std::to_string(level)]["grow"]), n));
  }
  std::set<int> grown;
  for (int seed : seedsOffered) {
    const auto found = lists.find(seed);
    ASSERT_NE(found, lists.end()) << "seed " << seed;
    for (int index : indices) {
      // Indices are collected over all light levels and paired with each offered seed, whatever
      // levels the two came from. An index past the end of this seed's list grows nothing and is
      // skipped.
      if (index < static_cast<int>(found->second.size())) grown.insert(found->second[index]);
    }
  }
  for (int kind = 1; kind <= kUnitKinds; ++kind) EXPECT_TRUE(grown.count(kind)) << "kind " << kind;
}

TEST(Balance, TutorialPlantingAndLightPurchaseStayInsideTheTables) {
  // The tutorial plants the first break's seed kind s with kind index s - 1, harvests it five times
  // after the first unit (seed 1, index 0), then buys light level 2 whatever the coins are.
  const auto lists = growTypes(loadTable("seed.plist"));
  const PlistValue units = loadTable("tumbit.plist");
  const PlistValue god = loadTable("god.plist");
  const std::int64_t lightTwo = loadTable("light.plist")["2"]["price"].asInt();
  const std::int64_t firstUnit = units[std::to_string(lists.at(1).at(0))]["price"].asInt();
  std::set<int> firstBreak;
  // All rolls of machine level 1 are tried, so the checks below hold for whichever seed the first
  // break yields.
  for (int r = 1; r <= 100; ++r) firstBreak.insert(machineSeed(intArray(god["1"]), r));
  for (int seed : firstBreak) {
    const auto& kinds = lists.at(seed);
    // Seed s is planted with index s - 1, so its list needs at least s entries: seed 3 reads
    // kinds[2] and needs three.
    ASSERT_GE(kinds.size(), static_cast<std::size_t>(seed)) << "seed " << seed;
    const std::int64_t planted = units[std::to_string(kinds[seed - 1])]["price"].asInt();
    // With a first unit worth 10 and a planted one worth 20, the player has 300 + 10 + 5 * 20 =
    // 410 coins, and light level 2 may cost no more than that.
    EXPECT_GE(kNewGameCoins + firstUnit + 5 * planted, lightTwo) << "seed " << seed;
  }
}

TEST(FurnitureList, IdsAreGroupedByTypeWithNamesAndPrices) {
  const PlistValue furniture = loadTable("furniture.plist");
  std::map<int, std::vector<int>> idsByType;
  for (const auto& [key, piece] : furniture.asDict()) {
    SCOPED_TRACE("furniture " + key);
    const int id = std::atoi(key.c_str());
    // Turning the key into a number and back catches text that atoi accepts silently: "07" and
    // "7a" both come back as "7".
    EXPECT_EQ(std::to_string(id), key);
    EXPECT_TRUE(isText(piece["name"]));
    ASSERT_TRUE(isInteger(piece["type"]));
    ASSERT_TRUE(isInteger(piece["price"]));
    const int type = static_cast<int>(piece["type"].asInt());
    ASSERT_GE(type, 1);
    ASSERT_LE(type, 5);
    // Each type owns a block of ten ids: type 1 has 1 to 10, type 3 has 21 to 30.
    EXPECT_GT(id, (type - 1) * 10);
    EXPECT_LE(id, type * 10);
    idsByType[type].push_back(id);
  }
  ASSERT_EQ(idsByType.size(), 5u);
  for (auto& [type, ids] : idsByType) {
    SCOPED_TRACE("type " + std::to_string(type));
    // Prices are compared in the order of the ids, and the dictionary need not hand them out by
    // number.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids.front(), (type - 1) * 10 + 1) << "the piece given at the start";
    EXPECT_GE(ids.size(), 5u);
    std::int64_t previous = 0;
    // The first piece of each type is left out, so its price may be anything. The second is
    // compared with 0 and must cost something.
    for (std::size_t i = 1; i < ids.size(); ++i) {
      const std::int64_t price = furniture[std::to_string(ids[i])]["price"].asInt();
      EXPECT_GT(price, previous) << "id " << ids[i];
      previous = price;
    }
  }
}

}  // namespace
