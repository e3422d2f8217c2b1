// The game's application as a host runs it: GameApplication pointed at the host's game server
// (when the host names one), with the theme font as the default text font and the reward entry
// points bound when there is a JVM. The phone's library and the desktop host each register it
// (phone_game_app.cpp, desktop_game_app.cpp).
#pragma once

#include "app/GameApplication.h"
#include "app_factory.h"

class HostedGameApplication : public GameApplication {
 public:
  explicit HostedGameApplication(const host::HostContext& context);
  bool applicationDidFinishLaunching() override;
};
