// A PostgreSQL server of the test's own: initdb into a temporary folder, listening only on a Unix
// socket in that folder, stopped and removed at the end. Run as root, the database runs as the
// unprivileged user "nobody" (PostgreSQL refuses to run as root).
#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>
#include <string>

#include "support/temp_dir.h"

namespace velmora::testing {

class PostgresInstance {
 public:
  PostgresInstance();
  ~PostgresInstance();
  PostgresInstance(const PostgresInstance&) = delete;
  PostgresInstance& operator=(const PostgresInstance&) = delete;

  // Creates the cluster and starts the server; false with *why (the tools' own output) when it
  // cannot, so that a test fails with the reason.
  bool start(std::string* why);
  void stop();
  // Stops the server and starts it again on the same cluster (as a restart or failover would).
  bool restart(std::string* why);

  // Creates an empty database and answers its postgres:// URL.
  std::string createDatabase(const std::string& name, std::string* why);
  std::string url(const std::string& database) const;
  // The Unix socket the server listens on, and a database's URL through 127.0.0.1:port (a proxy
  // in front of that socket).
  std::string socketPath() const;
  std::string tcpUrl(const std::string& database, unsigned port) const;

 private:
  int runTool(const std::string& tool, const std::vector<std::string>& args, bool wait, pid_t* pid);
  std::string logText() const;
  bool launch(std::string* why);

  TempDir dir_{"velmora-pg"};
  std::string bindir_;
  pid_t server_ = -1;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

}  // namespace velmora::testing
