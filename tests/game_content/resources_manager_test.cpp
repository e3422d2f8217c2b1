// ResourcesManager: theme directories from the "CSB_DIR" preference, theme names and fonts, and the
// tutorial texts with their placeholders written in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/preferences.h"
#include "resources/ResourcesManager.h"

namespace {

// Each test gets its own preferences file in a temporary folder, so writing "CSB_DIR" does not
// leak into the next test. The preferences and the manager are process-wide singletons: the
// preferences must be open before a test sets the layout or asks the manager, and they are closed
// before the folder is deleted. Tests set the layout, call the manager's getters, and in places
// compare the answers with the static functions that take the layout as an argument. The process
// id in the folder name keeps test programs running at the same time apart.
class ResourcesManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("velmora_resources_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    engine::Preferences::instance().open((folder_ / "preferences.xml").string());
  }
  void TearDown() override {
    engine::Preferences::instance().close();
    std::filesystem::remove_all(folder_);
  }
  // The same object serves all tests of the process, so anything it remembered from one theme
  // would show up in a later test.
  static ResourcesManager* manager() { return ResourcesManager::sharedManager(); }

  std::filesystem::path folder_;
};

TEST_F(ResourcesManagerTest, SharedManagerIsOneObject) {
  ResourcesManager* first = ResourcesManager::sharedManager();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, ResourcesManager::sharedManager());
  EXPECT_EQ(first->getMotionResources(), 0);
}

TEST_F(ResourcesManagerTest, AbsentLayoutKeyMeansCsb2AndIsNotWritten) {
  EXPECT_EQ(manager()->getCsbFilePath(), "csb2");
  EXPECT_EQ(manager()->getDataFilePath(), "data2");
  EXPECT_EQ(manager()->getThemeFontPath(), "fonts/KurokaneStd-EB.ttf");
  // This check has to follow the getters, because it shows that falling back to the default did
  // not store it.
  EXPECT_FALSE(engine::Preferences::instance().hasKey("CSB_DIR"));
}

// name only labels the test case. layout is the value written to the preference, and the other two
// fields are the results expected for it.
struct ThemeCase {
  std::string name;
  std::string layout;
  std::string data;
  std::string font;
};

// gtest finds this function by argument-dependent lookup and uses it to print the parameter. The
// quotes keep the empty layout visible in the output.
void PrintTo(const ThemeCase& theme, std::ostream* out) { *out << '"' << theme.layout << '"'; }

// WithParamInterface is used in place of TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class ThemeDirectoryTest : public ResourcesManagerTest,
                           public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(ThemeDirectoryTest, LayoutSelectsDataDirectoryAndFont) {
  engine::Preferences::instance().setStringForKey("CSB_DIR", GetParam().layout);
  EXPECT_EQ(manager()->getCsbFilePath(), GetParam().layout);
  EXPECT_EQ(manager()->getDataFilePath(), GetParam().data);
  EXPECT_EQ(manager()->getThemeFontPath(), GetParam().font);
  // The static functions must agree with the getters, so a caller that knows the layout gets the
  // same answer without the preference.
  EXPECT_EQ(ResourcesManager::dataDirectoryFor(GetParam().layout), GetParam().data);
  EXPECT_EQ(ResourcesManager::fontPathFor(GetParam().layout), GetParam().font);
}

// Layouts are matched exactly, case included: "CSB2" gets the plain data directory and font. A
// stored empty string does so as well and is not treated like an absent key, which means "csb2".
INSTANTIATE_TEST_SUITE_P(
    Layouts, ThemeDirectoryTest,
    ::testing::Values(ThemeCase{"Product", "csb2", "data2", "fonts/KurokaneStd-EB.ttf"},
                      ThemeCase{"Third", "csb3", "data3", "fonts/RoGSanSrfStd-Bd.ttf"},
                      ThemeCase{"Plain", "csb", "data", "fonts/ComicReggaeStd-B.ttf"},
                      ThemeCase{"Empty", "", "data", "fonts/ComicReggaeStd-B.ttf"},
                      ThemeCase{"OtherCase", "CSB2", "data", "fonts/ComicReggaeStd-B.ttf"}),
    [](const ::testing::TestParamInfo<ThemeCase>& param) { return param.param.name; });

