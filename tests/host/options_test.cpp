// The host's command line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "options.h"

namespace {

// Exercises the host's command-line parser and its choice of data folder by calling both directly.
// parseOptions gives back a result that tests false when it refuses the arguments and puts the
// reason into the error string, so the accepting tests check the result before reading its fields
// and the refusing one searches the message. The last test alters process-wide environment
// variables and puts them back at its end.
TEST(HostOptions, ParsesEveryOption) {
  std::string error;
  auto o = host::parseOptions({"--size", "720x1280", "--headless", "--software", "--data-dir", "d", "--content", "c1",
                               "--content", "c2", "--script", "s.txt", "--fast", "--screenshot-dir", "shots",
                               "--clock-start", "1700000000", "--server-url", "https://example.invalid:81", "--ca-bundle", "ca.pem", "--app", "demo"},
                              error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->width, 720);
  EXPECT_EQ(o->height, 1280);
  EXPECT_TRUE(o->headless);
  EXPECT_TRUE(o->software);
  EXPECT_TRUE(o->fast);
  EXPECT_EQ(o->dataDir, "d");
  EXPECT_EQ(o->contentDirs, (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(o->scriptFile, "s.txt");
  EXPECT_EQ(o->screenshotDir, "shots");
  EXPECT_EQ(o->clockStart, 1700000000);
  // The URL was passed without a path; the stored form gains the closing slash.
  EXPECT_EQ(o->serverUrl, "https://example.invalid:81/");
  EXPECT_EQ(o->caBundle, "ca.pem");
  EXPECT_TRUE(o->demoApp);
}

TEST(HostOptions, DefaultsWhenNothingIsGiven) {
  std::string error;
  auto o = host::parseOptions({}, error);
  ASSERT_TRUE(o);
  // Zero means that no size was given. It cannot be mistaken for a parsed width, because --size
  // refuses 0x100.
  EXPECT_EQ(o->width, 0);
  EXPECT_FALSE(o->headless);
  EXPECT_FALSE(o->tour);
  EXPECT_TRUE(o->scriptFile.empty());
}

TEST(HostOptions, TourHasAnOlderName) {
  for (const char* name : {"--tour", "--demo"}) {
    std::string error;
    auto o = host::parseOptions({name}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->tour) << name;
  }
}

TEST(HostOptions, RefusesBadOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  const Case cases[] = {
      {{"--size", "720"}, "--size wants"},
      {{"--size", "720x"}, "--size wants"},
      {{"--size", "0x100"}, "--size wants"},
      {{"--size", "10x10"}, "--size wants"},
      {{"--size", "720x1280x3"}, "--size wants"},
      {{"--size"}, "--size needs a value"},
      {{"--data-dir"}, "needs a value"},
      {{"--clock-start", "soon"}, "--clock-start wants"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--server-url", "ftp://x/"}, "--server-url wants"},
      {{"--server-url", "http://example.invalid:81"}, "--server-url wants https:// for a server that is not on this"},
      {{"--server-url", "http://10.0.0.5:8080/"}, "--server-url wants https://"},
      {{"--app", "other"}, "--app wants game or demo"},
      {{"--tour", "--script", "x"}, "--tour and --script cannot be combined"},
      {{"--demo", "--script", "x"}, "cannot be combined"},
      {{"--draw-shots-only", "--script", "x"}, "--draw-shots-only needs --fast"},
  };
  for (const Case& c : cases) {
    // A new string for each row, so a message left by an earlier row cannot satisfy the search.
    std::string error;
    EXPECT_FALSE(host::parseOptions(c.args, error)) << c.args[0];
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

TEST(HostOptions, DataFolderFollowsTheEnvironment) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the text getenv pointed to. Afterwards oldXdg only
  // tells whether the variable was set.
  const std::string savedXdg = oldXdg ? oldXdg : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";

  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(host::defaultDataDir(), "/x/data/velmora");
  // Set but empty counts as not set, so the folder falls back to the one under HOME.
  setenv("XDG_DATA_HOME", "", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(host::defaultDataDir(), "/home/someone/.local/share/velmora");

  // A variable that was absent is removed again, not left empty. The checks above are EXPECTs, so
  // a failed one still reaches this restoring.
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
