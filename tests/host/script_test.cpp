// The host's script format: what parses, what is refused (with the line named), name paths.
#include <gtest/gtest.h>

#include "engine/node.h"
#include "builtin_scripts.h"
#include "script.h"

namespace {

using host::ScriptCommand;
using Kind = ScriptCommand::Kind;

// Pins down the host's script language and the names its commands use. parseScript turns source
// text into a flat list of commands, each with its kind, source line, numbers, text and optional
// flag, or throws a ScriptError that names the source and line. The tests feed it short sources
// and compare the list or the message. The remaining ones check which file names are accepted and
// how a node path is looked up in a small tree.
TEST(ScriptParse, ReadsEveryCommand) {
  const auto cmds = host::parseScript(
      "# a comment line\n"
      "wait 1.5   # trailing comment\n"
      "\n"
      "touch 10 20\n"
      "touch Layer_Demo/Button_Demo\n"
      "press 1 2\n"
      "move 3 4\n"
      "release\n"
      "release 5 6\n"
      "drag 1 2 3 4 0.5\n"
      "tilt 0.5 -0.25 -1\n"
      "background\n"
      "foreground\n"
      "screenshot shots/a.png\n"
      "dump state.json\n"
      "memory-warning\n"
      "quit\n",
      "s.txt");
  // Seventeen source lines give fifteen commands, since the comment line and the blank line
  // produce none.
  const Kind kinds[] = {Kind::Wait, Kind::Touch,         Kind::Touch,      Kind::Press,
                        Kind::Move, Kind::Release,       Kind::Release,    Kind::Drag,
                        Kind::Tilt, Kind::Background,    Kind::Foreground, Kind::Screenshot,
                        Kind::Dump, Kind::MemoryWarning, Kind::Quit};
  // Must stop on a mismatch: the loop runs to cmds.size(), so a longer list would read past the
  // end of kinds.
  ASSERT_EQ(cmds.size(), std::size(kinds));
  for (std::size_t i = 0; i < cmds.size(); ++i) EXPECT_EQ(cmds[i].kind, kinds[i]) << "command " << i;
  EXPECT_EQ(cmds[0].line, 2);
  EXPECT_DOUBLE_EQ(cmds[0].numbers[0], 1.5);
  // Two arguments to touch are coordinates and go to numbers; a single one is a node path and goes
  // to text, as the next check shows.
  EXPECT_EQ(cmds[1].numbers, (std::vector<double>{10, 20}));
  EXPECT_EQ(cmds[2].text, "Layer_Demo/Button_Demo");
  // A bare release carries no position, while 'release 5 6' is the same kind with two numbers.
  EXPECT_TRUE(cmds[5].numbers.empty());
  EXPECT_EQ(cmds[7].numbers, (std::vector<double>{1, 2, 3, 4, 0.5}));
  EXPECT_EQ(cmds[8].numbers, (std::vector<double>{0.5, -0.25, -1}));
  EXPECT_EQ(cmds[11].text, "shots/a.png");
  EXPECT_EQ(cmds[14].line, 17);
}

TEST(ScriptParse, ReadsTextCommands) {
  const auto cmds = host::parseScript(
      "type AB12cd\n"
      "type 12345   # numbers are text here\n"
      "type パスワード\n"
      "compose かな\n"
      "compose\n"
      "key backspace\n"
      "key return\n",
      "s.txt");
  const Kind kinds[] = {Kind::Type, Kind::Type, Kind::Type, Kind::Compose, Kind::Compose, Kind::Key, Kind::Key};
  ASSERT_EQ(cmds.size(), std::size(kinds));
  // The empty entry is the bare compose, which is allowed; a bare type is refused.
  const char* texts[] = {"AB12cd", "12345", "パスワード", "かな", "", "backspace", "return"};
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    EXPECT_EQ(cmds[i].kind, kinds[i]) << "command " << i;
    EXPECT_EQ(cmds[i].text, texts[i]) << "command " << i;
    // Catches a word such as 12345 being stored as a number too, which would lose its meaning as
    // typed text.
    EXPECT_TRUE(cmds[i].numbers.empty()) << "command " << i;
  }
}

