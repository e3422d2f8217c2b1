/*
 * Runs the host and savetool as shell commands and collects what they leave in one temporary
 * folder per object. A run writes its script there, builds a command line that redirects both
 * output streams to files, waits in std::system, then reads the files back into a RunResult. The
 * next run overwrites those files, while the data folder stays, so a second run goes on from the
 * first one's save.
 */
#include "e2e/host_child.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::e2e {

namespace fs = std::filesystem;

namespace {

// The environment prefix of a child program (see tests/e2e/CMakeLists.txt).
std::string childEnvironment() {
#ifdef VELMORA_CHILD_PRELOAD
  // Placed before the program's path, the assignment holds for that one child and leaves the test
  // process alone; the trailing space separates the two.
  return std::string("LD_PRELOAD='") + VELMORA_CHILD_PRELOAD + "' ";
#else
  return "";
#endif
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// std::system returns a wait status, not an exit code: on Linux an exit with 3 arrives as 768.
// Anything but a normal exit becomes -1, which no expected code matches.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

std::string readFile(const fs::path& path) {
  // A file that is missing or cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

HostChild::HostChild(const std::string& name) {
  // The process id keeps test programs running side by side apart, the name the objects within one
  // test. Two live objects of the same name would share a folder, and the second would empty it.
  dir_ = fs::temp_directory_path() / ("velmora-e2e-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

HostChild::~HostChild() {
  // With an error code remove_all reports a failure instead of throwing, which in a destructor
  // would end the test program.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

RunResult HostChild::run(const std::string& script, const std::string& extra) const {
  // The unnamed stream is closed at the end of this statement, so the script is on disk before the
  // host starts.
  std::ofstream(dir_ / "script.txt", std::ios::binary | std::ios::trunc) << script;
  return launch("--script " + quoted(dir_ / "script.txt") + " " + extra);
}

RunResult HostChild::runBuiltInScript(const std::string& extra) const { return launch("--tour " + extra); }

RunResult HostChild::runTourAt(const fs::path& home, const std::string& extra) const {
  // XDG_DATA_HOME is set as well because an inherited value would take precedence over the default
  // below HOME.
  const std::string cmd = "HOME=" + quoted(home) + " XDG_DATA_HOME=" + quoted(home / ".local" / "share") + " " +
                          childEnvironment() + quoted(VELMORA_HOST_EXE) + " --headless --fast --tour " + extra +
                          " >" + quoted(dir_ / "out.txt") + " 2>" + quoted(dir_ / "err.txt");
  RunResult r;
  r.exitCode = exitCodeOf(std::system(cmd.c_str()));
  r.out = readFile(dir_ / "out.txt");
  r.err = readFile(dir_ / "err.txt");
  return r;
}

RunResult HostChild::launch(const std::string& options) const {
  // The options go in unquoted so that the shell splits them into arguments; paths inside them
  // must bring their own quotes.
  const std::string cmd = childEnvironment() + quoted(VELMORA_HOST_EXE) + " --headless --fast --data-dir " +
                          quoted(dataDir()) + " --screenshot-dir " + quoted(dir_ / "shots") +
                          " --clock-start 1700000000 " + options + " >" + quoted(dir_ / "out.txt") + " 2>" +
                          quoted(dir_ / "err.txt");
  RunResult r;
  r.exitCode = exitCodeOf(std::system(cmd.c_str()));
  r.out = readFile(dir_ / "out.txt");
  r.err = readFile(dir_ / "err.txt");
  return r;
}

int HostChild::savetool(const std::string& args, const std::string& input) const {
  std::ofstream(dir_ / "savetool-in.json", std::ios::binary | std::ios::trunc) << input;
  const std::string cmd = childEnvironment() + quoted(VELMORA_SAVETOOL_EXE) + " " + args + " <" +
                          quoted(dir_ / "savetool-in.json") + " >" + quoted(dir_ / "savetool-out.txt") + " 2>&1";
  return exitCodeOf(std::system(cmd.c_str()));
}

rapidjson::Document HostChild::dump(const std::string& name) const {
  rapidjson::Document d;
  const std::string text = readFile(dir_ / "shots" / name);
  d.Parse(text.c_str());
  EXPECT_FALSE(d.HasParseError()) << name << ": " << text.substr(0, 200);
  // The expectation above does not stop the test, so the caller gets an empty object to go on
  // with, also for valid JSON that is an array or a plain value.
  if (d.HasParseError() || !d.IsObject()) d.SetObject();
  return d;
}

}  // namespace velmora::e2e
