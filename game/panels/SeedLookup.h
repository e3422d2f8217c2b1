// Which seeds grow a unit kind: the reverse of the seed list's "growType" arrays; and a seed's name. The
// collection book and the unit detail show these seeds beside a discovered unit. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace SeedLookup {
// Every seed kind whose "growType" array in the seed list (data directory) holds `unitKind`,
// ascending. An entry without "growType" grows nothing; a key that is not a number is skipped.
std::vector<int> seedKindsGrowing(int unitKind);
// The seed list's "name" of `seedKind` ("ふつうの種"), or "" when the list has no such seed.
std::string seedName(int seedKind);
}  // namespace SeedLookup
