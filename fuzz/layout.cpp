// Layout files: the JSON format with its nodes, positions and timelines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "layout_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string json(reinterpret_cast<const char*>(data), size);
  engine::detail::LayoutDoc doc;
  std::string error;
  if (!engine::detail::parseLayout(json, "fuzz.csb", doc, error) && error.empty()) __builtin_trap();
  return 0;
}
