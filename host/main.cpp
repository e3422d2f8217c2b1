/*
 * Turns the command line into options and runs one Host with them; bad options exit with 1, help
 * with 0.
 */
#include <iostream>
#include <string>
#include <vector>

#include "host.h"
#include "options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = host::parseOptions(args, error);
  if (!options) {
    std::cerr << "velmora: " << error << "\n" << host::usageText();
    return 1;
  }
  if (options->help) {
    std::cout << host::usageText();
    return 0;
  }
  host::Host h(std::move(*options));
  return h.run();
}
