// libvelmora.so as a Java runtime sees it: the dynamic symbols it defines, and a plain JVM that
// loads it with System.loadLibrary finding an implementation for every native the Java side
// declares.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What the command printed on its standard output; *exitCode its exit code.
std::string runCommand(const std::string& command, int* exitCode) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe.release());
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(LibraryExports, OnlyTheJniEntryPointsAreDefinedDynamicSymbols) {
  int code = -1;
  const std::string listing =
      runCommand(std::string("'") + VELMORA_NM + "' -D --defined-only '" + VELMORA_LIBRARY + "'", &code);
  ASSERT_EQ(code, 0) << listing;
  std::set<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // "<address> <type> <name>"; the name is the last field.
    const auto space = line.find_last_of(' ');
    if (space != std::string::npos) names.insert(line.substr(space + 1));
  }
  const std::set<std::string> expected = {"JNI_OnLoad", VELMORA_JNI_FEAVER_NAME,
                                          VELMORA_JNI_FEAVERCANCEL_NAME};
  EXPECT_EQ(names, expected) << listing;
}

TEST(LibraryNatives, APlainJvmThatLoadsTheLibraryFindsEveryNative) {
#ifndef VELMORA_JAVA
  GTEST_SKIP() << "a cross build's library is for another processor than this machine's JVM";
#else
  velmora::testing::TempDir dir("velmora-library-natives");
  const fs::path libraryDir = fs::path(VELMORA_LIBRARY).parent_path();
  // The launcher's entry with --help runs the host's option parsing only: no window, no server.
  const std::string command = std::string("'") + VELMORA_JAVA + "' -Xrs -Djava.library.path='" +
                              libraryDir.string() + "' -cp '" + VELMORA_JAVA_CLASS_PATH +
                              "' org.velmora.game.LibraryNativesCheck 2>'" +
                              (dir.path() / "err.txt").string() + "'";
  int code = -1;
  const std::string out = runCommand(command, &code);
  EXPECT_EQ(code, 0) << out;
  std::set<std::string> lines;
  std::istringstream printed(out);
  for (std::string line; std::getline(printed, line);) lines.insert(line);
  for (const char* native :
       {"VelmoraActivity.feaver", "VelmoraActivity.feavercancel", "VelmoraActivity.nativeShowProgress",
        "VelmoraActivity.nativeShowInterstitial", "VelmoraActivity.nativeShowRewardVideo",
        "VelmoraActivity.nativeTextInsert", "VelmoraActivity.nativeTextComposing",
        "VelmoraActivity.nativeTextDeleteBackward", "VelmoraActivity.nativeTextSubmit",
        "VelmoraActivity.nativeKeyboardClosed", "DesktopLauncher.nativeRun"}) {
    EXPECT_TRUE(lines.count(std::string("bound ") + native)) << native << "\n" << out;
  }
  EXPECT_EQ(out.find("unbound"), std::string::npos) << out;
  EXPECT_NE(out.find("--tour"), std::string::npos) << "the launcher's entry printed the host's usage\n"
                                                   << out;
#endif
}

}  // namespace
