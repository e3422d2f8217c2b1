// The host's command line and run, shared by the program that starts first (host/main.cpp) and the
// game's library started from Java (host/library/).
#pragma once

#include <string>
#include <vector>

#include "host.h"

namespace host {

// Parses the options (printing the usage on an error or --help) and runs the host: the exit code
// of Host::run, 0 for --help and 1 for a bad option.
int runHostMain(const std::string& program, const std::vector<std::string>& args, JvmStarter startJvm);

}  // namespace host
