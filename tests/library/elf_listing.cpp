/*
 * Runs readelf and nm through the shell and turns their text into names and numbers that tests can
 * compare. Each reader builds a command line, has runCommand capture the whole output, then walks
 * it line by line, skipping lines that lack the expected shape. The readers don't look at the exit
 * code, so a tool that prints nothing gives an empty result.
 */
#include "elf_listing.h"

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace velmora::testing {

std::string runCommand(const std::string& command, int* exitCode) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  std::string out;
  // *exitCode stays as the caller set it when no pipe opens, hence the callers' initial -1.
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  // release() gives up ownership first, so the deleter can't close the stream a second time.
  const int status = ::pclose(pipe.release());
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::vector<std::string> neededOf(const std::string& library) {
  int code = -1;
  const std::string dump = runCommand(std::string("'") + VELMORA_READELF + "' -d '" + library + "'", &code);
  std::vector<std::string> needed;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    const auto begin = line.find('[');
    const auto end = line.find(']');
    // Other entries, such as the library's own SONAME, also have brackets, so the tag must match
    // too.
    if (line.find("(NEEDED)") != std::string::npos && begin != std::string::npos && end > begin)
      needed.push_back(line.substr(begin + 1, end - begin - 1));
  }
  return needed;
}

std::set<std::string> dynamicSymbols(const std::string& library, Symbols which) {
  int code = -1;
  const std::string option = which == Symbols::kDefined ? "--defined-only" : "--undefined-only";
  const std::string listing =
      runCommand(std::string("'") + VELMORA_NM + "' -D " + option + " '" + library + "'", &code);
  std::set<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // "[<address>] <type> <name>[@[@]<version>]"
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string part; fields >> part;) parts.push_back(part);
    if (parts.size() < 2) continue;
    const std::string& type = parts[parts.size() - 2];
    if (which == Symbols::kUndefined && (type == "w" || type == "v")) continue;
    std::string name = parts.back();
    // Without an '@', find gives npos and substr keeps the whole name.
    name = name.substr(0, name.find('@'));
    names.insert(name);
  }
  return names;
}

std::vector<LoadSegment> loadSegments(const std::string& library) {
  int code = -1;
  const std::string dump = runCommand(std::string("'") + VELMORA_READELF + "' -lW '" + library + "'", &code);
  std::vector<LoadSegment> segments;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    // "  LOAD 0x000000 0x0000000000000000 0x0000000000000000 0x0a1b2c 0x0a1b2c R E 0x4000"
    std::istringstream fields(line);
    std::string type;
    if (!(fields >> type) || type != "LOAD") continue;
    std::vector<std::string> parts;
    for (std::string part; fields >> part;) parts.push_back(part);
    if (parts.size() < 6) continue;
    LoadSegment s;
    s.offset = std::stoull(parts[0], nullptr, 16);
    s.address = std::stoull(parts[1], nullptr, 16);
    // Flags split into a varying number of fields ("R E" is two, "RW" one), so the alignment is
    // taken from the end: 0x4000 gives 16384.
    s.align = std::stoull(parts.back(), nullptr, 16);
    segments.push_back(s);
  }
  return segments;
}

}  // namespace velmora::testing
