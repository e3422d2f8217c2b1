// A test that starts one GameServer of its own on loopback (a free port), with its store in a
// temporary folder that ends with the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/game_server.h"
#include "support/temp_dir.h"

namespace velmora::testing {

class LoopbackServerTest : public ::testing::Test {
 protected:
  void start(server::ServerConfig c) {
    server = std::make_unique<server::GameServer>(std::move(c));
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
  }
  // Port 0, the temporary store, two request threads and no access log; a case changes what it
  // tests before it starts the server.
  server::ServerConfig config() const {
    server::ServerConfig c;
    c.port = 0;
    c.dataDir = dir.path() / "data";
    c.threads = 2;
    c.accessLog = "";
    return c;
  }

  TempDir dir;
  std::unique_ptr<server::GameServer> server;
};

}  // namespace velmora::testing
