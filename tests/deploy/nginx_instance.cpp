/*
 * Fills in a configuration template, runs nginx on it as a child process and polls a loopback port
 * until it accepts a connection. The constructor only records the folder and the values; start()
 * does the work, and stop(), which the destructor also calls, ends and reaps the child. They share
 * pid_, which is positive only while there is a child left to reap. The run folder has to exist
 * before start(), since the configuration and the error log are created in it.
 */
#include "deploy/nginx_instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool accepts(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

std::string findNginx() {
  std::string found;
  // The sbin folders go last, so an nginx found earlier on the caller's PATH wins.
  if (FILE* p = popen("PATH=\"$PATH:/usr/sbin:/sbin\" command -v nginx 2>/dev/null", "r")) {
    char line[512];
    if (std::fgets(line, sizeof line, p)) found = line;
    pclose(p);
  }
  while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) found.pop_back();
  return found;
}

std::uint16_t freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  std::uint16_t port = 0;
  // The port in `at` is still 0, which makes the kernel pick one; getsockname reads the choice
  // back. If either call fails the result is 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
    port = ntohs(at.sin_port);
  ::close(fd);
  return port;
}

NginxInstance::NginxInstance(const fs::path& runDir, std::map<std::string, std::string> values)
    : runDir_(runDir), values_(std::move(values)) {
  // Set after the move, so it replaces a RUN_DIR passed in by the caller.
  values_["RUN_DIR"] = runDir_.string();
}

NginxInstance::~NginxInstance() { stop(); }

bool NginxInstance::start(std::uint16_t port, std::string* why) {
  std::string config = readText(fs::path(VELMORA_NGINX_TEMPLATE));
  for (const auto& [name, value] : values_) {
    const std::string field = "@" + name + "@";
    // The search resumes behind the inserted text, so a value that contains its own field cannot
    // loop forever: "@PORT@" at 10 replaced by "8080" continues at 14.
    for (std::size_t at = config.find(field); at != std::string::npos;
         at = config.find(field, at + value.size()))
      config.replace(at, field.size(), value);
  }
  if (std::regex_search(config, std::regex("@[A-Z_]+@"))) {
    *why = "a field of the configuration was not filled in:\n" + config;
    return false;
  }
  const fs::path file = runDir_ / "nginx.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before nginx
  // reads it.
  std::ofstream(file) << config;

  // The master reads the certificate and opens the logs; as root its workers run as nobody, who
  // needs to pass through the folder to the temporary folders the master makes for it.
  std::string globals = "daemon off;";
  if (::getuid() == 0) {
    // The group is looked up because its name varies between systems, and nginx would otherwise
    // assume a group called like the user.
    const passwd* nobody = ::getpwnam("nobody");
    const group* group = nobody ? ::getgrgid(nobody->pw_gid) : nullptr;
    if (!nobody || !group) {
      *why = "running as root and there is no user \"nobody\" to run nginx's workers as";
      return false;
    }
    globals += std::string(" user nobody ") + group->gr_name + ";";
    fs::permissions(runDir_, fs::perms::others_exec, fs::perm_options::add);
  }
  const std::string program = findNginx();
  const std::string errors = (runDir_ / "error.log").string();
  // With the daemon mode off nginx stays in the forked process, so pid_ is the master that stop()
  // signals. An empty `program` makes execl fail, and the parent then reports the exit as a failed
  // start.
  pid_ = ::fork();
  if (pid_ < 0) {
    *why = "cannot fork";
    return false;
  }
  if (pid_ == 0) {
    // A test that dies without stopping nginx takes it along.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The copies made by dup2 do not inherit close-on-exec, so output and errors stay open in
    // nginx while fd itself closes.
    int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), "-p", runDir_.c_str(), "-e", errors.c_str(), "-c", file.c_str(),
            "-g", globals.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    if (accepts(port)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped, so its pid may be reused; clearing it keeps stop() from
      // signalling another process.
      pid_ = -1;
      *why = "nginx stopped at start:\n" + errorLog();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *why = "nginx did not take connections within 20 s:\n" + errorLog();
  stop();
  return false;
}

void NginxInstance::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGQUIT);
  int status = 0;
  // 500 waits of 10 ms give about 5 s for the graceful stop before SIGKILL.
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string NginxInstance::accessLog() const { return readText(runDir_ / "access.log"); }
std::string NginxInstance::errorLog() const { return readText(runDir_ / "error.log"); }

}  // namespace velmora::testing
