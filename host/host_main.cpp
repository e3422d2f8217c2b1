/*
 * Turns the arguments into one Host run; bad options and a help request return before any Host
 * exists.
 */
#include "host_main.h"

#include <iostream>

#include "options.h"

namespace host {

int runHostMain(const std::string& program, const std::vector<std::string>& args, JvmStarter startJvm) {
  std::string error;
  auto options = parseOptions(args, error);
  if (!options) {
    std::cerr << program << ": " << error << "\n" << usageText();
    return 1;
  }
  if (options->help) {
    std::cout << usageText() << std::flush;
    return 0;
  }
  // The options are moved from here, so later code must not read them.
  Host h(std::move(*options), startJvm);
  return h.run();
}

}  // namespace host
