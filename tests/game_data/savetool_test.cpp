// The savetool program: dump, create and import, and its exit codes.
#include "test_support.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace velmora::testing {
namespace {

// Runs the savetool program as a child process and checks its exit code, its output and the files
// it leaves behind. Each call to `savetool` goes through the shell, with standard input and
// standard error kept as files in the test's temporary folder and standard output returned in a
// `ToolRun`. Those two files are overwritten by every run, so `errors` describes the latest run
// only and has to be read before the next one. Reference files are opened with the fixture
// passphrase, while created and imported files use the build's own. Several tests finish by
// dumping the new file or loading it through `startGame`, which checks the contents as well as the
// exit code.
struct ToolRun {
  int exitCode;
  std::string out;
};

class Savetool : public SaveTest {
 protected:
  // Runs savetool with `args` (and `input` on standard input); standard error goes to a file.
  ToolRun savetool(const std::string& args, const std::string& input = "") {
    // The file is rewritten even when `input` is empty, so the tool then reads an immediate end of
    // file instead of waiting on the test runner's own input.
    const std::string in = (dir / "stdin").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it.
    std::ofstream(in) << input;
    // `args` is pasted in unescaped and split by the shell, so callers have to wrap paths in
    // `quoted` themselves.
    const std::string command = std::string("'") + VELMORA_SAVETOOL + "' " + args + " < '" + in +
                                "' 2> '" + (dir / "stderr").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Reads until the pipe is closed and appends by count, so output longer than the buffer or
    // holding a zero byte arrives whole.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // Waits for the child to end. Only after this are its exit status and the complete standard
    // error file available.
    int status = pclose(pipe);
    // An exit status lies between 0 and 255, so -1 for a run that did not exit normally cannot
    // match a code that a test expects.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }
  // Returns the whole error text of the latest run, or an empty string if the file cannot be
  // opened.
  std::string errors() const {
    std::ifstream in(dir / "stderr");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The passphrase is followed by a newline, so the dumps that expect exit code 0 with this file
  // also need the tool to cope with that line ending.
  std::string passphraseFile() {
    const std::string path = (dir / "passphrase").string();
    std::ofstream(path) << kFixturePassphrase << "\n";
    return path;
  }
  // Protects spaces and other shell characters, but not a single quote inside `path`, which would
  // end the quoting early.
  std::string quoted(const std::string& path) { return "'" + path + "'"; }
};

TEST_F(Savetool, DumpsAReferenceFileAsJson) {
  const std::string file = copyFixture("hdb-aes128-p4096", "reference");
  const ToolRun run = savetool("dump --passphrase-file " + quoted(passphraseFile()) + " " + quoted(file));
  // Stops the test here on failure, because the checks below would otherwise index into a document
  // that was never filled.
  ASSERT_EQ(run.exitCode, 0) << errors();
  rapidjson::Document doc;
  doc.Parse(run.out.c_str());
  ASSERT_FALSE(doc.HasParseError()) << run.out;
  EXPECT_EQ(doc["coin"].GetInt(), 12345);
  EXPECT_EQ(doc["tutoStep"].GetInt(), 15);
  EXPECT_EQ(doc["shineLevel"].GetInt(), 3);
  EXPECT_EQ(doc["waterLevel"].GetInt(), 2);
  EXPECT_EQ(doc["madLevel"].GetInt(), 4);
  // The size is asserted before index 9 is read, since rapidjson does not allow an index past the
  // end. Stocks start at seed kind 1, so index 9 holds kind 10.
  ASSERT_EQ(doc["seedNum"].Size(), rapidjson::SizeType(GameData::kSeedKinds));
  EXPECT_EQ(doc["seedNum"][9].GetInt(), 12);
  ASSERT_EQ(doc["units"].Size(), 3u);
  const auto& first = doc["units"][0];
  EXPECT_EQ(first["madIndex"].GetInt(), 20);
  // The steps agree with the stage: with lengths of 30, 30, 30 and 180, stage 3 begins at 90 and
  // ends at 270, and 95 lies between them.
  EXPECT_EQ(first["nowGrowStep"].GetInt(), 95);
  EXPECT_EQ(first["nextGrowStep"].GetInt(), 270);
  EXPECT_EQ(first["nowUnitGrow"].GetInt(), 3);
  EXPECT_EQ(first["seedType"].GetInt(), 1);
  EXPECT_EQ(first["growType"].GetInt(), 1);
  EXPECT_EQ(first["unitPrice"].GetInt(), 10);
  EXPECT_FALSE(first["growUp"].GetBool());
  EXPECT_TRUE(doc["units"][1]["growUp"].GetBool());
  EXPECT_EQ(doc["book"]["99"].GetInt(), 1);
  // Furniture is keyed by type, with a list of owned ids under each. Type 3 holds the chests, so
  // the chest in use, 23, has to appear in this list too.
  EXPECT_EQ(doc["furniture"]["3"].Size(), 2u);
  EXPECT_EQ(doc["furniture"]["3"][1].GetInt(), 23);
  EXPECT_EQ(doc["wallId"].GetInt(), 12);
  EXPECT_EQ(doc["chestId"].GetInt(), 23);
  EXPECT_EQ(doc["floorId"].GetInt(), 1);
  EXPECT_EQ(doc["attachmentId"].GetInt(), 31);
  EXPECT_EQ(doc["tableId"].GetInt(), 41);
  EXPECT_EQ(doc["chestPos"]["x"].GetInt(), 123);
  EXPECT_EQ(doc["chestPos"]["y"].GetInt(), 40);
  EXPECT_EQ(doc["tablePos"]["y"].GetInt(), 460);
  EXPECT_EQ(doc["attachmentPos"]["x"].GetInt(), 310);
}

// Code 2 means that the save file is absent, 3 that the passphrase does not open it, 4 that its
// content is damaged, and 1 covers wrong usage. A missing passphrase file counts as usage, so it
// gives 1 and not 2.
TEST_F(Savetool, ExitCodesNameTheProblem) {
  const std::string reference = copyFixture("hdb-aes128-p1024", "reference");
  const std::string damaged = (dir / "damaged").string();
  // Leaves an empty file. It exists, so the dump has to report damage (4) and not absence (2).
  writeFile(damaged, {});
  struct Case {
    std::string args;
    int exitCode;
  };
  const Case cases[] = {
      {"dump " + quoted((dir / "nothing").string()), 2},
      {"dump " + quoted(reference), 3},  // the build's passphrase is not the reference's
      {"dump " + quoted(damaged), 4},
      {"", 1},
      {"frobnicate x", 1},
      {"dump", 1},
      {"dump a b", 1},
      {"dump --passphrase-file", 1},
      {"dump --passphrase-file " + quoted((dir / "none").string()) + " x", 1},
      {"dump --verbose " + quoted(reference), 1},
      {"create " + quoted(reference), 1},  // never replaces a file
  };
  for (const Case& c : cases) {
    const ToolRun run = savetool(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args;
    // A failing run has to explain itself on standard error and leave standard output empty, so
    // that a caller who redirects the dump never mistakes a message for JSON.
    EXPECT_FALSE(errors().empty()) << c.args;
    EXPECT_TRUE(run.out.empty()) << c.args;
  }
}

TEST_F(Savetool, CreateWritesAFirstStartFile) {
  // The path must not exist yet, because `create` refuses to replace a file.
  const std::string file = (dir / "created").string();
  ASSERT_EQ(savetool("create " + quoted(file)).exitCode, 0) << errors();
  // No passphrase option is given here, so this also shows that `create` and `dump` fall back to
  // the same passphrase.
  const ToolRun run = savetool("dump " + quoted(file));
  ASSERT_EQ(run.exitCode, 0) << errors();
  rapidjson::Document doc;
  doc.Parse(run.out.c_str());
  EXPECT_EQ(doc["coin"].GetInt(), 300);
  EXPECT_EQ(doc["tutoStep"].GetInt(), 0);
  EXPECT_EQ(doc["units"].Size(), 0u);
  EXPECT_EQ(doc["chestPos"]["x"].GetInt(), 120);
  EXPECT_EQ(doc["furniture"]["5"][0].GetInt(), 41);
  // Readable by the game with the build's passphrase.
  auto data = startGame(file);
  EXPECT_EQ(data->getCoin(), 300);
}

TEST_F(Savetool, ImportThenDumpGivesTheSameState) {
  const std::string reference = copyFixture("hdb-aes128-legacy-p1024", "reference");
  const std::string pass = "--passphrase-file " + quoted(passphraseFile());
  // The reference needs its own passphrase, whereas the imported copy is written and read with the
  // build's. The round trip therefore also moves the state from one passphrase to the other.
  const ToolRun original = savetool("dump " + pass + " " + quoted(reference));
  ASSERT_EQ(original.exitCode, 0) << errors();

  const std::string copy = (dir / "imported").string();
  ASSERT_EQ(savetool("import " + quoted(copy), original.out).exitCode, 0) << errors();
  const ToolRun again = savetool("dump " + quoted(copy));
  ASSERT_EQ(again.exitCode, 0) << errors();
  // Compares the raw text and not the parsed values, so the order of keys, units and owned ids and
  // the number format have to survive the import as well.
  EXPECT_EQ(again.out, original.out);

  // The game loads the imported file the same way.
  auto data = startGame(copy);
  EXPECT_EQ(data->getCoin(), 12345);
  EXPECT_EQ(data->getTutoStep(), 15);
  EXPECT_EQ(data->units.size(), 3u);
}

TEST_F(Savetool, ImportRejectsBadJsonWithoutWritingAFile) {
  const std::string file = (dir / "out").string();
  // The inputs get steadily closer to a real state: no text, no JSON, the wrong top-level type,
  // missing fields, and finally an object with its fields present but an empty `seedNum`, which is
  // refused too.
  const char* inputs[] = {
      "",
      "not json",
      "[]",
      "{\"coin\": 1}",
      "{\"coin\":1,\"tutoStep\":0,\"shineLevel\":1,\"waterLevel\":1,\"madLevel\":1,\"floorId\":1,"
      "\"wallId\":11,\"chestId\":21,\"attachmentId\":31,\"tableId\":41,\"seedNum\":[],"
      "\"units\":[],\"book\":{},\"furniture\":{},\"chestPos\":{\"x\":0,\"y\":0},"
      "\"attachmentPos\":{\"x\":0,\"y\":0},\"tablePos\":{\"x\":0,\"y\":0}}",
  };
  for (const char* input : inputs) {
    EXPECT_EQ(savetool("import " + quoted(file), input).exitCode, 1) << input;
    // All inputs share one path, so a file left by one of them would make the later checks fail as
    // well.
    EXPECT_FALSE(std::filesystem::exists(file)) << input;
  }
}

TEST_F(Savetool, ImportRefusesValuesTheFileCannotHoldAndNamesTheField) {
  std::string seedNum = "[1,2,3";  // one stock per seed kind
  // Adds a zero for each remaining kind and leaves the bracket open, as `good` closes it. With ten
  // kinds the result is [1,2,3,0,0,0,0,0,0,0]. Two cases below search for exactly that text, so
  // they have to change together with `kSeedKinds`.
  for (int kind = 4; kind <= GameData::kSeedKinds; ++kind) seedNum += ",0";
  // A state that is accepted once `with` has filled in UNITS and CHESTX; until then it is not
  // valid JSON. The ids in use (1, 11, 21, 31, 41) all appear in the furniture lists, so each case
  // below breaks a single rule.
  const std::string good =
      R"({"coin":1,"tutoStep":15,"shineLevel":1,"waterLevel":1,"madLevel":1,"floorId":1,"wallId":11,)"
      R"("chestId":21,"attachmentId":31,"tableId":41,"seedNum":)" +
      seedNum +
      R"(],"units":[UNITS],)"
      R"("book":{},"furniture":{"1":[1],"2":[11],"3":[21],"4":[31],"5":[41]},"chestPos":{"x":CHESTX,"y":0},)"
      R"("attachmentPos":{"x":0,"y":0},)"
      R"("tablePos":{"x":0,"y":0}})";
  auto with = [&](const std::string& units, const std::string& chestX) {
    std::string text = good;
    // The search is case-sensitive and so passes over the "units" key. The 5 here and the 6 below
    // are the lengths of the placeholders.
    text.replace(text.find("UNITS"), 5, units);
    text.replace(text.find("CHESTX"), 6, chestX);
    return text;
  };
  // `text` with its one `from` replaced by `to`.
  auto changed = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // Reports a pattern that no longer occurs in the template. Without this the unchanged state
    // would be imported and the case would fail, or pass, for the wrong reason.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string unit =
      R"({"madIndex":4,"nowGrowStep":10,"nextGrowStep":30,"nowUnitGrow":STAGE,"seedType":1,"growType":7,)"
      R"("unitPrice":40,"growUp":true})";
  auto stage = [&](const char* s) {
    std::string text = unit;
    text.replace(text.find("STAGE"), 5, s);
    return text;
  };
  // `field` is text that the error message has to contain. The position cases descend towards the
  // limit: 1e40 exceeds the float range, 3e9 exceeds 2147483647, and 16777217 is 2^24 + 1, the
  // first whole number that a 32-bit float cannot hold. Cases about a unit pass a stage of their
  // own, and the others leave the unit list empty.
  const struct {
    const char* name;
    std::string json;
    const char* field;
  } cases[] = {
      {"position far beyond a float", with("", "1e40"), "chestPos.x"},
      {"position beyond 32 bits", with("", "3e9"), "chestPos.x"},
      {"position beyond exact floats", with("", "16777217"), "chestPos.x"},
      {"stage beyond withered", with(stage("9"), "10"), "nowUnitGrow"},
      {"negative stage", with(stage("-1"), "10"), "nowUnitGrow"},
      {"negative coins", changed(with("", "0"), R"("coin":1)", R"("coin":-1)"), "coin"},
      {"coins beyond the cap", changed(with("", "0"), R"("coin":1)", R"("coin":1000000000)"), "coin"},
      {"light level 999", changed(with("", "0"), R"("shineLevel":1)", R"("shineLevel":999)"), "shineLevel"},
      {"water level 0", changed(with("", "0"), R"("waterLevel":1)", R"("waterLevel":0)"), "waterLevel"},
      {"machine level 1000", changed(with("", "0"), R"("madLevel":1)", R"("madLevel":1000)"), "madLevel"},
      {"tutorial step 16", changed(with("", "0"), R"("tutoStep":15)", R"("tutoStep":16)"), "tutoStep"},
      {"negative seed stock", changed(with("", "0"), "[1,2,3,", "[1,-2,3,"), "seedNum"},
      {"slot 99", changed(with(stage("3"), "0"), R"("madIndex":4)", R"("madIndex":99)"), "madIndex"},
      {"slot -1", changed(with(stage("3"), "0"), R"("madIndex":4)", R"("madIndex":-1)"), "madIndex"},
      {"two units in one slot", with(stage("3") + "," + stage("2"), "0"), "slot 4"},
      {"seed kind past the last",
       changed(with(stage("3"), "0"), R"("seedType":1)",
               R"("seedType":)" + std::to_string(GameData::kSeedKinds + 1)),
       "seedType"},
      {"negative price", changed(with(stage("3"), "0"), R"("unitPrice":40)", R"("unitPrice":-40)"),
       "unitPrice"},
      {"negative book count", changed(with("", "0"), R"("book":{})", R"("book":{"3":-1})"), "book"},
      // The bounds themselves: one past each edge is refused (the edges are kept, below).
      {"slot 25", changed(with(stage("3"), "0"), R"("madIndex":4)", R"("madIndex":25)"), "madIndex"},
      {"seed kind 0", changed(with(stage("3"), "0"), R"("seedType":1)", R"("seedType":0)"), "seedType"},
      {"stage 6", with(stage("6"), "0"), "nowUnitGrow"},
      {"eleven seed stocks", changed(with("", "0"), "[1,2,3,0,0,0,0,0,0,0]", "[1,2,3,0,0,0,0,0,0,0,0]"),
       "seedNum"},
      {"no seed stock", changed(with("", "0"), "[1,2,3,0,0,0,0,0,0,0]", "[]"), "seedNum"},
      {"unit kind 0", changed(with(stage("3"), "0"), R"("growType":7)", R"("growType":0)"), "growType"},
      {"unit kind 999", changed(with(stage("3"), "0"), R"("growType":7)", R"("growType":999)"), "growType"},
      {"book kind 0", changed(with("", "0"), R"("book":{})", R"("book":{"0":1})"), "book"},
      {"furniture type 9", changed(with("", "0"), R"("5":[41])", R"("5":[41],"9":[42])"), "furniture"},
      {"furniture id -21", changed(with("", "0"), R"("3":[21])", R"("3":[21,-21])"), "furniture"},
      {"an owned id twice", changed(with("", "0"), R"("3":[21])", R"("3":[21,21])"), "twice"},
      {"a table in use that is not owned", changed(with("", "0"), R"("tableId":41)", R"("tableId":42)"),
       "tableId"},
      {"a key twice", changed(with("", "0"), R"("coin":1)", R"("coin":1,"coin":2)"),
       "\"coin\" appears twice"},
  };
  for (const auto& c : cases) {
    const std::string file = (dir / "out").string();
    EXPECT_EQ(savetool("import " + quoted(file), c.json).exitCode, 1) << c.name;
    // Exit code 1 is shared by every refusal, so the message is what proves that the intended rule
    // was the one that applied.
    EXPECT_NE(errors().find(c.field), std::string::npos) << c.name << ": " << errors();
    EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
  }
  // The largest position that is kept exactly, and a withered unit, are written and read back.
  const std::string file = (dir / "kept").string();
  // -16777216 is -2^24, which a 32-bit float still holds exactly, and 5 is the last stage.
  ASSERT_EQ(savetool("import " + quoted(file), with(stage("5"), "-16777216")).exitCode, 0) << errors();
  ToolRun dumped = savetool("dump " + quoted(file));
  EXPECT_NE(dumped.out.find("-16777216"), std::string::npos) << dumped.out;
  // Each edge is kept: the last slot, the first and the last seed kind, the first stage, and a
  // state from tables of fewer seed kinds (the kinds it lacks are read as 0).
  const struct {
    const char* name;
    std::string json;
    // Searched for as plain text in the dump, so it follows the tool's layout: a space after each
    // colon, and array elements on lines of their own, indented by four spaces.
    const char* kept;
  } edges[] = {
      {"slot 24", changed(with(stage("3"), "0"), R"("madIndex":4)", R"("madIndex":24)"), R"("madIndex": 24)"},
      {"seed kind 1", with(stage("3"), "0"), R"("seedType": 1)"},
      {"seed kind 10", changed(with(stage("3"), "0"), R"("seedType":1)", R"("seedType":10)"),
       R"("seedType": 10)"},
      {"stage 0", with(stage("0"), "0"), R"("nowUnitGrow": 0)"},
      {"three seed stocks", changed(with("", "0"), "[1,2,3,0,0,0,0,0,0,0]", "[1,2,3]"), "3,\n    0,\n    0"},
  };
  for (const auto& edge : edges) {
    const std::string kept = (dir / "edge").string();
    // The edges share one path. Removing the previous file first means that the dump can only show
    // the state of this edge.
    std::filesystem::remove(kept);
    ASSERT_EQ(savetool("import " + quoted(kept), edge.json).exitCode, 0) << edge.name << ": " << errors();
    const ToolRun read = savetool("dump " + quoted(kept));
    EXPECT_NE(read.out.find(edge.kept), std::string::npos) << edge.name << ": " << read.out;
  }
}

TEST_F(Savetool, ImportRefusesDeeplyNestedJsonWithAClearError) {
  const std::string file = (dir / "out").string();
  // About 400,000 brackets, enough to exhaust the stack of a parser that recurses once per level.
  // The text travels through the standard input file, so limits on the command line's length do
  // not matter.
  const std::string deep = "{\"coin\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  EXPECT_EQ(savetool("import " + quoted(file), deep).exitCode, 1);
  // The message shows that the depth limit stopped the import, and not the wrong type of "coin",
  // which would give exit code 1 as well.
  EXPECT_NE(errors().find("nested deeper than 64 levels"), std::string::npos) << errors();
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace velmora::testing
