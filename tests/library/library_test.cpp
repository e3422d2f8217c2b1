// The game's two shared libraries as a Java runtime sees them: libvelmora.so, the phone's, and
// libvelmora-desktop.so, which the desktop launcher loads. The dynamic symbols each defines, what
// each needs at load time, a plain JVM that loads it with System.loadLibrary finding an
// implementation for every native the Java side declares, and the phone's SDL_main found with
// dlsym, as SDL's Java side finds it, and run until SDL ends the application.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "elf_listing.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using velmora::testing::runCommand;

struct Library {
  const char* name;  // System.loadLibrary's name
  const char* path;
  std::set<std::string> exported;
  std::vector<std::string> javaClasses;  // the classes whose natives it binds
  std::vector<std::string> natives;
};

const char* const kActivityNatives[] = {
    "VelmoraActivity.feaver",           "VelmoraActivity.feavercancel",          "VelmoraActivity.nativeShowProgress",
    "VelmoraActivity.nativeShowInterstitial", "VelmoraActivity.nativeShowRewardVideo",
    "VelmoraActivity.nativeTextInsert", "VelmoraActivity.nativeTextComposing",
    "VelmoraActivity.nativeTextDeleteBackward", "VelmoraActivity.nativeTextSubmit",
    "VelmoraActivity.nativeKeyboardClosed"};

// gtest names a parameter by this instead of its bytes.
void PrintTo(const Library& library, std::ostream* out) { *out << library.path; }

std::vector<std::string> activityNatives() { return {std::begin(kActivityNatives), std::end(kActivityNatives)}; }

std::vector<Library> libraries() {
  std::vector<Library> all = {{"velmora", VELMORA_LIBRARY,
                               {"JNI_OnLoad", VELMORA_JNI_FEAVER_NAME, VELMORA_JNI_FEAVERCANCEL_NAME, "SDL_main"},
                               {"VelmoraActivity"},
                               activityNatives()}};
#ifdef VELMORA_DESKTOP_LIBRARY  // not in the builds of the phone's library alone
  std::vector<std::string> desktopNatives = activityNatives();
  desktopNatives.push_back("DesktopLauncher.nativeRun");
  all.push_back({"velmora-desktop", VELMORA_DESKTOP_LIBRARY,
                 {"JNI_OnLoad", VELMORA_JNI_FEAVER_NAME, VELMORA_JNI_FEAVERCANCEL_NAME},
                 {"VelmoraActivity", "DesktopLauncher"},
                 desktopNatives});
#endif
  return all;
}

