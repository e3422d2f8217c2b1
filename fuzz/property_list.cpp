// Property lists (data tables and the preferences file), and writing back what was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  engine::PlistResult result = engine::parsePlist(xml, "fuzz.plist");
  if (result.ok()) {
    // What was read writes back to a list that reads again.
    if (!engine::parsePlist(engine::writePlist(result.root), "again.plist").ok()) __builtin_trap();
  }
  return 0;
}
