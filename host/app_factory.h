// How the host gets its application: the game registers a factory for its Application (from a
// static initialiser in a library the host links whole, see host/CMakeLists.txt); until one is
// registered the host runs the engine demo application.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/application.h"

namespace host {

// What the host tells the application it creates.
struct HostContext {
  // Base URL of the game server ("http://127.0.0.1:PORT/" for the one the host runs in-process,
  // or the --server-url given); the application uses it instead of the build setting.
  std::string serverUrl;
};

using ApplicationFactory = std::function<std::unique_ptr<engine::Application>(const HostContext&)>;

// Registers the game's factory; a later registration replaces an earlier one. Returns true, so it
// can initialise a static.
bool registerApplicationFactory(ApplicationFactory factory);
bool hasRegisteredApplication();
// The registered application; nullptr when none is registered.
std::unique_ptr<engine::Application> createRegisteredApplication(const HostContext& context);
// The desktop host's choice (app_choice.cpp): the registered application (unless `demo` is set),
// or the engine demo application.
std::unique_ptr<engine::Application> createApplication(const HostContext& context, bool demo = false);

// Constructs Type from the context when it takes one, else with its default constructor.
template <class Type>
std::unique_ptr<engine::Application> makeApplication(const HostContext& context) {
  if constexpr (std::is_constructible_v<Type, const HostContext&>) {
    return std::make_unique<Type>(context);
  } else {
    return std::make_unique<Type>();
  }
}

}  // namespace host

// Registers `Type` (an engine::Application, constructed from the HostContext when it takes one) as
// the host's application.
#define VELMORA_HOST_APPLICATION(Type)                                       \
  [[maybe_unused]] static const bool velmora_host_application_registered_ = \
      ::host::registerApplicationFactory(&::host::makeApplication<Type>)
