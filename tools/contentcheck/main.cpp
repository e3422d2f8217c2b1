// contentcheck: checks the layouts, timelines, atlases and property lists under content folders.
//
//   contentcheck [--content DIR ...] [--default-font PATH]
//
// Folders are searched in the order given, like the game's search paths (default: "content").
// Prints one line per problem and a summary; exits 1 when there is any problem, 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/content_check.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: contentcheck [--content DIR ...] [--default-font PATH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  engine::ContentCheckOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--content" || arg == "--default-font") && i + 1 < argc) {
      (arg == "--content" ? options.contentDirs.emplace_back(argv[++i]) : options.defaultFont = argv[++i]);
    } else {
      return usage();
    }
  }
  if (options.contentDirs.empty()) options.contentDirs.emplace_back("content");
  const engine::ContentReport report = engine::checkContent(options);
  for (const auto& p : report.problems) std::printf("%s: %s\n", p.file.c_str(), p.message.c_str());
  std::printf("%d layouts, %d property lists (%d atlases), %zu problems\n", report.layouts,
              report.propertyLists, report.atlases, report.problems.size());
  return report.ok() ? 0 : 1;
}
