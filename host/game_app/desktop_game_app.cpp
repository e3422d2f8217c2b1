// The game's application as the desktop host runs it: the hosted game, with the game state in the
// host's state dump.
#include "data/GameData.h"
#include "data/GameDataJson.h"
#include "hosted_game_app.h"
#include "state_dump.h"

namespace {

class DumpedGameApplication : public HostedGameApplication {
 public:
  using HostedGameApplication::HostedGameApplication;
  ~DumpedGameApplication() override { host::setDumpProvider("gameData", nullptr); }

  bool applicationDidFinishLaunching() override {
    const bool launched = HostedGameApplication::applicationDidFinishLaunching();
    // The game state exists from the launch on; the dump shows its saved part.
    host::setDumpProvider("gameData", [] { return velmora::save::gameDataToJson(*GameData::getInstance(), false); });
    return launched;
  }
};

}  // namespace

VELMORA_HOST_APPLICATION(DumpedGameApplication);
