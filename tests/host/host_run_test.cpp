// Runs the real host program headless with scripts in temporary folders and checks what it
// leaves behind: screenshots, the state dump, the preferences, and its errors.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/texture.h"
#include "support/host_child.h"

namespace {

namespace fs = std::filesystem;

using velmora::testing::HostChild;
using velmora::testing::RunResult;

std::string readAll(const fs::path& p) { return velmora::testing::readFile(p); }

// The host's demo application, in a fresh folder per test.
class HostRunTest : public ::testing::Test {
 protected:
  // Runs the host on the script; `extra` options are appended.
  RunResult run(const std::string& script, const std::string& extra = "--fast") {
    // An argument for `extra` replaces the default rather than adding to it, so a test with
    // options of its own must name --fast again, or the script's waits take real time.
    return child_.run(script, "--app demo " + extra);
  }
  rapidjson::Document dump(const std::string& name) { return child_.dump(name); }

  // Must be declared before dir_: members are initialised in declaration order, and dir_ binds to
  // what child_.dir() returns. The name comes from the running test, so the fixture can only be
  // built while a test runs.
  HostChild child_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  const fs::path& dir_ = child_.dir();
};

TEST_F(HostRunTest, TouchesANamedNodeWritesAScreenshotAndADump) {
  const RunResult r = run(
      "wait 0.5\n"
      "touch Layer_Demo/Button_Demo\n"
      "wait 0.2\n"
      "touch Button_Message   # found below the scene, depth first\n"
      "wait 0.2\n"
      "screenshot shot.png\n"
      "dump state.json\n"
      "quit\n");
  // The exit code is asserted before any output is opened, so a failed run shows the host's own
  // error text instead of a failure to parse a dump.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("shot.png"), std::string::npos) << r.out;

  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE(engine::decodePng((dir_ / "shots" / "shot.png").string(), w, h, rgba));
  // With no --size option the frame is 640x960; the fixed touch coordinates in the overlay test
  // count on that size.
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 960);

  const auto d = dump("state.json");
  ASSERT_TRUE(d.IsObject());
  EXPECT_STREQ(d["scene"].GetString(), "host::DemoScene");
  EXPECT_TRUE(d["gameData"].IsObject());
  // The script touches two buttons, but only Button_Demo counts a tap; Button_Message shows up in
  // the messages instead.
  EXPECT_EQ(d["prefs"]["demoTaps"].GetInt(), 1);
  ASSERT_TRUE(d["sounds"].IsArray());
  ASSERT_EQ(d["sounds"].Size(), 1u);  // the counter's click
  EXPECT_STREQ(d["sounds"][0]["path"].GetString(), "sounds/se/01.mp3");
  EXPECT_TRUE(d["bridge"].IsArray());
  // The size is asserted, not just expected, because the next line indexes element 0 and rapidjson
  // does not allow an index past the end.
  ASSERT_EQ(d["messages"].Size(), 1u);
  EXPECT_STREQ(d["messages"][0]["title"].GetString(), "Velmora");
  // The preferences live in the writable folder; quitting went through the background hook.
  EXPECT_TRUE(fs::exists(dir_ / "data" / "preferences.xml"));
  EXPECT_NE(readAll(dir_ / "data" / "preferences.xml").find("demoBackgroundAt"), std::string::npos);
}

