// Runs the host program (build/bin/velmora) headless as a child process on a script, in a
// temporary folder of the test's own, and reads back what it left: its exit code and output,
// dumps, the save file. Under the sanitizers the child runs with the GL driver kept loaded
// (tests/support/keep_loaded.c), so LeakSanitizer can still name the driver's allocations at exit
// when the child's leak check is asked for (VELMORA_CHILD_LEAK_CHECK=1; off by default, see
// host_child.cpp).
#pragma once

#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace velmora::testing {

struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

std::string readFile(const std::filesystem::path& path);

// The first node of a dump whose path ends with `lastNames` ("Node_Issued/Text_Code"); nullptr
// when there is none.
const rapidjson::Value* nodeEndingWith(const rapidjson::Document& dump, const std::string& lastNames);
// True when a message box with this text was shown since the dump before.
bool showedMessage(const rapidjson::Document& dump, const std::string& text);
// The communication error's text (a failed server exchange).
inline constexpr const char* kCommunicationErrorText =
    "通信エラーが発生しました。\n電波の良い場所で再度お試しください。";

// For tests that start the host themselves (to send it a signal): the program's path, and the
// LD_PRELOAD its children get in the sanitizer build ("" otherwise).
std::string hostProgram();
std::string childPreload();

// How a child starts the game: the host program, which starts first and embeds a JVM; or a plain
// java running the desktop launcher, which loads libvelmora.so and calls into it, as a phone starts
// the game (scripts/run-java.sh). Both take the same options.
enum class Start { kProgram, kJava };

class HostChild {
 public:
  // `name` goes into the temporary folder's name, to tell the runs of a test apart.
  explicit HostChild(const std::string& name, Start start = Start::kProgram);

  // Plays the script on the virtual clock (starting at 1700000000) with the folder's data and
  // screenshot directories; `options` follow (by default a fast run of the game).
  RunResult run(const std::string& script, const std::string& options = "--fast") const;
  // Plays the host's built-in script (--tour) fast, with `extra` options.
  RunResult runBuiltInScript(const std::string& extra = "") const;
  // Plays the tour as a player would start it: no --data-dir and no --screenshot-dir, with HOME
  // (and the XDG data folder) set to `home`.
  RunResult runTourAt(const std::filesystem::path& home, const std::string& extra = "") const;
  // Runs the host with exactly these options and nothing else; `environment` ("NAME=value ...")
  // is set for it.
  RunResult runWithOptions(const std::string& options, const std::string& environment = "") const;
  // Plays the script fast like run(), but kills the host with SIGKILL as soon as the file `marker`
  // appears in the screenshot folder (a dump the script writes; it may be cut short by the kill, so
  // a dump to be read comes on the line before), the way a phone ends an app without warning.
  // With a delay, the kill comes that long (in real time) after the file appeared: with --fast a
  // script's frames wait for an HTTP exchange, so a marker written just before a request is sent
  // and a delay put the kill inside the exchange.
  // True when the host was killed so; false when it ended first or never wrote the file.
  bool runAndKillAfter(const std::string& script, const std::string& marker, const std::string& extra = "",
                       std::chrono::milliseconds delay = std::chrono::milliseconds(0)) const;
  // Plays the script like run(), with the shared library `preload` loaded into the host as well
  // (after the sanitizer's own preload, if any) and `environment` ("NAME=value ...") set for it.
  RunResult runPreloaded(const std::string& script, const std::string& options, const std::string& preload,
                         const std::string& environment) const;
  // Fast runs draw on the surface only the frames a picture is taken of (--draw-shots-only);
  // after this call they draw every frame, as the player's screen would.
  void drawEveryFrame() { everyFrame_ = true; }
  // Runs savetool with these arguments and standard input from `input`; its exit code.
  int savetool(const std::string& args, const std::string& input) const;

  // A dump the script wrote; fails the test when it is missing or not JSON.
  rapidjson::Document dump(const std::string& name) const;
  // For the message of a check on dump `name` of `script`: the script's steps from the dump
  // before it up to it (the touches and waits that made the difference), and, for each dump of
  // the script up to this one, its scene and the value of `gameKey` in its game state ("chestPos").
  std::string stepsTo(const std::string& script, const std::string& name, const std::string& gameKey) const;

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path dataDir() const { return dir_ / "data"; }
  std::filesystem::path shotsDir() const { return dir_ / "shots"; }

 private:
  RunResult launch(const std::string& options) const;
  // The command that starts the game, before its options.
  std::string program() const;
  // `options` with --draw-shots-only added when they ask for a fast run that need not draw every frame.
  std::string drawing(const std::string& options) const;
  TempDir dir_;
  Start start_;
  bool everyFrame_ = false;
};

}  // namespace velmora::testing
