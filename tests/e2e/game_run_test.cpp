// The host plays the game: a child process of build/bin/velmora, headless on its virtual clock,
// against its in-process server, in a temporary data folder. The tests read the state dumps the
// scripts write: the running scene, the game state, the preferences, the sounds and the platform
// calls.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/texture.h"
#include "support/host_child.h"
#include "support/seed_stock_json.h"

namespace {

namespace fs = std::filesystem;
using velmora::testing::HostChild;
using velmora::testing::RunResult;

// The title is ready for touches once its logo animation has ended; by 9 s it has.
constexpr const char* kToTheField =
    "wait 9\n"
    "dump title.json\n"
    "touch 320 480\n"
    "wait 3\n"
    "dump field.json\n";

// The methods of the dump's platform calls, in order.
std::vector<std::string> bridgeMethods(const rapidjson::Value& dump) {
  std::vector<std::string> methods;
  for (const auto& call : dump["bridge"].GetArray()) methods.emplace_back(call["method"].GetString());
  return methods;
}

std::vector<std::string> soundPaths(const rapidjson::Value& dump) {
  std::vector<std::string> paths;
  for (const auto& sound : dump["sounds"].GetArray()) paths.emplace_back(sound["path"].GetString());
  return paths;
}

// The server exchanges as the loading overlay saw them: one show and one dismiss each.
std::size_t exchanges(const rapidjson::Value& dump) {
  std::size_t shown = 0, dismissed = 0;
  for (const std::string& m : bridgeMethods(dump)) {
    if (m == "progressShow") ++shown;
    if (m == "progressFinish") ++dismissed;
  }
  EXPECT_EQ(shown, dismissed);
  return shown;
}

const rapidjson::Value* findCall(const rapidjson::Value& dump, const std::string& method) {
  for (const auto& call : dump["bridge"].GetArray()) {
    if (method == call["method"].GetString()) return &call;
  }
  return nullptr;
}

// --- start-up ------------------------------------------------------------------------------------

struct StartCase {
  const char* name;
  const char* options;
  const char* analyticsStatus;  // how the analytics start call ended
  bool javaWrites;              // the desktop Java side wrote its analytics log
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class GameStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(GameStart, LogoThenTitleAfterOneSecondAndAFade) {
  const StartCase& c = GetParam();
  HostChild child(std::string("start-") + c.name);
  const RunResult r = child.run(
      "wait 0.5\n"
      "dump logo.json\n"
      "wait 2\n"
      "dump title.json\n",
      c.options);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const auto logo = child.dump("logo.json");
  EXPECT_STREQ(logo["scene"].GetString(), "BraskScene");
  // A first start: the game state of a new save file.
  EXPECT_EQ(logo["gameData"]["tutoStep"].GetInt(), 0);
  EXPECT_EQ(logo["gameData"]["units"].Size(), 0u);
  const rapidjson::Value* start = findCall(logo, "start");
  ASSERT_NE(start, nullptr) << "the analytics start is a platform call of the launch";
  EXPECT_EQ((*start)["args"].Size(), 2u);
  EXPECT_STREQ((*start)["status"].GetString(), c.analyticsStatus);

  const auto title = child.dump("title.json");
  EXPECT_STREQ(title["scene"].GetString(), "TitleScene");
  EXPECT_EQ(findCall(title, "start"), nullptr) << "the bridge section lists the calls since the last dump";
  EXPECT_NE(findCall(title, "getAppVer"), nullptr);
  const std::vector<std::string> sounds = soundPaths(title);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "sounds/bgm/title.mp3"), sounds.end());

