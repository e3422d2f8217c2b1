/*
 * Host-specific setup happens in two steps: server address and Java bindings at construction, the
 * default font just before the base class launches.
 */
#include "hosted_game_app.h"

#include "app/RewardEntryPoints.h"
#include "engine/jni.h"
#include "engine/log.h"
#include "engine/text.h"
#include "net/ServerProtocol.h"
#include "resources/ResourcesManager.h"

// A failed binding is only logged; construction carries on.
HostedGameApplication::HostedGameApplication(const host::HostContext& context) {
  // An empty URL leaves the current base address untouched.
  if (!context.serverUrl.empty()) velmora::net::setServerBaseUrl(context.serverUrl);
  // The JVM exists before the application does; its activity's natives reach the game here.
  if (engine::jni::getJavaVM() && !velmora::app::bindRewardEntryPoints())
    engine::log(engine::LogLevel::Error, "velmora", "the reward entry points could not be bound");
}

bool HostedGameApplication::applicationDidFinishLaunching() {
  // Must precede the base launch, which may already create text.
  engine::Text::setDefaultFontFile(ResourcesManager::sharedManager()->getThemeFontPath());
  return GameApplication::applicationDidFinishLaunching();
}
