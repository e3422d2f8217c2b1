/*
 * Starts the host program in a child process through the shell and gives tests back its exit code,
 * its output and the JSON dumps it wrote. The blocking runs end in std::system with both output
 * streams redirected into the child's own temporary folder, so a second run on the same object
 * overwrites the script and output of the first. Dumps are read back from the screenshot folder,
 * so a run has to come before dump() or stepsTo(). runAndKillAfter() forks instead, because it
 * must act while the host is still running.
 */
#include "support/host_child.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace velmora::testing {

namespace fs = std::filesystem;

namespace {

// The environment prefix of a child program (see tests/support/CMakeLists.txt). LeakSanitizer's
// stop-the-world tracer now and then crashes at the exit of a host that ran the embedded JVM and
// the GL driver's threads, which fails a run that did everything right; so a child's leak check
// runs only when VELMORA_CHILD_LEAK_CHECK=1 asks for it. The host's code is leak-checked in the
// test programs that run it in-process either way.
// `extraPreload` is one more library to preload, after the sanitizer's.
std::string childEnvironment(const std::string& extraPreload = "") {
#ifdef VELMORA_CHILD_PRELOAD
  // Both prefixes end in a space so that a caller can append the program directly. With an extra
  // library x.so the list becomes '<sanitizer>:x.so'.
  std::string env = std::string("LD_PRELOAD='") + VELMORA_CHILD_PRELOAD +
                    (extraPreload.empty() ? "" : ":" + extraPreload) + "' ";
  const char* check = std::getenv("VELMORA_CHILD_LEAK_CHECK");
  // The ${...:+...} part is expanded by the child's shell: options already set are kept and
  // followed by a colon, and an unset variable adds nothing. Unset or any value other than exactly
  // "1" turns the leak check off.
  if (!check || std::string(check) != "1") env += "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";
  return env;
#else
  return extraPreload.empty() ? "" : "LD_PRELOAD='" + extraPreload + "' ";
#endif
}

// Keeps spaces and dollar signs in a path away from the shell; the path itself must hold no single
// quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Takes a wait status, not an exit code: a normal exit with 3 gives 3, while an end by a signal or
// a failed std::system gives -1.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// A test's name may hold '/' (parameterised cases); a folder's name may not.
std::string folderName(std::string name) {
  for (char& c : name)
    if (c == '/') c = '-';
  return "velmora-host-" + name;
}

}  // namespace

std::string hostProgram() { return VELMORA_HOST_EXE; }

std::string childPreload() {
#ifdef VELMORA_CHILD_PRELOAD
  return VELMORA_CHILD_PRELOAD;
#else
  return "";
#endif
}

// A file that cannot be opened reads as an empty string, which the JSON readers below then meet as
// a parse error.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares characters, not whole path segments, so "Close" also matches "A/Button_Close"; the
// first match in dump order wins. The result points into `dump` and is valid only while that
// document lives.
const rapidjson::Value* nodeEndingWith(const rapidjson::Document& dump, const std::string& lastNames) {
  if (!dump.HasMember("nodes") || !dump["nodes"].IsArray()) return nullptr;
  for (const auto& node : dump["nodes"].GetArray()) {
    const std::string path = node["path"].GetString();
    if (path.size() >= lastNames.size() &&
        path.compare(path.size() - lastNames.size(), lastNames.size(), lastNames) == 0)
      return &node;
  }
  return nullptr;
}

bool showedMessage(const rapidjson::Document& dump, const std::string& text) {
  if (!dump.HasMember("messages") || !dump["messages"].IsArray()) return false;
  for (const auto& m : dump["messages"].GetArray())
    if (text == m["text"].GetString()) return true;
  return false;
}

HostChild::HostChild(const std::string& name, Start start) : dir_(folderName(name)), start_(start) {}

std::string HostChild::program() const {
  if (start_ == Start::kProgram) return quoted(VELMORA_HOST_EXE);
#ifdef VELMORA_RUN_JAVA
  return VELMORA_RUN_JAVA;
#else
  ADD_FAILURE() << "this build has no libvelmora-desktop.so to start from Java";
  // ADD_FAILURE does not stop the test, so the shell command `false` stands in for the program and
  // the run ends with a nonzero exit code.
  return "false";
#endif
}

