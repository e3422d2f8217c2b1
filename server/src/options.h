// The velmora-server program's settings: command-line flags, each also readable from an
// environment variable; a flag wins over its variable.
#pragma once

#include <functional>
#include <string>

#include "server/game_server.h"

namespace velmora::server {

using EnvLookup = std::function<const char*(const char* name)>;

enum class OptionsResult { run, help, error };

OptionsResult parseOptions(int argc, const char* const* argv, const EnvLookup& env, ServerConfig* config,
                           std::string* error);

std::string usageText();

}  // namespace velmora::server
