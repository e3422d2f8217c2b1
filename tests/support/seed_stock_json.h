// A game state's "seedNum" as the save tool reads and writes it: one stock per seed kind. Tests
// that write a state name the stocks of the first kinds; the others are 0, however many kinds the
// content has.
#pragma once

#include <initializer_list>
#include <string>

#include "data/ContentCounts.h"

namespace velmora::testing {

inline std::string seedNumJson(std::initializer_list<int> firstKinds = {}) {
  std::string json = "[";
  auto stock = firstKinds.begin();
  for (int kind = 1; kind <= content::kSeedKinds; ++kind) {
    if (kind > 1) json += ", ";
    json += std::to_string(stock != firstKinds.end() ? *stock++ : 0);
  }
  return json + "]";
}

}  // namespace velmora::testing
