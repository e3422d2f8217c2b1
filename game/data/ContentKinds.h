// What the content tables name, for checking a game that comes from outside: the unit kinds
// (tumbit.plist, which the collection book counts too) and the type of every furniture piece
// (furniture.plist), both read from the current theme's data directory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace velmora::save {

struct ContentKinds {
  std::set<std::int32_t> unitKinds;
  std::map<std::int32_t, std::int32_t> furnitureTypes;  // furniture id -> furniture type
};

// Nothing when either table cannot be read.
std::optional<ContentKinds> readContentKinds();

}  // namespace velmora::save
