// Runs the host program headless as a child process on a script, in a temporary folder of the
// test's own, and reads back what it left: its exit code and output, dumps, the save file.
#pragma once

#include <rapidjson/document.h>

#include <filesystem>
#include <string>

namespace velmora::e2e {

struct RunResult {
  int exitCode = -1;
  std::string out, err;
};

std::string readFile(const std::filesystem::path& path);

class HostChild {
 public:
  // A fresh folder under the system's temporary folder, removed again by the destructor.
  explicit HostChild(const std::string& name);
  ~HostChild();
  HostChild(const HostChild&) = delete;
  HostChild& operator=(const HostChild&) = delete;

  // Plays the script fast on the virtual clock (starting at 1700000000) with the folder's data
  // directory; `extra` options are appended.
  RunResult run(const std::string& script, const std::string& extra = "") const;
  // Plays the host's built-in script (--tour) the same way.
  RunResult runBuiltInScript(const std::string& extra = "") const;
  // Plays the tour as a player would start it: no --data-dir and no --screenshot-dir, with HOME
  // (and the XDG data folder) set to `home`.
  RunResult runTourAt(const std::filesystem::path& home, const std::string& extra = "") const;
  // Runs savetool with these arguments and standard input from `input`; its exit code.
  int savetool(const std::string& args, const std::string& input) const;

  // A dump the script wrote; fails the test when it is missing or not JSON.
  rapidjson::Document dump(const std::string& name) const;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path dataDir() const { return dir_ / "data"; }

 private:
  RunResult launch(const std::string& options) const;
  std::filesystem::path dir_;
};

}  // namespace velmora::e2e
