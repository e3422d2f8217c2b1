// velmora-server: the game server as a program. Stops gracefully on SIGTERM or SIGINT; SIGHUP
// opens the access log file again (for log rotation).
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "options.h"
#include "server/game_server.h"

int main(int argc, char** argv) {
  using namespace velmora::server;
  ServerConfig config;
  std::string error;
  switch (parseOptions(argc, argv, [](const char* name) { return std::getenv(name); }, &config, &error)) {
    case OptionsResult::help:
      std::fputs(usageText().c_str(), stdout);
      return 0;
    case OptionsResult::error:
      std::fprintf(stderr, "velmora-server: %s\n\n%s", error.c_str(), usageText().c_str());
      return 2;
    case OptionsResult::run:
      break;
  }

  // Blocked before any thread starts so that every thread inherits the mask and only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  GameServer server(config);
  if (!server.start(&error)) {
    std::fprintf(stderr, "velmora-server: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "velmora-server: listening on %s\n", server.baseUrl().c_str());
  std::fflush(stderr);

  int signal = 0;
  while (sigwait(&stopSignals, &signal) == 0 && signal == SIGHUP) {
    if (!server.reopenAccessLog(&error)) std::fprintf(stderr, "velmora-server: %s\n", error.c_str());
  }
  std::fprintf(stderr, "velmora-server: stopping\n");
  server.stop();
  return 0;
}