TEST_F(ResourcesManagerTest, LayoutKeyIsReadOnEveryCall) {
  EXPECT_EQ(manager()->getDataFilePath(), "data2");
  engine::Preferences::instance().setStringForKey("CSB_DIR", "csb3");
  EXPECT_EQ(manager()->getDataFilePath(), "data3");
  // Deleting the key must bring the default back at once, so neither the stored value nor a
  // derived path may be cached.
  engine::Preferences::instance().deleteValueForKey("CSB_DIR");
  EXPECT_EQ(manager()->getCsbFilePath(), "csb2");
}

// No layout is set here, so these are the names of the default theme, and the tutorial pages
// expected below contain several of them.
TEST_F(ResourcesManagerTest, ProductThemeNames) {
  const ResourcesManager::ThemeNames names = manager()->getThemeNames();
  EXPECT_EQ(names.appName, "Velmora");
  EXPECT_EQ(names.unitName, "ネコ");
  EXPECT_EQ(names.naviName, "ねこ博士");
  EXPECT_EQ(names.coinName, "お金");
  EXPECT_EQ(names.bookName, "ネコ図鑑");
}

TEST_F(ResourcesManagerTest, OtherThemesHaveTheirOwnCompleteNameSets) {
  const auto product = ResourcesManager::themeNamesFor("csb2");
  const auto third = ResourcesManager::themeNamesFor("csb3");
  // "data" is neither "csb2" nor "csb3", so this also shows that a layout without names of its own
  // still gets a complete set.
  const auto other = ResourcesManager::themeNamesFor("data");
  for (const auto* names : {&third, &other}) {
    for (const std::string* name : {&names->appName, &names->unitName, &names->naviName,
                                    &names->coinName, &names->bookName}) {
      EXPECT_FALSE(name->empty());
      // Placeholders in the texts end in a percent sign, so a name containing one could be
      // mistaken for a placeholder once written in.
      EXPECT_EQ(name->find('%'), std::string::npos);
    }
    // Only the unit, navigator and book names must differ from the product theme. The app and coin
    // names may be the same.
    EXPECT_NE(names->unitName, product.unitName);
    EXPECT_NE(names->naviName, product.naviName);
    EXPECT_NE(names->bookName, product.bookName);
  }
  EXPECT_NE(third.unitName, other.unitName);
}

// The list runs backwards: the greeting that opens the text is the last element, and the page that
// follows it is at index 0. Code showing the pages must start from the end.
TEST_F(ResourcesManagerTest, TextZeroComesLastPageFirstWithNamesWrittenIn) {
  const std::vector<std::string> pages = manager()->getTutoTextList(0);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], "早速なんだけど\nそこの畑に生えたネコを\nなぞって抜いてほしいにゃ");
  EXPECT_EQ(pages[1],
            "Velmoraへ\nよく来てくれたニャ\n僕はここでねこの\n研究をしている\n「ねこ博士」ニャ");
}

TEST_F(ResourcesManagerTest, TextTwelvePageOneGetsBookAndUnitNames) {
  const std::vector<std::string> pages = manager()->getTutoTextList(12);
  ASSERT_EQ(pages.size(), 4u);
  // The first of four pages is at index 4 - 1 = 3. It holds the book name once and the unit name
  // once, and both must be replaced.
  EXPECT_EQ(
      pages[3],
      "ここは君のおうちだニャ！\nネコ図鑑に登録されたネコは\n君のおうちに遊びに\n来るのニャ！");
  EXPECT_EQ(pages[0], "じゃあ、畑に戻るのニャ\n戻るボタンをタップするニャ！");
}

