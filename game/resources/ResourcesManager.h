// Content directories, theme names and the tutorial guide's texts.
//
// Every content path is a format whose first "%s" is the layout directory (layouts, atlases,
// pictures) or the data directory (data property lists). The layout directory comes from the
// preference "CSB_DIR" and selects the theme: its data directory, its names for the product, the
// creature, the guide, the coin and the collection book, and the font of texts drawn outside the
// layout files. Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/ref.h"

class ResourcesManager : public engine::Ref {
 public:
  // The names that the tutorial texts' placeholders are replaced with.
  struct ThemeNames {
    std::string appName;
    std::string unitName;
    std::string naviName;
    std::string coinName;
    std::string bookName;
  };

  // The process-wide manager, created and initialised on the first call; never destroyed.
  static ResourcesManager* sharedManager();

  ~ResourcesManager() override = default;
  // Builds the tutorial text table.
  virtual bool init();
  virtual int getMotionResources();

  // The layout directory: the preference "CSB_DIR", or "csb2" when it is absent. Read on every
  // call.
  std::string getCsbFilePath() const;
  // The data directory belonging to the layout directory: "data2", "data3" or "data".
  std::string getDataFilePath() const;
  // The pages of a tutorial text number (0 ... 13) with the theme's names written in, last page
  // first. A number the table does not hold gives an empty list.
  std::vector<std::string> getTutoTextList(int number) const;
  // The TrueType font of the theme for texts drawn outside the layout files.
  std::string getThemeFontPath() const;
  // The theme names of the current layout directory.
  ThemeNames getThemeNames() const;

  // Mappings from a layout directory, for callers that already hold one.
  static std::string dataDirectoryFor(const std::string& layoutDirectory);
  static std::string fontPathFor(const std::string& layoutDirectory);
  static ThemeNames themeNamesFor(const std::string& layoutDirectory);

 private:
  // Tutorial text number -> its pages in page order, placeholders still in them.
  std::map<int, std::vector<std::string>> tutoTexts;
};
