/*
 * Collects the known unit kinds and furniture types from two plist tables. If either is unreadable
 * or yields no usable entry, the result is empty, so that nobody checks a game against half the
 * content.
 */
#include "data/ContentKinds.h"

#include <engine/plist.h>

#include <charconv>
#include <string>

#include "resources/ResourcesManager.h"

namespace velmora::save {
namespace {

// The number must use up the whole text: "12" gives 12, while "12a", an empty key and a value
// beyond 32 bits are refused.
bool decimalKey(const std::string& text, std::int32_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<ContentKinds> readContentKinds() {
  const std::string data = ResourcesManager::sharedManager()->getDataFilePath();
  const engine::PlistResult units = engine::readPlistFile(data + "/tumbit.plist");
  const engine::PlistResult pieces = engine::readPlistFile(data + "/furniture.plist");
  if (!units.ok() || !pieces.ok()) return std::nullopt;
  ContentKinds kinds;
  for (const auto& [key, entry] : units.root.asDict()) {
    std::int32_t kind = 0;
    if (decimalKey(key, kind)) kinds.unitKinds.insert(kind);
  }
  for (const auto& [key, entry] : pieces.root.asDict()) {
    std::int32_t id = 0;
    // A piece without an integer type is left out, not given a default.
    if (decimalKey(key, id) && entry["type"].type() == engine::PlistValue::Type::Integer)
      kinds.furnitureTypes[id] = std::int32_t(entry["type"].asInt());
  }
  if (kinds.unitKinds.empty() || kinds.furnitureTypes.empty()) return std::nullopt;
  return kinds;
}

}  // namespace velmora::save
