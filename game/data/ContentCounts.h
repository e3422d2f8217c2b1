// The content's counts, written by tools/tablegen/tablegen.py from its tables: change them there
// and run it (the test GeneratedTables.MatchTheGenerator fails when this file differs from what it
// writes). The game, the art generator, the benchmarks and the tests derive every count of seeds,
// unit kinds, book entries and house visitors from here. The machine's breaking tap is the game's
// own rule, stated in machine/MachineRules.h, which this header includes.
#pragma once

#include "machine/MachineRules.h"

namespace content {

// Seed kinds 1 ... kSeedKinds; seed s grows one of the unit kinds
// kKindsPerSeed * (s - 1) + 1 ... kKindsPerSeed * s, chosen by the light.
inline constexpr int kSeedKinds = 10;
inline constexpr int kKindsPerSeed = 5;
// Unit kinds 1 ... kUnitKinds, and the withered unit a late harvest gives.
inline constexpr int kUnitKinds = 50;
inline constexpr int kWitheredKind = 99;
// The collection book: every unit kind and the withered unit, kBookSlotsPerPage to a page; the
// withered unit takes the last slot of the last page.
inline constexpr int kBookEntries = 51;
inline constexpr int kBookSlotsPerPage = 9;
inline constexpr int kBookPages = 6;
// Visitors drawn from the collection book each time the house opens.
inline constexpr int kHouseVisitors = 5;

}  // namespace content
