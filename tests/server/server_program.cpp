/*
 * Forks and executes a server with its output sent to a log file, then learns its address by
 * polling that log. Two of the constructors only assemble arguments for the third, which does the
 * fork. `waited_` and `status_` record that the child was reaped, by baseUrl() or by wait(); from
 * then on it is neither waited for nor signalled, since the kernel may give its pid to another
 * process.
 */
#include "server/server_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace velmora::testing {
namespace {

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> withData(const std::filesystem::path& data, std::vector<std::string> extra) {
  extra.insert(extra.begin(), {"--data", data.string()});
  return extra;
}

}  // namespace

ServerProgram::ServerProgram(const std::filesystem::path& data, const std::filesystem::path& log,
                             std::vector<std::string> extra)
    : ServerProgram(log, withData(data, std::move(extra))) {}

ServerProgram::ServerProgram(const std::filesystem::path& log, const std::vector<std::string>& storeArgs,
                             const std::string& listen)
    : ServerProgram(VELMORA_SERVER_PROGRAM, log, storeArgs, listen) {}

ServerProgram::ServerProgram(const std::string& program, const std::filesystem::path& log,
                             const std::vector<std::string>& storeArgs, const std::string& listen)
    : log_(log) {
  std::vector<std::string> args = {program, "--listen", listen, "--threads", "4"};
  args.insert(args.end(), storeArgs.begin(), storeArgs.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must not change from here to the exec.
  // Building the array before the fork spares the child any allocation.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // A test that dies (a failed check under the sanitizers aborts it) takes the program along,
    // and no output pipe of the test's runner stays open in it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The copies on 1 and 2 do not inherit O_CLOEXEC, so they survive the exec while `fd` closes.
    // _exit skips the exit handlers and buffers copied from the test process.
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  spawned_ = pid_ > 0;
}

ServerProgram::~ServerProgram() {
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    wait();
  }
}

std::string ServerProgram::baseUrl() {
  const std::string marker = "listening on ";
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (spawned_ && std::chrono::steady_clock::now() < limit) {
    std::string text = readText(log_);
    std::size_t at = text.find(marker);
    std::size_t end = text.find('\n', at);
    // The newline is required as well, since a half-written line could yield a cut-off port.
    if (at != std::string::npos && end != std::string::npos)
      return text.substr(at + marker.size(), end - at - marker.size());
    // Reaps without blocking and keeps the status for a later wait().
    if (waited_ || waitpid(pid_, &status_, WNOHANG) == pid_) {
      waited_ = true;
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

std::uint16_t ServerProgram::port() {
  const std::string base = baseUrl();
  const std::size_t colon = base.rfind(':');
  return colon == std::string::npos ? 0 : std::uint16_t(std::stoi(base.substr(colon + 1)));
}

void ServerProgram::signal(int sig) {
  if (!waited_) kill(pid_, sig);
}

bool ServerProgram::terminate() {
  signal(SIGTERM);
  int status = wait();
  // Death by a signal, SIGTERM included, gives false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int ServerProgram::wait() {
  if (!waited_) waitpid(pid_, &status_, 0);
  waited_ = true;
  return status_;
}

}  // namespace velmora::testing
