// What binutils' listings say about a shared library: its NEEDED entries, its dynamic symbols and
// its program headers (nm -D, readelf -d and -lW of the build's toolchain).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {

// What the command printed on its standard output; *exitCode its exit code.
std::string runCommand(const std::string& command, int* exitCode);

// The NEEDED entries of a library's dynamic section, in order.
std::vector<std::string> neededOf(const std::string& library);

enum class Symbols { kDefined, kUndefined };
// The names of the library's dynamic symbols, without their version ("memcpy@GLIBC_2.17" is
// "memcpy"). Undefined weak references (which may stay unresolved) are left out.
std::set<std::string> dynamicSymbols(const std::string& library, Symbols which);

struct LoadSegment {
  std::uint64_t offset = 0, address = 0, align = 0;
};
std::vector<LoadSegment> loadSegments(const std::string& library);

}  // namespace velmora::testing