TEST_F(HostRunTest, DumpListsTheScenesNodesAndOptionalLinesSkipMissingOnes) {
  const RunResult r = run(
      "wait 0.2\n"
      "?touch Panel_Discovery/Button_Close   # not on this screen: skipped\n"
      "?touch Button_Demo\n"
      "wait 0.2\n"
      "screenshot taps   # taps.png\n"
      "dump state.json\n");
  // The script has no quit: reaching its end also ends the run with status 0, and the missing
  // "?touch" node does not count as an error.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << "the sound library's own noise is silenced:\n" << r.err;
  EXPECT_EQ(r.err.find("natives are not bound"), std::string::npos)
      << "the desktop activity declares every native the host binds:\n"
      << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "taps.png"));

  const auto d = dump("state.json");
  EXPECT_EQ(d["prefs"]["demoTaps"].GetInt(), 1);
  ASSERT_TRUE(d["nodes"].IsArray());
  // Both pointers refer to values inside d, so they are good only while d lives. They stay null
  // when the dump lacks the node, which the assertions below catch before the first dereference.
  const rapidjson::Value* taps = nullptr;
  const rapidjson::Value* button = nullptr;
  for (const auto& n : d["nodes"].GetArray()) {
    if (n["path"] == "Layer_Demo/Text_Taps") taps = &n;
    if (n["path"] == "Layer_Demo/Button_Demo") button = &n;
  }
  ASSERT_NE(taps, nullptr);
  EXPECT_STREQ((*taps)["text"].GetString(), "Taps: 1");
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ((*button)["type"].GetString(), "engine::Button");
  EXPECT_TRUE((*button)["visible"].GetBool());
  EXPECT_EQ((*button)["opacity"].GetInt(), 255);
  EXPECT_GT((*button)["width"].GetDouble(), 0);
  EXPECT_TRUE((*button).HasMember("frame") || (*button).HasMember("picture"));
}

