/*
 * Picks the host's application; the registration test comes first because
 * createRegisteredApplication returns nullptr without a factory.
 */
#include "app_factory.h"
#include "demo_app.h"

namespace host {

std::unique_ptr<engine::Application> createApplication(const HostContext& context, bool demo) {
  if (hasRegisteredApplication() && !demo) return createRegisteredApplication(context);
  return std::make_unique<DemoApplication>();
}

}  // namespace host