TEST(ScriptParse, ErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* expected;  // part of the message
  };
  // Numbers must be plain decimals that a double can hold: 1e999 overflows and 1e-999 underflows,
  // and both are refused instead of becoming infinity or zero. A plus sign, hex, a unit suffix and
  // a decimal comma are refused as well. 'touch Button extra' complains about a number because two
  // arguments are read as coordinates. A bad command behind repeat is reported like one standing
  // alone, with its own line.
  const Case cases[] = {
      {"wait 1\njump 3\n", "s.txt:2: unknown command 'jump'"},
      {"wait x\n", "s.txt:1: bad number 'x'"},
      {"wait 1e999\n", "s.txt:1: bad number"},
      {"wait 1e-999\n", "s.txt:1: bad number"},
      {"wait +1\n", "s.txt:1: bad number '+1'"},
      {"wait 0x10\n", "s.txt:1: bad number '0x10'"},
      {"wait 1.5s\n", "s.txt:1: bad number '1.5s'"},
      {"wait 1,5\n", "s.txt:1: bad number '1,5'"},
      {"wait inf\n", "s.txt:1: bad number 'inf'"},
      {"touch 1\n", "s.txt:1: wrong number of arguments for 'touch'"},
      {"touch 1 2 3\n", "s.txt:1: wrong number of arguments for 'touch'"},
      {"touch Button extra\n", "s.txt:1: bad number 'Button'"},
      {"drag 1 2 3 4\n", "s.txt:1: wrong number of arguments"},
      {"tilt 1 2\n", "wrong number of arguments for 'tilt'"},
      {"quit now\n", "s.txt:1:"},
      {"wait -1\n", "cannot be negative"},
      {"drag 0 0 1 1 -2\n", "cannot be negative"},
      {"screenshot ../out.png\n", "must be a relative file name"},
      {"screenshot /tmp/out.png\n", "must be a relative file name"},
      {"dump a/../../b.json\n", "must be a relative file name"},
      {"screenshot\n", "takes one file name"},
      {"dump a b\n", "takes one file name"},
      {"wait 1\n\n\ntouch 5 five\n", "s.txt:4: bad number 'five'"},
      {"?wait 1\n", "s.txt:1: '?' goes only before a touch, press, move or release that names a node"},
      {"?touch 10 20\n", "'?' goes only before"},
      {"?release\n", "'?' goes only before"},
      {"  ?  # nothing\n", "s.txt:1: '?' without a command"},
      {"type\n", "s.txt:1: 'type' takes one word"},
      {"type two words\n", "s.txt:1: 'type' takes one word"},
      {"compose a b\n", "s.txt:1: 'compose' takes one word or none"},
      {"key\n", "s.txt:1: 'key' takes one word"},
      {"key enter\n", "s.txt:1: 'key' takes 'backspace' or 'return', not 'enter'"},
      {"?type Button\n", "'?' goes only before"},
      {"repeat\n", "s.txt:1: 'repeat' takes a count and a command"},
      {"repeat 3\n", "s.txt:1: 'repeat' takes a count and a command"},
      {"repeat 0 touch 1 2\n", "s.txt:1: 'repeat' takes a whole count from 1 to 10000, not '0'"},
      {"repeat -2 touch 1 2\n", "not '-2'"},
      {"repeat 2.5 touch 1 2\n", "not '2.5'"},
      {"repeat 10001 touch 1 2\n", "not '10001'"},
      {"repeat many touch 1 2\n", "not 'many'"},
      {"repeat 2 repeat 2 touch 1 2\n", "'repeat' cannot repeat another 'repeat'"},
      {"wait 1\nrepeat 2 jump\n", "s.txt:2: unknown command 'jump'"},
      {"repeat 2 ?wait 1\n", "'?' goes only before"},
      {"?repeat 2 touch Button\n", "s.txt:1: '?' goes after the count: 'repeat N ?COMMAND'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      host::parseScript(c.source, "s.txt");
      // Reached only when parseScript returned normally. An exception of another type passes the
      // catch below and fails the test as well.
      ADD_FAILURE() << "parsed without an error";
    } catch (const host::ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST(ScriptParse, OptionalLinesAndScreenshotNames) {
  const auto cmds = host::parseScript(
      "?touch Panel_Discovery/Button_Close\n"
      "  ? press Button_Go\n"
      "?release Button_Go\n"
      "touch Button_Go\n"
      "screenshot field\n"
      "screenshot shots/field-1\n"
      "screenshot field.jpg\n",
      "s.txt");
  ASSERT_EQ(cmds.size(), 7u);
  // The mark may be indented and set apart from its command by spaces, as in the second line. It
  // applies to its own line only, so the fourth command is not optional.
  EXPECT_TRUE(cmds[0].optional);
  EXPECT_EQ(cmds[0].text, "Panel_Discovery/Button_Close");
  EXPECT_TRUE(cmds[1].optional);
  EXPECT_EQ(cmds[1].kind, Kind::Press);
  EXPECT_TRUE(cmds[2].optional);
  EXPECT_FALSE(cmds[3].optional);
  // A name without an extension gets .png, also behind a folder; one that has an extension, like
  // field.jpg, is kept as written.
  EXPECT_EQ(cmds[4].text, "field.png");
  EXPECT_EQ(cmds[5].text, "shots/field-1.png");
  EXPECT_EQ(cmds[6].text, "field.jpg");
}

TEST(ScriptParse, RepeatMakesCopiesOfOneCommandOnItsLine) {
  const auto cmds = host::parseScript(
      "wait 1\n"
      "repeat 3 touch Sprite_Unit   # a count stated once\n"
      "repeat 2 ?press Button_Go # comment\n"
      "repeat 1 drag 1 2 3 4 0.5\n",
      "s.txt");
  // 1 + 3 + 2 + 1: index 0 is the wait, 1 to 3 the touches, 4 and 5 the presses, 6 the drag.
  ASSERT_EQ(cmds.size(), 7u);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(cmds[i].kind, Kind::Touch);
    EXPECT_EQ(cmds[i].text, "Sprite_Unit");
    // Copies carry the line of their repeat, not lines of their own.
    EXPECT_EQ(cmds[i].line, 2);
  }
  // The mark follows the count and passes to the copied command.
  EXPECT_TRUE(cmds[4].optional);
  EXPECT_EQ(cmds[4].kind, Kind::Press);
  EXPECT_EQ(cmds[4].text, "Button_Go");
  // The count is consumed by repeat and does not appear among the command's numbers.
  EXPECT_EQ(cmds[6].numbers, (std::vector<double>{1, 2, 3, 4, 0.5}));
  EXPECT_EQ(cmds[6].line, 4);
}

TEST(ScriptParse, BuiltInScriptsParse) {
  // A bad line would throw and fail the test here, so the kind is compared only after the whole
  // script has parsed.
  EXPECT_EQ(host::parseScript(host::gameTourScript(), "tour").back().kind, Kind::Quit);
  const auto cmds = host::parseScript(host::demoScript(), "demo");
  EXPECT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back().kind, Kind::Quit);
}

