// The phone's library as a phone's loader takes it: every LOAD segment aligned to the largest
// memory page of the ABI's phones, and, in an ARM build, every symbol it leaves undefined one that
// the phone offers: Android's C library at API 24 (android/, per ABI), or a library shipped beside
// it (the C++ runtime and the third-party libraries it needs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elf_listing.h"

namespace {

using velmora::testing::Symbols;

TEST(PhoneLibrary, EveryLoadSegmentIsAlignedToTheLargestPage) {
  const auto segments = velmora::testing::loadSegments(VELMORA_LIBRARY);
  ASSERT_FALSE(segments.empty()) << "readelf found no LOAD segment in " << VELMORA_LIBRARY;
  for (const auto& s : segments) {
    EXPECT_GE(s.align, std::uint64_t(VELMORA_PHONE_PAGE_SIZE)) << std::hex << "segment at 0x" << s.address;
    // The loader maps the file's pages at the segment's address, so both sit alike in a page.
    EXPECT_EQ(s.offset % VELMORA_PHONE_PAGE_SIZE, s.address % VELMORA_PHONE_PAGE_SIZE)
        << std::hex << "segment at 0x" << s.address;
  }
}

#ifdef VELMORA_ANDROID_LIBC_SYMBOLS

// Names that glibc's headers make of a call for which bionic's headers make another one; the
// check looks the bionic name up instead. "" marks a name that the phone's toolchain resolves in
// its own runtime rather than in the C library.
const std::map<std::string, std::string> kGlibcToBionic = {
    {"__errno_location", "__errno"},     // errno
    {"__assert_fail", "__assert2"},      // assert()
    {"__ctype_b_loc", "_ctype_"},        // isalpha() and the other <ctype.h> tests
    {"__ctype_tolower_loc", "tolower"},  // tolower() through glibc's table
    {"__ctype_toupper_loc", "toupper"},  // toupper() through glibc's table
    {"__isoc99_sscanf", "sscanf"},       // glibc's C99 scanf family
    {"__isoc99_fscanf", "fscanf"},
    {"__isoc99_vsscanf", "vsscanf"},
    {"__xpg_strerror_r", "strerror_r"},  // the POSIX strerror_r
    {"__xpg_basename", "basename"},
    {"__libc_single_threaded", ""},  // libstdc++'s headers test it; libc++'s have no such name
    {"__getauxval", "getauxval"},    // libgcc's atomics on arm64 ask for the processor's features
    {"__localtime64_r", "localtime_r"},  // localtime_r with a 64-bit time_t on a 32-bit ABI
    // thread_local on 32-bit ARM: bionic resolves ELF TLS itself only from API 29; below it the
    // NDK's compiler emulates it with its own runtime's __emutls_get_address.
    {"__tls_get_addr", ""},
};

// glibc's other systematic renames: the fortify checks (__memcpy_chk for memcpy) and, with a 64-bit
// time_t on a 32-bit ABI, the 64-bit time forms (__clock_gettime64, __stat64_time64 for
// clock_gettime and stat: bionic's 32-bit ABI keeps the 32-bit calls under the plain names).
std::string bionicNameOf(const std::string& name) {
  if (const auto it = kGlibcToBionic.find(name); it != kGlibcToBionic.end()) return it->second;
  std::string plain = name;
  auto strip = [&plain](const std::string& prefix, const std::string& suffix) {
    if (plain.size() > prefix.size() + suffix.size() && plain.rfind(prefix, 0) == 0 &&
        plain.compare(plain.size() - suffix.size(), suffix.size(), suffix) == 0)
      plain = plain.substr(prefix.size(), plain.size() - prefix.size() - suffix.size());
  };
  strip("__", "_chk");
  strip("__", "64_time64");
  strip("__", "_time64");
  strip("__", "64");
  return plain;
}

std::set<std::string> readList(const std::string& path) {
  std::set<std::string> names;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.insert(line);
  return names;
}

// The libraries of glibc itself: a phone has its own C library instead.
bool isGlibc(const std::string& soname) {
  for (const char* name : {"libc.so", "libm.so", "libdl.so", "libpthread.so", "librt.so", "ld-linux"})
    if (soname.rfind(name, 0) == 0) return true;
  return false;
}

// Where the target's libraries lie (a ':'-list of folders); "" when a NEEDED entry is in none.
std::string findLibrary(const std::string& soname) {
  std::istringstream dirs(VELMORA_TARGET_LIBRARY_DIRS);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string path = dir + "/" + soname;
    if (std::ifstream(path)) return path;
  }
  return "";
}

TEST(PhoneLibrary, EveryUndefinedSymbolIsOneThePhoneOffers) {
  const std::set<std::string> libc = readList(VELMORA_ANDROID_LIBC_SYMBOLS);
  ASSERT_GT(libc.size(), 1000u) << VELMORA_ANDROID_LIBC_SYMBOLS;
  std::set<std::string> shipped;  // what the libraries shipped beside it define
  for (const std::string& soname : velmora::testing::neededOf(VELMORA_LIBRARY)) {
    if (isGlibc(soname)) continue;
    const std::string path = findLibrary(soname);
    ASSERT_FALSE(path.empty()) << soname << " is in none of " << VELMORA_TARGET_LIBRARY_DIRS;
    const auto defined = velmora::testing::dynamicSymbols(path, Symbols::kDefined);
    shipped.insert(defined.begin(), defined.end());
  }
  std::ostringstream missing;
  for (const std::string& name : velmora::testing::dynamicSymbols(VELMORA_LIBRARY, Symbols::kUndefined)) {
    if (shipped.count(name)) continue;
    const std::string bionic = bionicNameOf(name);
    if (bionic.empty() || libc.count(bionic)) continue;
    missing << name << (bionic != name ? " (" + bionic + ")" : "") << "\n";
  }
  EXPECT_EQ(missing.str(), "") << "undefined in " << VELMORA_LIBRARY
                               << " and offered neither by Android's C library nor by a library beside it";
}

#endif

}  // namespace
