// The game's application as the desktop host runs it: GameApplication, pointed at the host's game
// server, with the theme font as the default text font, the reward entry points bound when the
// host runs a JVM, and the game state in the host's state dump.
#include <cstdio>
#include <string>

#include "app/GameApplication.h"
#include "app/RewardEntryPoints.h"
#include "app_factory.h"
#include "data/GameData.h"
#include "data/GameDataJson.h"
#include "engine/jni.h"
#include "engine/text.h"
#include "net/ServerProtocol.h"
#include "resources/ResourcesManager.h"
#include "state_dump.h"

namespace {

class HostedGameApplication : public GameApplication {
 public:
  explicit HostedGameApplication(const host::HostContext& context) {
    if (!context.serverUrl.empty()) velmora::net::setServerBaseUrl(context.serverUrl);
    // The JVM exists before the application does; its activity's natives reach the game here.
    if (engine::jni::getJavaVM() && !velmora::app::bindRewardEntryPoints())
      std::fprintf(stderr, "velmora: the reward entry points could not be bound\n");
  }

  ~HostedGameApplication() override { host::setDumpProvider("gameData", nullptr); }

  bool applicationDidFinishLaunching() override {
    engine::Text::setDefaultFontFile(ResourcesManager::sharedManager()->getThemeFontPath());
    const bool launched = GameApplication::applicationDidFinishLaunching();
    // The game state exists from the launch on; the dump shows its saved part.
    host::setDumpProvider("gameData", [] { return velmora::save::gameDataToJson(*GameData::getInstance(), false); });
    return launched;
  }
};

}  // namespace

VELMORA_HOST_APPLICATION(HostedGameApplication);
