/*
 * Runs a PostgreSQL server of the test's own, with its data, log and Unix socket in a temporary
 * folder. start() creates the data with initdb and calls launch(), which forks postgres and polls
 * until it answers; restart() launches again on the same data, so databases survive it. server_
 * holds the child's process id until the child is reaped and is then set to -1, which stop()
 * relies on. Both programs write to one log, which is quoted when a start fails.
 */
#include "server/postgres_instance.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace velmora::testing {
namespace {

constexpr const char* kUser = "velmora";

// The folder of the server's programs: pg_config says where they are installed.
std::string findBindir() {
  std::string dir;
  if (FILE* p = popen("pg_config --bindir 2>/dev/null", "r")) {
    char line[512];
    if (std::fgets(line, sizeof line, p)) dir = line;
    pclose(p);
  }
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == ' ')) dir.pop_back();
  return dir;
}

// The socket's folder stands in the host part of the URL, where a plain slash would end the host:
// "/tmp/a" becomes "%2Ftmp%2Fa".
std::string percentEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

PostgresInstance::PostgresInstance() : bindir_(findBindir()), uid_(getuid()), gid_(getgid()) {}

PostgresInstance::~PostgresInstance() { stop(); }

std::string PostgresInstance::logText() const {
  std::ifstream in(dir_ / "pg/log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs one of the server's programs as the database's user, its output appended to the log.
int PostgresInstance::runTool(const std::string& tool, const std::vector<std::string>& args, bool wait, pid_t* pid) {
  std::string program = bindir_ + "/" + tool;
  std::string log = (dir_ / "pg/log").string();
  // Exit codes of the child's own: 126 when it cannot change user, 125 when the test is already
  // gone, 127 when the program cannot be run. Without wait the call returns 0 once the fork
  // succeeds, so such a failure shows only when launch() finds the child ended.
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer have the right to change
    // it. The parent-death signal is set later because a change of user clears it.
    if (setgid(gid_) != 0 || setuid(uid_) != 0) _exit(126);
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      ::close(fd);
    }
    setsid();  // a terminal's Ctrl-C reaches the test, which then stops the server itself
    // A test that dies without stopping it (a crash, a timeout) takes the server along.
    prctl(PR_SET_PDEATHSIG, SIGINT);
    // The test may have died before prctl took effect, and then no signal would come.
    if (getppid() == 1) _exit(125);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers that the fork copied from the test.
    _exit(127);
  }
  if (pid) *pid = child;
  if (!wait) return 0;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PostgresInstance::start(std::string* why) {
  if (bindir_.empty()) {
    *why = "PostgreSQL is not installed (no pg_config; scripts/install-deps.sh installs it)";
    return false;
  }
  std::filesystem::path pg = dir_ / "pg";
  std::filesystem::create_directory(pg);
  // PostgreSQL refuses to run as root, so root hands the folder to "nobody". That user may only
  // pass through the outer folder and owns just "pg" inside it.
  if (getuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) {
      *why = "running as root and there is no user \"nobody\" to run PostgreSQL as";
      return false;
    }
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    if (chown(pg.c_str(), uid_, gid_) != 0) {
      *why = "cannot hand the database folder to nobody";
      return false;
    }
  }
  std::string data = (pg / "data").string();
  int rc = runTool("initdb", {"-D", data, "-U", kUser, "--auth=trust", "-E", "UTF8", "--no-sync", "--no-instructions"},
                   true, nullptr);
  if (rc != 0) {
    *why = "initdb failed (" + std::to_string(rc) + "):\n" + logText();
    return false;
  }
  return launch(why);
}

bool PostgresInstance::restart(std::string* why) {
  stop();
  return launch(why);
}

bool PostgresInstance::launch(std::string* why) {
  std::filesystem::path pg = dir_ / "pg";
  std::string data = (pg / "data").string();
  // An empty listen_addresses turns TCP off and -k puts the socket in this folder, so instances
  // side by side do not compete for a port.
  int rc = runTool("postgres", {"-D", data, "-k", pg.string(), "-c", "listen_addresses=", "-c", "fsync=off", "-c",
                            "max_connections=200"},
               false, &server_);
  if (rc != 0) {
    *why = "cannot start postgres";
    return false;
  }
  std::string conninfo = url("postgres");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (PQping(conninfo.c_str()) == PQPING_OK) return true;
    int status = 0;
    // This call also reaps the child. Its id may then be given to another process, so it is
    // forgotten and stop() cannot signal a stranger.
    if (waitpid(server_, &status, WNOHANG) == server_) {
      server_ = -1;
      *why = "postgres stopped at start:\n" + logText();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *why = "postgres did not accept connections within 30 s:\n" + logText();
  stop();
  return false;
}

void PostgresInstance::stop() {
  // Besides making a second stop() harmless, this keeps kill() from 0 and -1, which address whole
  // groups of processes.
  if (server_ <= 0) return;
  kill(server_, SIGINT);  // fast shutdown: ends the sessions and stops at once
  int status = 0;
  // Waits about 10 s (500 times 20 ms) before killing it outright.
  for (int i = 0; i < 500; ++i) {
    if (waitpid(server_, &status, WNOHANG) == server_) {
      server_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(server_, SIGKILL);
  waitpid(server_, &status, 0);
  server_ = -1;
}

std::string PostgresInstance::url(const std::string& database) const {
  return "postgresql://" + std::string(kUser) + "@" + percentEncoded((dir_ / "pg").string()) + "/" + database;
}

std::string PostgresInstance::socketPath() const { return (dir_ / "pg" / ".s.PGSQL.5432").string(); }

// As launch() turns TCP off, something listening on that port has to pass the connection on to
// socketPath().
std::string PostgresInstance::tcpUrl(const std::string& database, unsigned port) const {
  return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port) + "/" + database;
}

// Returns the new database's URL, or an empty string with the reason in why. The connection is
// finished on both paths, as libpq requires even after a failed connect.
std::string PostgresInstance::createDatabase(const std::string& name, std::string* why) {
  PGconn* conn = PQconnectdb(url("postgres").c_str());
  std::string result;
  if (PQstatus(conn) != CONNECTION_OK) {
    *why = PQerrorMessage(conn);
  } else {
    // Names come from the tests themselves; quoted all the same.
    char* quoted = PQescapeIdentifier(conn, name.c_str(), name.size());
    PGresult* r = PQexec(conn, ("CREATE DATABASE " + std::string(quoted)).c_str());
    PQfreemem(quoted);
    if (PQresultStatus(r) == PGRES_COMMAND_OK) {
      result = url(name);
    } else {
      *why = PQresultErrorMessage(r);
    }
    PQclear(r);
  }
  PQfinish(conn);
  return result;
}

}  // namespace velmora::testing
