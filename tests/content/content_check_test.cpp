/*
 * Checks the content checker, first as a library call and then as a command-line tool. The tests
 * start from one small set of files without problems, add a single bad file or move a folder away,
 * and look for the expected entry in the report. A problem carries the file it was found in and a
 * message, and both are compared, so blaming the wrong file fails the test. The tool is judged by
 * its exit code and its printed lines.
 */
#include "engine/content_check.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "support/content_folder.h"

namespace {

using velmora::testing::atlasPlist;
using velmora::testing::ContentFolder;

// A small good content set: an atlas, a loose picture, a font, a data list and one layout with a
// timeline that uses them all.
void writeGoodContent(const ContentFolder& c) {
  // seed_01.png and seed_02.png exist only as frames in this sheet, while win.png is a loose
  // picture, so the layout below needs both kinds of lookup.
  c.writePicture("csb2/seed/SeedPlist.png", 64, 64);
  c.write("csb2/seed/SeedPlist.plist", atlasPlist("csb2/seed/SeedPlist.png",
                                                  {{"csb2/seed/seed_01.png", 0, 0, 32, 32},
                                                   {"csb2/seed/seed_02.png", 32, 0, 32, 32}}));
  c.writePicture("csb2/seed/win.png", 400, 300);
  c.copyIn(VELMORA_TEST_FONT, "fonts/test.ttf");
  c.write("data2/seed.plist", R"(<plist version="1.0"><dict><key>1</key><dict><key>growType</key>
      <array><integer>1</integer></array></dict></dict></plist>)");
  // Tracks and events name nodes by their path below the root, such as Sprite_Win/Button_Close.
  // Some values sit on the edge of what is allowed: the two animations share frame 10, and the
  // last end and the event fall on frame 20, equal to the duration.
  c.write("csb2/seed/SeedWinNode.csb", R"({"version": 1,
    "root": {"children": [{"type": "sprite", "name": "Sprite_Win", "picture": "csb2/seed/win.png", "children": [
      {"type": "button", "name": "Button_Close", "picture": "csb2/seed/seed_01.png"},
      {"type": "text", "name": "Text_Num", "text": "0", "font": "fonts/test.ttf"},
      {"type": "textfield", "name": "TextField_Code", "size": {"width": 300, "height": 60}, "font": "fonts/test.ttf",
       "placeholder": "Code", "maxLength": 10, "uppercase": true, "keyboard": "ascii"}]}]},
    "timeline": {"duration": 20, "animations": [{"name": "animation0", "start": 0, "end": 10},
                                              {"name": "animation1", "start": 10, "end": 20}],
      "tracks": [{"node": "Sprite_Win", "property": "picture",
                  "keyframes": [{"frame": 0, "value": "csb2/seed/win.png"}, {"frame": 5, "value": "csb2/seed/seed_02.png"}]}],
      "events": [{"frame": 20, "name": "close", "node": "Sprite_Win/Button_Close"}]}})");
}

TEST(ContentCheckTest, GoodContentHasNoProblems) {
  ContentFolder content;
  writeGoodContent(content);
  const engine::ContentReport report = engine::checkContent({{content.path()}, ""});
  // Adds one failure per problem, so a broken set shows its whole list and not just a failed
  // check.
  for (const auto& p : report.problems) ADD_FAILURE() << p.file << ": " << p.message;
  EXPECT_EQ(report.layouts, 1);
  // The atlas list counts as a property list too: SeedPlist.plist and seed.plist make 2, of which
  // one is an atlas.
  EXPECT_EQ(report.propertyLists, 2);
  EXPECT_EQ(report.atlases, 1);
}

// Content split over two folders is searched in order, like the run-time search paths.
TEST(ContentCheckTest, PathsAreFoundInAnyFolder) {
  ContentFolder source, generated;
  writeGoodContent(source);
  // Moves the only font out of the first folder. The layout still names fonts/test.ttf, so the
  // first folder alone has a missing font, and the pair is complete again. The rename needs both
  // folders to be on one file system.
  std::filesystem::rename(source.dir() / "fonts", generated.dir() / "fonts");
  EXPECT_FALSE(engine::checkContent({{source.path()}, ""}).ok());
  EXPECT_TRUE(engine::checkContent({{source.path(), generated.path()}, ""}).ok());
}

struct BadContent {
  const char* label;
  const char* file;
  std::string text;
  const char* expected;
};
void PrintTo(const BadContent& c, std::ostream* os) { *os << c.label; }

class BadContentTest : public ::testing::TestWithParam<BadContent> {};

TEST_P(BadContentTest, IsReportedWithItsFile) {
  const BadContent& c = GetParam();
  ContentFolder content;
  writeGoodContent(content);
  // The file names in the table are not used by the good set, so nothing is overwritten and the
  // added file is the only fault.
  content.write(c.file, c.text);
  const engine::ContentReport report = engine::checkContent({{content.path()}, ""});
  // Ends the test here if nothing was reported, because the failure message further down reads
  // problems.front().
  ASSERT_FALSE(report.ok());
  // File and text must match in the same problem, but it may stand anywhere in the list and others
  // may come with it.
  const bool found = std::any_of(report.problems.begin(), report.problems.end(), [&](const auto& p) {
    return p.file == c.file && p.message.find(c.expected) != std::string::npos;
  });
  EXPECT_TRUE(found) << "no problem in " << c.file << " mentioning " << c.expected << "; got "
                     << report.problems.front().file << ": " << report.problems.front().message;
}