std::string libraryName(const ::testing::TestParamInfo<Library>& info) {
  std::string name = info.param.name;
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

class EachLibrary : public ::testing::TestWithParam<Library> {};

INSTANTIATE_TEST_SUITE_P(Libraries, EachLibrary, ::testing::ValuesIn(libraries()), libraryName);

TEST_P(EachLibrary, OnlyItsEntryPointsAreDefinedDynamicSymbols) {
  EXPECT_EQ(velmora::testing::dynamicSymbols(GetParam().path, velmora::testing::Symbols::kDefined),
            GetParam().exported);
}

TEST_P(EachLibrary, APlainJvmThatLoadsItFindsEveryNative) {
#ifndef VELMORA_JAVA
  GTEST_SKIP() << "this build's libraries are for another processor than this machine's JVM";
#else
  velmora::testing::TempDir dir("velmora-library-natives");
  const Library& library = GetParam();
  const fs::path libraryDir = fs::path(library.path).parent_path();
  // The launcher's entry with --help runs the host's option parsing only: no window, no server.
  std::string command = std::string("'") + VELMORA_JAVA + "' -Xrs -Djava.library.path='" + libraryDir.string() +
                        "' -cp '" + VELMORA_JAVA_CLASS_PATH + "' org.velmora.game.LibraryNativesCheck " +
                        library.name;
  for (const std::string& type : library.javaClasses) command += " " + type;
  command += " 2>'" + (dir.path() / "err.txt").string() + "'";
  int code = -1;
  const std::string out = runCommand(command, &code);
  EXPECT_EQ(code, 0) << out;
  std::set<std::string> lines;
  std::istringstream printed(out);
  for (std::string line; std::getline(printed, line);) lines.insert(line);
  for (const std::string& native : library.natives)
    EXPECT_TRUE(lines.count("bound " + native)) << native << "\n" << out;
  EXPECT_EQ(out.find("unbound"), std::string::npos) << out;
  if (library.javaClasses.size() > 1) {
    EXPECT_NE(out.find("--tour"), std::string::npos) << "the launcher's entry printed the host's usage\n" << out;
  }
#endif
}

TEST(PhoneLibrary, NeedsNothingOfTheServerNorAJvm) {
  const std::vector<std::string> needed = velmora::testing::neededOf(VELMORA_LIBRARY);
  ASSERT_FALSE(needed.empty()) << "readelf found no NEEDED entry in " << VELMORA_LIBRARY;
  for (const std::string& name : needed) {
    for (const char* server : {"libmicrohttpd", "libpq", "libjvm", "libgnutls"})
      EXPECT_NE(name.rfind(server, 0), 0u) << name;
  }
}

// The library's own symbol table (not only its dynamic one) holds no code of the game server, of
// the desktop host's scripts and dumps, or of the embedded JVM.
TEST(PhoneLibrary, HoldsNothingOfTheServerOrTheDesktopsTools) {
  int code = -1;
  const std::string listing =
      runCommand(std::string("'") + VELMORA_NM + "' -C '" + VELMORA_LIBRARY + "'", &code);
  ASSERT_EQ(code, 0);
  ASSERT_NE(listing.find("engine::Director"), std::string::npos) << "no symbol table to read";
  for (const char* part :
       {"velmora::server::", "host::ScriptPlayer", "host::parseScript", "host::buildStateDump",
        "host::setDumpProvider", "host::Host::", "startEmbeddedJavaVM", "MHD_", "PQconnect", "malloc_trim"})
    EXPECT_EQ(listing.find(part), std::string::npos) << part;
}

// What the game loads by path (pictures, sounds, fonts) lies next to the library's folder, where
// the library looks for it (<build>/lib/../content), in a cross build's folder too.
TEST(PhoneLibrary, TheBuildsContentLiesNextToItsFolder) {
  const fs::path content = fs::path(VELMORA_LIBRARY).parent_path() / ".." / "content";
  EXPECT_TRUE(fs::exists(content / "art.stamp")) << content;
  EXPECT_TRUE(fs::is_directory(content / "sounds")) << content;
}

TEST(PhoneLibrary, SdlMainIsFoundWithDlsym) {
  void* handle = ::dlopen(VELMORA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  EXPECT_NE(::dlsym(handle, "SDL_main"), nullptr) << ::dlerror();
  EXPECT_NE(::dlsym(handle, "JNI_OnLoad"), nullptr) << ::dlerror();
  // Everything else stays inside, the engine's own functions too.
  EXPECT_EQ(::dlsym(handle, "_ZN6engine8Director8instanceEv"), nullptr);
  ::dlclose(handle);
}

// SDL_main in a child, as SDL's Java side starts it: the game launches (its save file appears in
// the writable folder), and SIGTERM, which SDL turns into the end of the application, ends the
// loop through the background hook, which stores the time stamp.
TEST(PhoneLibrary, SdlMainRunsTheGameUntilSdlEndsTheApplication) {
  velmora::testing::TempDir dir("velmora-phone-loop");
  const fs::path writable = dir.path() / "velmora";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    void* handle = ::dlopen(VELMORA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) ::_exit(100);
    auto sdlMain = reinterpret_cast<int (*)(int, char**)>(::dlsym(handle, "SDL_main"));
    if (!sdlMain) ::_exit(101);
    char name[] = "velmora";
    char* argv[] = {name, nullptr};
    ::_exit(sdlMain(1, argv));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool launched = false;
  int status = 0;
  bool exited = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      break;
    }
    if (fs::exists(writable / "hdb")) {
      launched = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!exited) {
    // A few frames of the logo scene, then the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(child, SIGTERM);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(launched) << "no save file in " << writable;
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not exit (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                 << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream prefs(writable / "preferences.xml");
  std::stringstream text;
  text << prefs.rdbuf();
  EXPECT_NE(text.str().find("saveTime"), std::string::npos) << text.str();
}

}  // namespace
