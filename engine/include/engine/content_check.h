// The content checker: loads every layout, timeline, atlas and property list under content folders
// and reports what would fail at run time.
//
// Folders are searched in order for every path a file names, the way the run-time search paths
// are. Reported: unreadable or malformed files, layouts with unknown keys or node types, pictures
// that are neither a file nor a frame of some atlas found, missing fonts, timeline tracks and
// events that name missing nodes, atlas sheets that are missing or smaller than their frames.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct ContentProblem {
  std::string file;  // relative to its content folder
  std::string message;
};

struct ContentCheckOptions {
  std::vector<std::string> contentDirs;
  // The font of layout text nodes that name none (Text::setDefaultFontFile); empty: such nodes are
  // reported.
  std::string defaultFont;
};

struct ContentReport {
  std::vector<ContentProblem> problems;
  int layouts = 0, atlases = 0, propertyLists = 0;
  bool ok() const { return problems.empty(); }
};

ContentReport checkContent(const ContentCheckOptions& options);

}  // namespace engine
