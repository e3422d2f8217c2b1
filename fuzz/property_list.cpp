// Property lists (data tables and the preferences file), and writing back what was read: whatever
// was read, strictly or keeping the readable entries, writes to a list that reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  for (engine::BadEntries bad : {engine::BadEntries::Fail, engine::BadEntries::Skip}) {
    engine::PlistResult result = engine::parsePlist(xml, "fuzz.plist", bad);
    if (!result.ok()) continue;
    const std::string written = engine::writePlist(result.root);
    const engine::PlistResult again = engine::parsePlist(written, "again.plist");
    if (!again.ok() || !engine::isXmlText(written)) __builtin_trap();
    if (engine::writePlist(again.root) != written) __builtin_trap();
  }
  return 0;
}