TEST_F(ResourcesManagerTest, PageEightTwoKeepsItsTrailingLineBreak) {
  const std::vector<std::string> pages = manager()->getTutoTextList(8);
  ASSERT_EQ(pages.size(), 3u);
  // Page p of n is at index n - p, so page two of three is at index 1. The comparison includes the
  // final line break, so trimming the text would fail here.
  EXPECT_EQ(pages[1], "手に入れたお金を使って\n畑の設備を強化することができるニャ！\n");
  EXPECT_EQ(pages[2], "エクセレントだニャ！\nネコを収穫すると\nお金がもらえるんだニャ！");
  EXPECT_EQ(pages[0],
            "早速今手に入れた\nお金で\n設備を強化するニャ！\n強化アイコンをタップするニャ！");
}

TEST_F(ResourcesManagerTest, MachineWordStaysFixedUnderAnotherTheme) {
  engine::Preferences::instance().setStringForKey("CSB_DIR", "csb3");
  const auto names = ResourcesManager::themeNamesFor("csb3");
  const std::vector<std::string> four = manager()->getTutoTextList(4);
  ASSERT_EQ(four.size(), 2u);
  // Text 4 spells the machine with the product's unit name as fixed wording, while text 3 below
  // builds the same word from the current theme's unit name. The two differ under "csb3", so the
  // fixed word must not be turned into a placeholder.
  EXPECT_NE(four[1].find("ネコ種マシーン"), std::string::npos);
  const std::vector<std::string> three = manager()->getTutoTextList(3);
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[1], "ここが僕の研究所だニャ\nそしてこれが僕が\n発明した" + names.unitName +
                          "種マシーン\nだニャ");
}

TEST_F(ResourcesManagerTest, PageCountsAndNoPlaceholderLeftInAnyTheme) {
  // The position in this list is the text number, so its fourteen entries must stay in step with
  // the loop from 0 to 13.
  const std::vector<std::size_t> counts = {2, 1, 2, 2, 2, 1, 1, 1, 3, 2, 4, 1, 4, 3};
  for (const std::string layout : {"csb2", "csb3", "csb"}) {
    engine::Preferences::instance().setStringForKey("CSB_DIR", layout);
    for (int number = 0; number <= 13; ++number) {
      const std::vector<std::string> pages = manager()->getTutoTextList(number);
      EXPECT_EQ(pages.size(), counts[number]) << layout << " text " << number;
      for (const std::string& page : pages) {
        EXPECT_FALSE(page.empty());
        // Searching for the ending that the placeholders share finds a leftover one without
        // listing their names.
        EXPECT_EQ(page.find("_NAME%"), std::string::npos) << layout << " text " << number;
      }
    }
  }
}

TEST_F(ResourcesManagerTest, NumbersOutsideTheTableGiveNoPages) {
  // -1 and 14 are the nearest numbers on either side of the valid range 0 to 13. The answer is an
  // empty list, so a caller must check for that before taking a page.
  for (int number : {-1, 14, 15, 99}) {
    EXPECT_TRUE(manager()->getTutoTextList(number).empty()) << number;
  }
}

TEST_F(ResourcesManagerTest, TextsAreNotChangedByReading) {
  const auto first = manager()->getTutoTextList(10);
  engine::Preferences::instance().setStringForKey("CSB_DIR", "csb3");
  // Reading under another theme in between would expose names written into the stored text itself:
  // the placeholders would be gone and the third read would differ from the first.
  manager()->getTutoTextList(10);
  engine::Preferences::instance().setStringForKey("CSB_DIR", "csb2");
  EXPECT_EQ(manager()->getTutoTextList(10), first);
  ASSERT_EQ(first.size(), 4u);
  // Comparing the two reads alone would also pass if both were wrong in the same way, so one page
  // is checked word for word.
  EXPECT_EQ(first[0], "どんどん強化して\nネコ図鑑を完成させてほしい\nんだニャ！");
}

}  // namespace
