// SIGINT and SIGTERM end the host as closing the window does, with the embedded JVM running: the
// background hook (the game writes its save time), exit status 0, and no JVM crash log left in
// the folder the host ran in. The host runs the game as a child process, headless and in a window
// on a virtual X server (Xvfb), and gets a real signal once its first dump shows the JVM answered.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/host_child.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// This process's environment with the given variables replaced ("NAME=value") or removed ("NAME").
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  auto changed = [&](const std::string& entry) {
    for (const std::string& c : changes) {
      const std::string name = c.substr(0, c.find('='));
      if (entry.compare(0, name.size() + 1, name + "=") == 0) return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e) {
    if (!changed(*e)) env.emplace_back(*e);
  }
  for (const std::string& c : changes) {
    if (c.find('=') != std::string::npos) env.push_back(c);
  }
  return env;
}

// Starts `args` in `dir` with `env`, standard output and error into files there; the child's pid.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& dir,
            int keepFd = -1) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string out = (dir / (fs::path(args[0]).filename().string() + ".out")).string();
  const std::string err = (dir / (fs::path(args[0]).filename().string() + ".err")).string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keepFd) ::close(fd);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The child's wait status, or nullopt when it has not ended within `limit` (it is then killed).
std::optional<int> waitFor(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

// A virtual X server on a free display, for the windowed runs; stopped by the destructor.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const fs::path& dir) {
    const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    std::string xvfb;
    for (const char* c : candidates) {
      if (::access(c, X_OK) == 0) xvfb = c;
    }
    int fds[2];
    if (xvfb.empty() || ::pipe(fds) != 0) return;
    // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
    pid_ = spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1400x24", "-nolisten", "tcp"},
                 environmentWith({}), dir, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitFor(pid_, 10s);
    }
  }
  // ":N", or "" when no X server could start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct SignalCase {
  const char* name;
  int signal;
  bool windowed;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class HostSignalTest : public ::testing::TestWithParam<SignalCase> {
 protected:
  velmora::testing::TempDir temp_{"velmora-signal"};
  const fs::path& dir_ = temp_.path();
};

TEST_P(HostSignalTest, EndsAsClosingTheWindowDoes) {
  const SignalCase& c = GetParam();
  std::optional<VirtualDisplay> x;
  std::vector<std::string> env = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  std::vector<std::string> args = {velmora::testing::hostProgram(),
                                   "--script", (dir_ / "script.txt").string(),
                                   "--data-dir", (dir_ / "data").string(),
                                   "--screenshot-dir", (dir_ / "shots").string(),
                                   "--clock-start", "1700000000"};
  if (c.windowed) {
    x.emplace(dir_);
    if (x->display().empty()) GTEST_SKIP() << "no Xvfb to open a window on";
    env.push_back("DISPLAY=" + x->display());
  } else {
    env.push_back("DISPLAY");
    args.push_back("--headless");
  }
  if (!velmora::testing::childPreload().empty()) {
    env.push_back("LD_PRELOAD=" + velmora::testing::childPreload());
    // A window's D-Bus connection is libdbus's for the life of the process; the leak check would
    // report its buffer.
    std::ofstream(dir_ / "lsan.supp") << "leak:libdbus-1.so\n";
    env.push_back("LSAN_OPTIONS=suppressions=" + (dir_ / "lsan.supp").string());
  }
  // In real time (no --fast), so the run is still going when the signal comes.
  std::ofstream(dir_ / "script.txt") << "wait 0.5\ndump ready.json\nwait 600\n";
  const pid_t pid = spawn(args, environmentWith(env), dir_);
  ASSERT_GT(pid, 0);

  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(dir_ / "shots" / "ready.json") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(200ms);  // the dump is complete once the next frames have run
  ASSERT_EQ(::kill(pid, c.signal), 0);
  const std::optional<int> status = waitFor(pid, 60s);
  const std::string err = readAll(dir_ / "velmora.err");
  ASSERT_TRUE(status) << "still running after the signal\n" << err;

  // The JVM was up: the game's first platform call went through it.
  rapidjson::Document ready;
  ready.Parse(readAll(dir_ / "shots" / "ready.json").c_str());
  ASSERT_FALSE(ready.HasParseError()) << err;
  bool javaAnswered = false;
  for (const auto& call : ready["bridge"].GetArray()) {
    javaAnswered = javaAnswered || (call["method"] == "start" && call["status"] == "ok");
  }
  EXPECT_TRUE(javaAnswered) << "the analytics start went through the JVM\n" << err;

  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0) << "\n"
                                  << err;
  EXPECT_EQ(WEXITSTATUS(*status), 0) << err;
  EXPECT_NE(readAll(dir_ / "data" / "preferences.xml").find("saveTime"), std::string::npos)
      << "the background hook ran";
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string().rfind("hs_err_pid", 0), 0u) << "a JVM crash log: " << entry.path();
  }
  EXPECT_EQ(err.find("double free"), std::string::npos) << err;
  EXPECT_EQ(err.find("A fatal error has been detected"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Signals, HostSignalTest,
                         ::testing::Values(SignalCase{"HeadlessTerm", SIGTERM, false},
                                           SignalCase{"HeadlessInterrupt", SIGINT, false},
                                           SignalCase{"WindowTerm", SIGTERM, true},
                                           SignalCase{"WindowInterrupt", SIGINT, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// SIGUSR2 is the desktop's memory warning: the host passes it to the engine and goes on.
TEST(HostMemorySignal, SigUsr2IsPassedToTheEngineAsAMemoryWarning) {
  velmora::testing::TempDir temp{"velmora-memory-signal"};
  const fs::path& dir = temp.path();
  std::ofstream(dir / "script.txt") << "wait 0.5\ndump ready.json\nwait 3\ndump after.json\nquit\n";
  std::vector<std::string> env = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DISPLAY"};
  if (!velmora::testing::childPreload().empty())
    env.push_back("LD_PRELOAD=" + velmora::testing::childPreload());
  const pid_t pid = spawn({velmora::testing::hostProgram(), "--headless", "--no-java", "--script",
                           (dir / "script.txt").string(), "--data-dir", (dir / "data").string(),
                           "--screenshot-dir", (dir / "shots").string(), "--clock-start", "1700000000"},
                          environmentWith(env), dir);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(dir / "shots" / "ready.json") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(::kill(pid, SIGUSR2), 0);
  const std::optional<int> status = waitFor(pid, 60s);
  const std::string err = readAll(dir / "velmora.err");
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << err;
  rapidjson::Document after;
  after.Parse(readAll(dir / "shots" / "after.json").c_str());
  ASSERT_FALSE(after.HasParseError()) << err;
  EXPECT_EQ(after["frames"]["memoryWarnings"].GetInt(), 1) << err;
}

}  // namespace