std::string HostChild::drawing(const std::string& options) const {
  // The added spaces make this a whole-word search: "--fast" is found at either end of the
  // options, but "--faster" is not.
  if (everyFrame_ || (" " + options + " ").find(" --fast ") == std::string::npos) return options;
  return options + " --draw-shots-only";
}

RunResult HostChild::run(const std::string& script, const std::string& options) const {
  // The temporary stream closes at the end of this statement, so the script is fully on disk
  // before the child starts.
  std::ofstream(dir_ / "script.txt", std::ios::binary | std::ios::trunc) << script;
  return launch("--script " + quoted(dir_ / "script.txt") + " " + options);
}

RunResult HostChild::runBuiltInScript(const std::string& extra) const { return launch("--fast --tour " + extra); }

RunResult HostChild::runTourAt(const fs::path& home, const std::string& extra) const {
  // Bypasses launch(), so no data folder, screenshot folder or clock start is passed; only the two
  // variables point the program at `home`.
  return runWithOptions(drawing("--headless --fast --tour " + extra),
                        "HOME=" + quoted(home) + " XDG_DATA_HOME=" + quoted(home / ".local" / "share"));
}

RunResult HostChild::launch(const std::string& options) const {
  return runWithOptions("--headless --data-dir " + quoted(dataDir()) + " --screenshot-dir " +
                        quoted(shotsDir()) + " --clock-start 1700000000 " + drawing(options));
}

RunResult HostChild::runWithOptions(const std::string& options, const std::string& environment) const {
  // Assignments placed before the command reach the program but not the shell that starts it. If
  // both prefixes set the same variable, the one from childEnvironment() wins because it comes
  // later.
  const std::string cmd = environment + " " + childEnvironment() + program() + " " + options + " >" +
                          quoted(dir_ / "out.txt") + " 2>" + quoted(dir_ / "err.txt");
  RunResult r;
  r.exitCode = exitCodeOf(std::system(cmd.c_str()));
  r.out = readFile(dir_ / "out.txt");
  r.err = readFile(dir_ / "err.txt");
  return r;
}

RunResult HostChild::runPreloaded(const std::string& script, const std::string& options,
                                  const std::string& preload, const std::string& environment) const {
  std::ofstream(dir_ / "script.txt", std::ios::binary | std::ios::trunc) << script;
  // Built here rather than through runWithOptions(), which has no way to hand an extra library to
  // childEnvironment().
  const std::string cmd = environment + " " + childEnvironment(preload) + program() +
                          " --headless --data-dir " + quoted(dataDir()) + " --screenshot-dir " +
                          quoted(shotsDir()) + " --clock-start 1700000000 --script " +
                          quoted(dir_ / "script.txt") + " " + drawing(options) + " >" + quoted(dir_ / "out.txt") +
                          " 2>" + quoted(dir_ / "err.txt");
  RunResult r;
  r.exitCode = exitCodeOf(std::system(cmd.c_str()));
  r.out = readFile(dir_ / "out.txt");
  r.err = readFile(dir_ / "err.txt");
  return r;
}

