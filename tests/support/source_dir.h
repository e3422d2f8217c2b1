// Where a test finds the source tree (its shipped content, docs and tools).
#pragma once

#include <string>

namespace velmora::testing {

// The source tree's root: VELMORA_SOURCE_DIR when it is set (ctest sets it), else the tree the test
// program was built from, so that a program run on its own finds the shipped content too.
std::string sourceDir();

}  // namespace velmora::testing
