// The velmora-server program run as a child process on a loopback port, its stderr in a file, for
// tests that need the program itself: its signals, its exit, several of them on one store.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::testing {

class ServerProgram {
 public:
  // On the SQLite store in `data`.
  ServerProgram(const std::filesystem::path& data, const std::filesystem::path& log,
                std::vector<std::string> extra = {});
  // With `storeArgs` naming the store (and the secret) instead, listening on `listen` (port 0 picks
  // a free one; a restarted instance passes the port it had).
  ServerProgram(const std::filesystem::path& log, const std::vector<std::string>& storeArgs,
                const std::string& listen = "127.0.0.1:0");
  // Another program that takes the server's options and says "listening on <url>" as it does.
  ServerProgram(const std::string& program, const std::filesystem::path& log,
                const std::vector<std::string>& storeArgs, const std::string& listen = "127.0.0.1:0");
  ~ServerProgram();
  ServerProgram(const ServerProgram&) = delete;
  ServerProgram& operator=(const ServerProgram&) = delete;

  // Waits for the "listening on <url>" line; empty when the program ended first.
  std::string baseUrl();
  // The port of baseUrl() (0 when it has none).
  std::uint16_t port();

  void signal(int sig);
  // Stops it with SIGTERM; true when it exited with 0.
  bool terminate();
  // Waits for the program to end; its wait status.
  int wait();

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool spawned_ = false;
  bool waited_ = false;
  int status_ = 0;
};

}  // namespace velmora::testing