// Wraps one child in the smallest layout. The root has no name, and messages give the path below
// it, so a child S is reported as "S: ...".
std::string layoutWith(const std::string& child) {
  return R"({"version": 1, "root": {"children": [)" + child + "]}}";
}

// Each case breaks one rule. UnknownAtlasFrame asks for seed_09 while the sheet has only 01 and
// 02. FrameOutsideSheet ends at 40 + 32 = 72 on a sheet 64 wide. AnimationPastDuration ends at 9
// in a timeline of 5. The track in MissingKeyframePicture names no node, and the picture is still
// what must be reported.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadContentTest,
    ::testing::Values(
        BadContent{"MissingPicture", "csb2/a.csb", layoutWith(R"({"type": "sprite", "name": "S", "picture": "csb2/none.png"})"),
                   "S: missing picture csb2/none.png"},
        BadContent{"UnknownAtlasFrame", "csb2/a.csb",
                   layoutWith(R"({"type": "button", "name": "Button_X", "picture": "csb2/seed/seed_09.png"})"),
                   "missing picture csb2/seed/seed_09.png"},
        BadContent{"MissingFont", "csb2/a.csb", layoutWith(R"({"type": "label", "name": "L", "font": "fonts/no.ttf"})"),
                   "missing font fonts/no.ttf"},
        BadContent{"TextWithoutFont", "csb2/a.csb", layoutWith(R"({"type": "text", "name": "T"})"),
                   "no default font"},
        BadContent{"TextFieldMissingFont", "csb2/a.csb",
                   layoutWith(R"({"type": "textfield", "name": "F", "size": {"width": 9, "height": 9}, "font": "fonts/no.ttf"})"),
                   "F: missing font fonts/no.ttf"},
        BadContent{"TextFieldWithoutFont", "csb2/a.csb",
                   layoutWith(R"({"type": "textfield", "name": "F", "size": {"width": 9, "height": 9}})"), "no default font"},
        BadContent{"TextFieldWithoutSize", "csb2/a.csb", layoutWith(R"({"type": "textfield", "name": "F"})"),
                   "F: a textfield needs a \"size\""},
        BadContent{"BadJson", "csb2/a.csb", "{\"version\": 1, ", "bad JSON"},
        BadContent{"UnknownType", "csb2/a.csb", layoutWith(R"({"type": "slider"})"), "unknown node type"},
        BadContent{"TrackOnMissingNode", "csb2/a.csb",
                   R"({"version": 1, "root": {}, "timeline": {"duration": 5, "tracks": [
                       {"node": "Sprite_None", "property": "opacity", "keyframes": [{"frame": 0, "value": 1}]}]}})",
                   "missing node Sprite_None"},
        BadContent{"EventOnMissingNode", "csb2/a.csb",
                   R"({"version": 1, "root": {}, "timeline": {"duration": 5, "events": [
                       {"frame": 5, "name": "close", "node": "Sprite_Win"}]}})",
                   "event close names the missing node"},
        BadContent{"MissingKeyframePicture", "csb2/a.csb",
                   R"({"version": 1, "root": {}, "timeline": {"duration": 5, "tracks": [
                       {"property": "picture", "keyframes": [{"frame": 0, "value": "csb2/gone.png"}]}]}})",
                   "missing picture csb2/gone.png"},
        BadContent{"AnimationPastDuration", "csb2/a.csb",
                   R"({"version": 1, "root": {}, "timeline": {"duration": 5, "animations": [
                       {"name": "animation0", "start": 0, "end": 9}]}})",
                   "start <= end <= duration"},
        BadContent{"DuplicateAnimation", "csb2/a.csb",
                   R"({"version": 1, "root": {}, "timeline": {"duration": 5, "animations": [
                       {"name": "animation0", "start": 0, "end": 5}, {"name": "animation0", "start": 0, "end": 2}]}})",
                   "appears twice"},
        BadContent{"MissingSheet", "csb2/b.plist", atlasPlist("csb2/none.png", {{"x.png", 0, 0, 4, 4}}),
                   "sheet csb2/none.png not found"},
        BadContent{"FrameOutsideSheet", "csb2/b.plist",
                   atlasPlist("csb2/seed/SeedPlist.png", {{"x.png", 40, 40, 32, 32}}), "x.png lies outside"},
        BadContent{"BrokenPropertyList", "data2/unit.plist", "<plist><dict><key>a</key>", "XML"}),
    [](const auto& p) { return std::string(p.param.label); });

// The command-line tool: exit 0 for good content, 1 with a line per problem, 2 for bad usage.
TEST(ContentCheckToolTest, ExitCodeTellsTheOutcome) {
  ContentFolder content;
  writeGoodContent(content);
  const std::string tool = VELMORA_CONTENTCHECK;
  // The output lands inside the checked folder, and the shell creates it before the tool starts.
  // The first run expects exit code 0, so a stray .txt must not count as a problem.
  const std::string out = (content.dir() / "out.txt").string();
  auto run = [&](const std::string& args) {
    // std::system returns a wait status, not the exit code, so it has to be unpacked. A tool ended
    // by a signal has no exit code and gives -1, which matches none of the expected values.
    const int status = std::system((tool + " " + args + " > " + out + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--content " + content.path()), 0);
  content.write("csb2/broken.csb", "{");
  EXPECT_EQ(run("--content " + content.path()), 1);
  // Read before the next run, since the redirection empties the file each time.
  std::ifstream in(out);
  const std::string printed((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(printed.find("csb2/broken.csb: bad JSON"), std::string::npos) << printed;
  EXPECT_EQ(run("--unknown"), 2);
}

}  // namespace
