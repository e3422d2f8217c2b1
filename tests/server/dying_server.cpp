// velmora-server as an instance that dies between a redeem's commit and its answer: the same
// options and server, with the process killed (SIGKILL, as a crash or an operator's kill would end
// it) right after its first redeem is committed and before the answer is made. For the tests of
// what a redeem promises when its server dies at that instant.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "options.h"
#include "server/game_server.h"

int main(int argc, char** argv) {
  using namespace velmora::server;
  ServerConfig config;
  std::string error;
  if (parseOptions(
          argc, argv, [](const char* name) { return std::getenv(name); }, &config, &error) !=
      OptionsResult::run) {
    std::fprintf(stderr, "dying-server: %s\n", error.c_str());
    return 2;
  }
  config.afterRedeemCommit = [] { std::raise(SIGKILL); };
  GameServer server(config);
  if (!server.start(&error)) {
    std::fprintf(stderr, "dying-server: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "dying-server: listening on %s\n", server.baseUrl().c_str());
  std::fflush(stderr);
  for (;;) pause();  // until the kill
}