TEST(ScriptNames, SafeRelativeNames) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Being relative is not enough: 'sub/../../a' goes down one folder and up two, ending above its
  // start. 'sub/' is refused because no file name follows the slash.
  for (const Case& c : {Case{"a.png", true}, Case{"sub/a.png", true}, Case{"./a.png", true}, Case{"", false},
                        Case{"..", false}, Case{"../a.png", false}, Case{"sub/../../a", false},
                        Case{"/abs.png", false}, Case{"sub/", false}}) {
    EXPECT_EQ(host::isSafeRelativeName(c.name), c.safe) << c.name;
  }
}

// Scripts name nodes as Node::findAnywhere finds them.
TEST(ScriptPaths, FindsNodesFromTheSceneDown) {
  engine::RefPtr<engine::Node> root = engine::Node::create();
  auto* layer = engine::Node::create();
  layer->setName("Layer");
  root->addChild(layer);
  auto* panel = engine::Node::create();
  panel->setName("Panel");
  layer->addChild(panel);
  auto* button = engine::Node::create();
  button->setName("Button_Close");
  panel->addChild(button);

  struct Case {
    const char* path;
    engine::Node* want;
  };
  // Only the first segment is searched for at any depth; each later one must be a direct child of
  // the node before it. 'Layer/Button_Close' therefore finds nothing, as the button sits one level
  // further down, under Panel.
  for (const Case& c : {Case{"Layer", layer}, Case{"Layer/Panel/Button_Close", button},
                        Case{"Panel/Button_Close", button},  // first segment found depth first
                        Case{"Button_Close", button}, Case{"Layer/Button_Close", nullptr},
                        Case{"Panel/Missing", nullptr}, Case{"Nothing", nullptr}}) {
    EXPECT_EQ(root->findAnywhere(c.path), c.want) << c.path;
  }
  // Gives up the test's own reference before draining the pool, so the tree does not outlive this
  // test.
  root.reset();
  engine::AutoreleasePool::current().drain();
}

}  // namespace