// Returns true only if the host was still alive when the signal came. The marker must not be left
// over from an earlier run in this folder, or the kill would follow at once.
bool HostChild::runAndKillAfter(const std::string& script, const std::string& marker,
                                const std::string& extra, std::chrono::milliseconds delay) const {
  std::ofstream(dir_ / "script.txt", std::ios::binary | std::ios::trunc) << script;
  // exec (through env, which takes the environment prefix and execs in turn), so that the shell
  // becomes the host and the signal reaches the host itself.
  const std::string cmd = "exec env " + childEnvironment() + program() + " --headless --fast --data-dir " +
                          quoted(dataDir()) + " --screenshot-dir " + quoted(shotsDir()) +
                          " --clock-start 1700000000 --script " + quoted(dir_ / "script.txt") + " " +
                          drawing("--fast " + extra) +
                          " >" + quoted(dir_ / "out.txt") + " 2>" + quoted(dir_ / "err.txt");
  const pid_t child = ::fork();
  if (child < 0) return false;
  // If the shell cannot be started, _exit ends the copy without running the test program's exit
  // handlers or flushing its buffers a second time.
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const fs::path written = shotsDir() / marker;
  int status = 0;
  for (int waited = 0; waited < 120'000; waited += 5) {  // two minutes at most
    if (fs::exists(written)) {
      std::this_thread::sleep_for(delay);
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // WNOHANG returns 0 while the host runs. Once it returns the child's id the process is already
    // reaped, so no kill may follow.
    if (::waitpid(child, &status, WNOHANG) == child) return false;  // ended on its own
    ::usleep(5000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  // On a timeout the host is killed and reaped too, but that does not count as the requested kill.
  return false;
}

int HostChild::savetool(const std::string& args, const std::string& input) const {
  std::ofstream(dir_ / "savetool-in.json", std::ios::binary | std::ios::trunc) << input;
  // The order of the redirections matters: 2>&1 comes last so that errors land in the same file as
  // the output.
  const std::string cmd = childEnvironment() + quoted(VELMORA_SAVETOOL_EXE) + " " + args + " <" +
                          quoted(dir_ / "savetool-in.json") + " >" + quoted(dir_ / "savetool-out.txt") + " 2>&1";
  return exitCodeOf(std::system(cmd.c_str()));
}

// Builds text for a failure message. For the lines "a", "dump one", "b", "dump two" and the name
// "two", it lists step "b", then the value of `gameKey` in "one" and in "two".
std::string HostChild::stepsTo(const std::string& script, const std::string& name,
                               const std::string& gameKey) const {
  std::vector<std::string> lines;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The line count means "not found". The loop runs on after a match, so the last dump of that
  // name is used.
  std::size_t at = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "dump " + name) at = i;
  if (at == lines.size()) return "\n(the script writes no dump " + name + ")";
  std::size_t from = at;
  while (from > 0 && lines[from - 1].rfind("dump ", 0) != 0) --from;
  std::ostringstream out;
  out << "\nsteps before dump " << name << ":";
  for (std::size_t i = from; i < at; ++i) out << "\n  " << lines[i];
  out << "\n" << gameKey << " in each dump up to it:";
  for (std::size_t i = 0; i <= at; ++i) {
    if (lines[i].rfind("dump ", 0) != 0) continue;
    const std::string file = lines[i].substr(5);
    rapidjson::Document d;
    d.Parse(readFile(shotsDir() / file).c_str());
    out << "\n  " << file << ": ";
    // An absent file lands here as well, since its empty text is a parse error; the remaining
    // dumps are still listed.
    if (d.HasParseError() || !d.IsObject()) {
      out << "(not written)";
      continue;
    }
    out << (d.HasMember("scene") && d["scene"].IsString() ? d["scene"].GetString() : "?") << ", ";
    if (d.HasMember("gameData") && d["gameData"].IsObject() && d["gameData"].HasMember(gameKey.c_str())) {
      rapidjson::StringBuffer text;
      // The writer turns any JSON value into text, so the key may hold a number, an array or an
      // object.
      rapidjson::Writer<rapidjson::StringBuffer> writer(text);
      d["gameData"][gameKey.c_str()].Accept(writer);
      out << text.GetString();
    } else {
      out << "(no " << gameKey << ")";
    }
  }
  return out.str();
}

rapidjson::Document HostChild::dump(const std::string& name) const {
  rapidjson::Document d;
  const std::string text = readFile(shotsDir() / name);
  d.Parse(text.c_str());
  EXPECT_FALSE(d.HasParseError()) << name << ": " << text.substr(0, 200);
  // The expectation above does not end the test, so callers get an empty object on which HasMember
  // is still valid, and the lookups above return nullptr or false.
  if (d.HasParseError() || !d.IsObject()) d.SetObject();
  return d;
}

}  // namespace velmora::testing