  // The Java side's output folder lies inside the writable folder.
  const fs::path analytics = child.dataDir() / "java" / "analytics.jsonl";
  EXPECT_EQ(fs::exists(analytics), c.javaWrites);
  if (c.javaWrites) {
    EXPECT_NE(velmora::testing::readFile(analytics).find("\"event\":\"start\""), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Java, GameStart,
                         ::testing::Values(StartCase{"WithJava", "", "ok", true},
                                           StartCase{"WithoutJava", "--no-java", "no Java VM", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- the title's server chain --------------------------------------------------------------------

// The game asks for its drawing surface's attributes in its initGLContextAttrs hook; the host runs
// the hook before it makes the surface, so the OpenGL surface has the depth and stencil asked for
// (SDL on its own gives no stencil).
TEST(GameSurface, HasTheAttributesTheGameAsksFor) {
  HostChild child("surface");
  const RunResult r = child.run("wait 0.1\ndump start.json\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto start = child.dump("start.json");
  ASSERT_TRUE(start.HasMember("surface"));
  const auto& surface = start["surface"];
  if (!surface.HasMember("stencil"))
    GTEST_SKIP() << "no OpenGL renderer here: " << surface["renderer"].GetString();
  EXPECT_GE(surface["alpha"].GetInt(), 8);
  EXPECT_GE(surface["depth"].GetInt(), 24);
  EXPECT_GE(surface["stencil"].GetInt(), 8);
}

TEST(GameTitle, TouchSignsUpChecksTheVersionLoadsAdSettingsAndOpensTheField) {
  HostChild child("first-touch");
  const RunResult r = child.run(
      "wait 9\n"
      "dump title.json\n"
      "touch 320 480\n"
      "wait 0.1\n"
      "dump chain.json\n"
      "wait 3\n"
      "dump field.json\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // A fast script waits for each exchange in flight, so each answer arrives at the next frame and
  // the chain of three has landed within the four frames after the touch.
  const auto chain = child.dump("chain.json");
  EXPECT_TRUE(chain["prefs"].HasMember("userId"));
  EXPECT_EQ(exchanges(chain), 3u) << "sign-up, version check, ad settings";
  const std::vector<std::string> sounds = soundPaths(chain);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "sounds/se/04.mp3"), sounds.end())
      << "the touch's effect";

  const auto title = child.dump("title.json");
  EXPECT_STREQ(title["scene"].GetString(), "TitleScene");
  EXPECT_FALSE(title["prefs"].HasMember("userId"));
  EXPECT_FALSE(title["prefs"].HasMember("preRequestData"));

  const auto field = child.dump("field.json");
  EXPECT_STREQ(field["scene"].GetString(), "GameScene");
  ASSERT_TRUE(field["prefs"].HasMember("userId"));
  EXPECT_GT(field["prefs"]["userId"].GetInt(), 0);
  ASSERT_TRUE(field["prefs"].HasMember("preRequestData"));
  EXPECT_GT(field["prefs"]["preRequestData"].GetStringLength(), 0u);
  EXPECT_EQ(exchanges(field), 0u) << "the chain ended before the previous dump";
  EXPECT_EQ(field["messages"].Size(), 0u) << "no communication error";
}

TEST(GameTitle, SecondStartSkipsTheSignUp) {
  HostChild child("second-start");
  const RunResult first = child.run(kToTheField);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const auto firstField = child.dump("field.json");
  ASSERT_STREQ(firstField["scene"].GetString(), "GameScene");
  const std::string answer = firstField["prefs"]["preRequestData"].GetString();
  const int userId = firstField["prefs"]["userId"].GetInt();

  const RunResult second = child.run(kToTheField);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const auto title = child.dump("title.json");
  EXPECT_STREQ(title["prefs"]["preRequestData"].GetString(), answer.c_str());
  const auto field = child.dump("field.json");
  EXPECT_STREQ(field["scene"].GetString(), "GameScene");
  EXPECT_EQ(exchanges(field), 2u) << "version check and ad settings only";
  EXPECT_EQ(field["prefs"]["userId"].GetInt(), userId);
  EXPECT_STREQ(field["prefs"]["preRequestData"].GetString(), answer.c_str());
}

// --- a save made with savetool -------------------------------------------------------------------

const std::string kImportedState = R"({
  "coin": 12345, "tutoStep": 15, "shineLevel": 2, "waterLevel": 3, "madLevel": 2,
  "floorId": 1, "wallId": 11, "chestId": 21, "attachmentId": 31, "tableId": 41,
  "seedNum": )" + velmora::testing::seedNumJson({4, 0, 2, 0, 0, 0, 0, 0, 0, 1}) +
                                   R"(,
  "units": [
    {"madIndex": 0, "nowGrowStep": 5, "nextGrowStep": 30, "nowUnitGrow": 0, "seedType": 1, "growType": 1,
     "unitPrice": 11, "growUp": false},
    {"madIndex": 7, "nowGrowStep": 70, "nextGrowStep": 90, "nowUnitGrow": 2, "seedType": 1, "growType": 2,
     "unitPrice": 18, "growUp": false},
    {"madIndex": 24, "nowGrowStep": 100, "nextGrowStep": 210, "nowUnitGrow": 3, "seedType": 3, "growType": 3,
     "unitPrice": 28, "growUp": true}],
  "book": {"1": 3, "2": 1},
  "furniture": {"1": [1], "2": [11], "3": [21], "4": [31], "5": [41]},
  "chestPos": {"x": 120, "y": 590}, "attachmentPos": {"x": 310, "y": 200}, "tablePos": {"x": 500, "y": 460}
})";

TEST(GameSave, ImportedSaveIsLoadedAndGrowsOnTheField) {
  HostChild child("imported-save");
  std::filesystem::create_directories(child.dataDir());
  ASSERT_EQ(child.savetool("import '" + (child.dataDir() / "hdb").string() + "'", kImportedState), 0)
      << velmora::testing::readFile(child.dir() / "savetool-out.txt");
  const RunResult r = child.run(std::string("wait 0.5\ndump logo.json\n") + kToTheField);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  rapidjson::Document imported;
  imported.Parse(kImportedState.c_str());
  ASSERT_FALSE(imported.HasParseError());

  // Before any scene counts play time the dump shows the save exactly.
  const auto logo = child.dump("logo.json");
  EXPECT_TRUE(logo["gameData"] == imported) << "the game state at launch is the imported save";

  const auto field = child.dump("field.json");
  ASSERT_STREQ(field["scene"].GetString(), "GameScene");
  const rapidjson::Value& shown = field["gameData"];
  for (const char* key : {"coin", "tutoStep", "shineLevel", "waterLevel", "madLevel", "seedNum", "book",
                          "furniture", "floorId", "wallId", "chestId", "attachmentId", "tableId"}) {
    EXPECT_TRUE(shown[key] == imported[key]) << key;
  }
  // With the tutorial complete the title and the field give every unit one grow step per second.
  ASSERT_EQ(shown["units"].Size(), imported["units"].Size());
  const int grown = shown["units"][0]["nowGrowStep"].GetInt() - imported["units"][0]["nowGrowStep"].GetInt();
  EXPECT_GT(grown, 0);
  EXPECT_LE(grown, 13) << "no more steps than seconds played";
  for (rapidjson::SizeType i = 0; i < shown["units"].Size(); ++i) {
    const auto& now = shown["units"][i];
    const auto& was = imported["units"][i];
    SCOPED_TRACE("unit in slot " + std::to_string(was["madIndex"].GetInt()));
    for (const char* key : {"madIndex", "seedType", "growType", "unitPrice", "nextGrowStep"}) {
      EXPECT_EQ(now[key].GetInt(), was[key].GetInt()) << key;
    }
    EXPECT_EQ(now["nowGrowStep"].GetInt() - was["nowGrowStep"].GetInt(), grown);
  }
}

// --- interstitials -------------------------------------------------------------------------------

std::size_t countLines(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

// Six screen entries ask for six interstitials; with the server's ad setting (frequency 3) the Java
// side shows two of them, the first and the fourth, as an ad network would.
TEST(GameAds, SixEntriesShowTwoInterstitials) {
  HostChild child("interstitials");
  std::filesystem::create_directories(child.dataDir());
  ASSERT_EQ(child.savetool("import '" + (child.dataDir() / "hdb").string() + "'", kImportedState), 0)
      << velmora::testing::readFile(child.dir() / "savetool-out.txt");
  // The entries that show an interstitial (the first and the fourth) wait until it has gone by
  // itself; the others only for the wipe. Were an ad shown elsewhere, it would take the next touch
  // and the trip would not end in the house.
  const std::string script =
      "wait 9\ntouch 320 480\nwait 7\n"                           // the field: request 1, shown
      "touch Button_House\nwait 3\ntouch Button_Field\nwait 3\n"  // requests 2 and 3
      "touch Button_House\nwait 7\n"                              // request 4, shown
      "touch Button_Field\nwait 3\ntouch Button_House\nwait 3\n"  // requests 5 and 6
      "dump end.json\n";
  const RunResult r = child.run(script);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto end = child.dump("end.json");
  EXPECT_STREQ(end["scene"].GetString(), "RoomScene");
  EXPECT_EQ(end["prefs"]["defaultFrequency"].GetInt(), 3);
  const std::vector<std::string> methods = bridgeMethods(end);
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "showIntersAdView"), 6) << "one request per entry";
  EXPECT_EQ(countLines(r.out, "[ads] interstitial\n"), 2u) << r.out;
  EXPECT_EQ(countLines(r.out, "[ads] interstitial skipped (frequency)\n"), 4u);
}

}  // namespace