TEST_F(HostRunTest, TheBackgroundGetsNoFramesAndAFastWaitThereJumpsTheClock) {
  struct Case {
    const char* options;
    int secondsAway;
  };
  // The fast case is away for 36000 s, ten hours, which only a jumping clock can get through in a
  // test. The case without --fast really waits, so it is away for just 1 s.
  for (const Case& c : {Case{"--fast", 36000}, Case{"", 1}}) {
    SCOPED_TRACE(c.options);
    // Both cases share the test's folder. Without this the second run would start with the
    // preferences the first one saved.
    fs::remove_all(dir_ / "data");
    const std::string away = std::to_string(c.secondsAway);
    const RunResult r = run("wait 0.5\ndump before.json\nbackground\nwait " + away +
                                "\nforeground\nwait 0.1\ndump after.json\n",
                            c.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto before = dump("before.json");
    const auto after = dump("after.json");
    EXPECT_EQ(after["prefs"]["demoSecondsAway"].GetInt(), c.secondsAway);
    // The 0.1 s after the return is 6 frames; the time away adds none.
    EXPECT_LE(after["frames"]["drawn"].GetInt() - before["frames"]["drawn"].GetInt(), 8);
    // At 6 frames per 0.1 s, ten hours away would add 36000 x 60 = 2160000 frames if the
    // background were ticked. The limit of 8 leaves two frames of slack around the two dumps.
    EXPECT_LE(after["frames"]["ticked"].GetInt() - before["frames"]["ticked"].GetInt(), 8);
  }
}

TEST_F(HostRunTest, OverlayKeepsTouchesFromTheGameAndMessagesAreSinceTheLastDump) {
  // The reward video covers the screen: the tap on the counter button lands on the video.
  const RunResult r = run(
      "touch Layer_Demo/Button_Message\n"
      "dump first.json\n"
      "touch Layer_Demo/Button_Reward\n"
      "wait 0.5\n"
      "touch Layer_Demo/Button_Demo\n"
      "touch 592 912   # the video's close button\n"
      "wait 0.2\n"
      "dump second.json\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto first = dump("first.json");
  EXPECT_EQ(first["messages"].Size(), 1u);
  const auto second = dump("second.json");
  // The first dump already handed over the one message, so the second has only what came after it,
  // which is none.
  EXPECT_EQ(second["messages"].Size(), 0u);
  // A tap that reached the counter would have left its click here and a demoTaps entry in the
  // preferences; both must be missing.
  EXPECT_EQ(second["sounds"].Size(), 0u);
  EXPECT_FALSE(second["prefs"].HasMember("demoTaps"));
  EXPECT_STREQ(second["prefs"]["demoReward"].GetString(), "closed");
}

TEST_F(HostRunTest, BackgroundAndForegroundRunTheHooksOnTheVirtualClock) {
  const RunResult r = run("background\nwait 30\nforeground\nwait 0.1\ndump state.json\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto d = dump("state.json");
  // The script goes to the background as its first command, so the time saved is the clock's
  // starting value. The wait of 30 then moves the clock to 1700000030, and the return sees a
  // difference of 30.
  EXPECT_EQ(d["prefs"]["demoBackgroundAt"].GetInt(), 1700000000);
  EXPECT_EQ(d["prefs"]["demoSecondsAway"].GetInt(), 30);
}

TEST_F(HostRunTest, TheMemoryWarningCommandReachesTheEngine) {
  const RunResult r = run("wait 0.2\ndump before.json\nmemory-warning\nwait 0.1\ndump after.json\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The zero before the command shows that the 1 afterwards comes from the command and not from
  // starting up.
  EXPECT_EQ(dump("before.json")["frames"]["memoryWarnings"].GetInt(), 0);
  EXPECT_EQ(dump("after.json")["frames"]["memoryWarnings"].GetInt(), 1);
}

TEST_F(HostRunTest, GameCaptureIsDeliveredBeforeTheNextCommands) {
  const RunResult r = run("touch Layer_Demo/Button_Capture\nwait 0.1\ndump state.json\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto d = dump("state.json");
  // Asserted first because rapidjson does not allow operator[] with a name the object lacks.
  ASSERT_TRUE(d["prefs"].HasMember("demoCapture"));
  // Compared as paths, not strings, so a doubled separator in the saved text makes no difference.
  EXPECT_EQ(fs::path(d["prefs"]["demoCapture"].GetString()), dir_ / "data" / "demo-capture.png");
  EXPECT_TRUE(fs::exists(dir_ / "data" / "demo-capture.png"));
}

TEST_F(HostRunTest, FastAndRealTimeRunsGiveTheSameDump) {
  // The dump includes the count of painted frames. A fast run otherwise paints only the frames it
  // takes pictures of, so the two dumps would differ there.
  child_.drawEveryFrame();  // as a real-time run does
  const std::string script = "touch Layer_Demo/Button_Demo\ntouch Layer_Demo/Button_Message\nwait 0.3\ndump state.json\n";
  const RunResult fastRun = run(script, "--fast");
  ASSERT_EQ(fastRun.exitCode, 0) << fastRun.err;
  // Read now, because the second run writes its dump to the same file.
  const std::string fast = readAll(dir_ / "shots" / "state.json");
  // The tap count is kept in the preferences. Left in place, the file would make the second run
  // report two taps where the first reported one.
  fs::remove(dir_ / "data" / "preferences.xml");
  const RunResult slowRun = run(script, "");
  ASSERT_EQ(slowRun.exitCode, 0) << slowRun.err;
  EXPECT_EQ(readAll(dir_ / "shots" / "state.json"), fast);
}

// A fast run that draws only the frames it takes pictures of takes the same pictures as one that
// draws every frame, while the others are only handed over to the upload-only renderer.
TEST_F(HostRunTest, AFastRunDrawingOnlyItsShotsTakesTheSamePictures) {
  const std::string script =
      "wait 0.4\ntouch Layer_Demo/Button_Demo\nwait 0.3\nscreenshot a.png\nwait 1.1\n"
      "touch Layer_Demo/Button_Message\nwait 0.2\nscreenshot b.png\ndump state.json\n";
  // A second child with a folder of its own, so that neither run overwrites the other's pictures
  // and dump.
  HostChild everyFrame("every-frame");
  everyFrame.drawEveryFrame();
  ASSERT_EQ(everyFrame.run(script, "--app demo --fast").exitCode, 0);
  const RunResult r = run(script);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* shot : {"a.png", "b.png"}) {
    const std::string drawn = readAll(everyFrame.dir() / "shots" / shot);
    // Two empty strings compare equal, so without this check a pair of empty pictures would pass
    // as the same.
    ASSERT_FALSE(drawn.empty()) << shot;
    EXPECT_EQ(readAll(dir_ / "shots" / shot), drawn) << shot;
  }
  // The dump comes before its frame is drawn: the second picture is not among its painted frames.
  const rapidjson::Document all = everyFrame.dump("state.json");
  const rapidjson::Document shotsOnly = dump("state.json");
  EXPECT_EQ(all["frames"]["painted"].GetInt(), all["frames"]["drawn"].GetInt());
  EXPECT_EQ(shotsOnly["frames"]["drawn"].GetInt(), all["frames"]["drawn"].GetInt());
  EXPECT_EQ(shotsOnly["frames"]["painted"].GetInt(), 1) << "only the first picture's frame so far";
}

TEST_F(HostRunTest, FrameSizesAndRenderers) {
  struct Case {
    const char* options;
    int width, height;
  };
  for (const Case& c : {Case{"--fast --size 720x1280", 720, 1280}, Case{"--fast --software", 640, 960},
                        Case{"--fast --software --size 480x480", 480, 480}}) {
    SCOPED_TRACE(c.options);
    // Shots and data are cleared for each case: an old frame.png could otherwise stand in for a
    // new one, and an old tap count would add to the 1 expected below.
    fs::remove_all(dir_ / "shots");
    fs::remove_all(dir_ / "data");
    const RunResult r = run("touch Layer_Demo/Button_Demo\nscreenshot frame.png\ndump state.json\n", c.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(engine::decodePng((dir_ / "shots" / "frame.png").string(), w, h, rgba));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // The button is found and pressed whatever the frame's scale.
    const auto d = dump("state.json");
    ASSERT_TRUE(d["prefs"].HasMember("demoTaps"));
    EXPECT_EQ(d["prefs"]["demoTaps"].GetInt(), 1);
  }
}

TEST_F(HostRunTest, ScriptErrorsStopTheRun) {
  struct Case {
    const char* script;
    const char* message;
  };
  // Script lines are numbered from 1, so a mistake after one good line is reported at 2. For the
  // path that leaves the screenshot folder only the position is checked, not the wording.
  const Case cases[] = {
      {"wait 0.1\ntouch Layer_Demo/Nope\nscreenshot never.png\n", "script.txt:2: no node 'Layer_Demo/Nope'"},
      {"wait 0.1\nfly 1 2\n", "script.txt:2: unknown command 'fly'"},
      {"wait soon\n", "script.txt:1: bad number 'soon'"},
      {"move 1 2\n", "script.txt:1: no finger is down"},
      {"screenshot ../out.png\n", "script.txt:1:"},
      {"wait 0.1\ntype abc\n", "script.txt:2: no text field has the focus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const RunResult r = run(c.script);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first script asks for never.png right after its failing touch, so the missing file shows
    // that no command runs after an error.
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "never.png"));
  }
  // "../out.png" taken from the shots folder would land here, one level up.
  EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

// The demo screen's text field, typed into through SDL's events as a keyboard would.
TEST_F(HostRunTest, TypesIntoATextFieldWithoutTakingTheKeysForTheHostsOwn) {
  const RunResult r = run(
      "wait 0.2\n"
      "dump before.json\n"
      "touch Layer_Demo/TextField_Demo\n"
      "type Ab1\n"
      "compose かな\n"
      "wait 0.1\n"
      "dump typing.json\n"
      "compose ひきつぎのコードをいれてください\n"  // 17 characters, 51 bytes: longer than SDL's event text
      "wait 0.1\n"
      "dump composing.json\n"
      "compose\n"
      "key backspace\n"
      "type b   # the B key types a letter here; it does not send the game away\n"
      "wait 0.1\n"
      "dump typed.json\n"
      "key return\n"
      "wait 0.1\n"
      "dump submitted.json\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Finds a node by its full path, or gives null. The result points into the document passed in,
  // so that document must outlive it.
  const auto field = [](const rapidjson::Document& d, const std::string& path) -> const rapidjson::Value* {
    for (const auto& n : d["nodes"].GetArray())
      if (n["path"] == path.c_str()) return &n;
    return nullptr;
  };
  const auto before = dump("before.json");
  EXPECT_FALSE(before["textInput"]["focused"].GetBool());
  // The empty clipboard at the start shows that the text found in it at the end was put there by
  // this run.
  EXPECT_STREQ(before["textInput"]["clipboard"].GetString(), "");

  const auto typing = dump("typing.json");
  EXPECT_TRUE(typing["textInput"]["focused"].GetBool());
  const rapidjson::Value* f = field(typing, "Layer_Demo/TextField_Demo");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ((*f)["type"].GetString(), "engine::TextField");
  EXPECT_STREQ((*f)["text"].GetString(), "Ab1");
  // Text being composed is kept apart from the field's text, which stays "Ab1" until something is
  // committed.
  EXPECT_STREQ((*f)["composition"].GetString(), "かな");
  EXPECT_TRUE((*f)["editing"].GetBool());
  const rapidjson::Value* shown = field(typing, "Layer_Demo/TextField_Demo/Label_Composition");
  ASSERT_NE(shown, nullptr);
  EXPECT_STREQ((*shown)["text"].GetString(), "かな");

  const auto composing = dump("composing.json");
  f = field(composing, "Layer_Demo/TextField_Demo");
  ASSERT_NE(f, nullptr);
  // The whole string must arrive, not just the part that fits into one SDL event.
  EXPECT_STREQ((*f)["composition"].GetString(), "ひきつぎのコードをいれてください");

  const auto typed = dump("typed.json");
  f = field(typed, "Layer_Demo/TextField_Demo");
  ASSERT_NE(f, nullptr);
  // "Ab1" loses its 1 to the backspace and gains the typed b, giving "Abb". The bare compose
  // before that cleared the composition, so none of the composed text is left in the field.
  EXPECT_STREQ((*f)["text"].GetString(), "Abb");
  EXPECT_STREQ((*f)["composition"].GetString(), "");
  EXPECT_FALSE(typed["prefs"].HasMember("demoBackgroundAt")) << "the B key sent the game to the background";
  // Frames kept ticking between the two dumps; in the background they would have stood still.
  EXPECT_GT(typed["frames"]["ticked"].GetInt(), typing["frames"]["ticked"].GetInt());

  const auto submitted = dump("submitted.json");
  EXPECT_FALSE(submitted["textInput"]["focused"].GetBool());
  EXPECT_STREQ(submitted["textInput"]["clipboard"].GetString(), "Abb");
  EXPECT_STREQ(submitted["prefs"]["demoTyped"].GetString(), "Abb");
  f = field(submitted, "Layer_Demo/TextField_Demo");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE((*f)["editing"].GetBool());
}

TEST_F(HostRunTest, RunsTheGameServerInProcessUnlessGivenOne) {
  RunResult r = run("wait 0.1\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("velmora: game server at http://127.0.0.1:"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "data" / "server" / "members.db"));

  // Removes the first run's database, so that a server folder found below could only come from the
  // second run.
  fs::remove_all(dir_ / "data");
  r = run("wait 0.1\n", "--fast --server-url http://127.0.0.1:9/");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("game server at"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "data" / "server"));
}

TEST_F(HostRunTest, TheFoldersItMakesAreTheOwnersAlone) {
  // Starts without the folder, so the modes checked are those the host sets when it creates it.
  fs::remove_all(dir_ / "data");
  // The trip to the background makes the game save, so preferences.xml exists by the time its mode
  // is read.
  RunResult r = run("background\nwait 1\nforeground\nwait 0.1\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const struct {
    fs::path path;
    unsigned mode;
  } expected[] = {
      {dir_ / "data", 0700},
      {dir_ / "data" / "server", 0700},
      {dir_ / "data" / "server" / "members.db", 0600},
      {dir_ / "data" / "preferences.xml", 0600},
  };
  for (const auto& e : expected) {
    std::error_code ec;
    auto perms = fs::status(e.path, ec).permissions();
    ASSERT_FALSE(ec) << e.path;
    // The mask keeps the nine read, write and execute bits for owner, group and others: 0700 is a
    // folder open to its owner alone, 0600 a file only the owner reads and writes.
    EXPECT_EQ(unsigned(perms) & 0777u, e.mode) << e.path;
  }
}

TEST_F(HostRunTest, BadCommandLineIsRefused) {
  // The status must be exactly 1 here, while the script errors above only need to differ from 0.
  EXPECT_EQ(child_.runWithOptions("--size nope").exitCode, 1);
}

}  // namespace
