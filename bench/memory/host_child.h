// What the memory benchmarks share: the field's reference save imported into a data folder with the
// save tool, and the host program started as a child with its output in a log file. Both need the
// definitions VELMORA_SAVETOOL_EXE and VELMORA_FIELD_SAVE (bench/memory/CMakeLists.txt).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::bench {

// Writes docs/screens/field-save.json as the save file `hdb` in dataDir; false when the tool failed.
inline bool importFieldSave(const std::filesystem::path& dataDir) {
  const std::string import = std::string("'") + VELMORA_SAVETOOL_EXE + "' import '" + (dataDir / "hdb").string() +
                             "' < '" + VELMORA_FIELD_SAVE + "' > /dev/null";
  return std::system(import.c_str()) == 0;
}

// Starts args[0] with args, its standard output and error going to log; returns the child's pid.
inline pid_t launch(const std::vector<std::string>& args, const std::filesystem::path& log) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace velmora::bench
