// How the host gets its application: the game registers a factory for its Application (from a
// static initialiser in a library the host links whole, see host/CMakeLists.txt); until one is
// registered the host runs the engine demo application.
#pragma once

#include <functional>
#include <memory>

#include "engine/application.h"

namespace host {

using ApplicationFactory = std::function<std::unique_ptr<engine::Application>()>;

// Registers the game's factory; a later registration replaces an earlier one. Returns true, so it
// can initialise a static.
bool registerApplicationFactory(ApplicationFactory factory);
bool hasRegisteredApplication();
// The registered application, or the demo application when none is registered.
std::unique_ptr<engine::Application> createApplication();

}  // namespace host

// Registers `Type` (default-constructible engine::Application) as the host's application.
#define VELMORA_HOST_APPLICATION(Type)                                                     \
  [[maybe_unused]] static const bool velmora_host_application_registered_ =               \
      ::host::registerApplicationFactory([] { return std::unique_ptr<engine::Application>(new Type()); })
