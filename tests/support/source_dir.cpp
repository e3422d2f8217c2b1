/*
 * Resolves the source root at each call; an empty variable counts as unset.
 */
#include "support/source_dir.h"

#include <cstdlib>

namespace velmora::testing {

std::string sourceDir() {
  const char* set = std::getenv("VELMORA_SOURCE_DIR");
  return set && *set ? set : VELMORA_BUILT_FROM;
}

}  // namespace velmora::testing
