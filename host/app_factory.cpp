/*
 * Holds the one registered factory and chooses between it and the demo application.
 */
#include "app_factory.h"

#include "demo_app.h"

namespace host {

namespace {
ApplicationFactory& registered() {
  // Built on first use, so static initialisers in other source files can register in whatever
  // order they run.
  static ApplicationFactory factory;
  return factory;
}
}  // namespace

bool registerApplicationFactory(ApplicationFactory factory) {
  registered() = std::move(factory);
  return true;
}

bool hasRegisteredApplication() { return bool(registered()); }

std::unique_ptr<engine::Application> createApplication(const HostContext& context, bool demo) {
  if (registered() && !demo) return registered()(context);
  return std::make_unique<DemoApplication>();
}

}  // namespace host
