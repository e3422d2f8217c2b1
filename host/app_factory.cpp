/*
 * Keeps one process-wide application factory, which registration overwrites and creation calls.
 */
#include "app_factory.h"

namespace host {

namespace {
// A function-local static is built on first use, so a static initialiser in another file can
// register before this file's own statics are set up.
ApplicationFactory& registered() {
  static ApplicationFactory factory;
  return factory;
}
}  // namespace

bool registerApplicationFactory(ApplicationFactory factory) {
  registered() = std::move(factory);
  return true;
}

bool hasRegisteredApplication() { return bool(registered()); }

std::unique_ptr<engine::Application> createRegisteredApplication(const HostContext& context) {
  return registered() ? registered()(context) : nullptr;
}

}  // namespace host