// --- the built-in tour ---------------------------------------------------------------------------

// The share of pixels that are not (nearly) white: 0 for a picture taken in the logo's fade.
double nonWhiteShare(const fs::path& png) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  if (!engine::decodePng(png.string(), w, h, rgba) || w * h == 0) return 0;
  std::size_t coloured = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (std::min({rgba[i], rgba[i + 1], rgba[i + 2]}) < 200) ++coloured;
  }
  return double(coloured) / double(w * h);
}

TEST(GameTour, BuiltInScriptPlaysFromTheLogoThroughTheWholeTutorial) {
  HostChild child("tour");
  child.drawEveryFrame();  // the one run that draws the whole game frame by frame
  const RunResult r = child.runBuiltInScript("--no-java");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const char* shots[] = {"01-logo",        "02-title",         "03-field",          "04-guide",
                         "05-first-cat",   "06-discovery",     "07-discovery-back", "08-guide-machine",
                         "09-move-button", "10-machine-guide", "11-machine-broken", "12-machine-move",
                         "13-guide-seeds", "14-seed-panel",    "15-planted",        "16-grown",
                         "17-trace-hint",  "18-guide-coins",   "19-upgrade-guide",  "20-light-bought",
                         "21-guide-house", "22-house-button",  "23-house-guide",    "24-house-pointer",
                         "25-last-guide",  "26-complete"};
  for (const char* shot : shots) {
    EXPECT_TRUE(fs::exists(child.dir() / "shots" / (std::string("tour-") + shot + ".png"))) << shot;
  }
  EXPECT_GT(nonWhiteShare(child.dir() / "shots" / "tour-01-logo.png"), 0.002) << "taken while the logo shows";
  const rapidjson::Document end = child.dump("tour-state.json");
  EXPECT_STREQ(end["scene"].GetString(), "GameScene");
  EXPECT_EQ(end["gameData"]["tutoStep"].GetInt(), 15) << "the whole tutorial played";
}

TEST(GameTour, WithoutADataFolderThePlayersSaveIsNotTouched) {
  HostChild child("tour-home");
  const fs::path home = child.dir() / "home";
  fs::create_directories(home);
  const RunResult r = child.runTourAt(home, "--no-java");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(home / ".local")) << "the player's data folder stays as it was";

  // The run names its temporary folder, which holds its save and its pictures.
  const std::string marker = "the tour plays in the temporary folder ";
  const auto at = r.out.find(marker);
  ASSERT_NE(at, std::string::npos) << r.out;
  const fs::path folder = r.out.substr(at + marker.size(), r.out.find('\n', at) - at - marker.size());
  EXPECT_NE(folder.filename().string().find("velmora-tour-"), std::string::npos) << folder;
  EXPECT_TRUE(fs::exists(folder / "server"));
  EXPECT_TRUE(fs::exists(folder / "tour-04-guide.png"));
  EXPECT_NE(r.out.find(folder.string() + "/tour-04-guide.png"), std::string::npos) << r.out;
  std::error_code ec;
  fs::remove_all(folder, ec);
}
