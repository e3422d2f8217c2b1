// The engine's one log sink (engine/log.h): what a line looks like on the desktop, and that no
// source of the engine or the game writes to stderr or stdout past it, which a phone would lose.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/log.h"
#include "support/source_dir.h"

namespace {

namespace fs = std::filesystem;

struct LogCase {
  engine::LogLevel level;
  const char* line;
};

TEST(LogSink, ALineIsTheLevelsLetterTheTagAndTheMessage) {
  const LogCase cases[] = {{engine::LogLevel::Debug, "D/tag: 3 seeds\n"},
                           {engine::LogLevel::Info, "I/tag: 3 seeds\n"},
                           {engine::LogLevel::Warning, "W/tag: 3 seeds\n"},
                           {engine::LogLevel::Error, "E/tag: 3 seeds\n"}};
  for (const LogCase& c : cases) {
    ::testing::internal::CaptureStderr();
    engine::log(c.level, "tag", "%d %s", 3, "seeds");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
}

TEST(LogSink, AMessageLongerThanAnyBufferIsWrittenWhole) {
  const std::string text(10000, 'x');
  ::testing::internal::CaptureStderr();
  engine::log(engine::LogLevel::Info, "tag", "%s", text.c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "I/tag: " + text + "\n");
}

// The sink itself, and the desktop's embedded JVM (never part of the phone's library), whose
// output hook hands the JVM's own text on as it comes.
const std::set<std::string> kAllowed = {"engine/src/core/log.cpp", "engine/src/jni/embedded_jvm.cpp"};

TEST(LogSink, NoSourceOfTheEngineOrTheGameWritesToStderrOrStdoutDirectly) {
  const std::regex direct(
      R"(\b(stderr|stdout|std::cerr|std::cout|std::clog)\b|(^|[^\w:.>])(std::)?(printf|puts|putchar|perror|vprintf)\s*\(|\bwrite\s*\(\s*(1|2|STDOUT_FILENO|STDERR_FILENO)\s*,)");
  const fs::path root = velmora::testing::sourceDir();
  std::ostringstream found;
  int files = 0;
  for (const char* folder : {"engine/src", "engine/include", "game", "common"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      const std::string relative = fs::relative(entry.path(), root).generic_string();
      if (kAllowed.count(relative)) continue;
      ++files;
      std::ifstream in(entry.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        // What a comment says is no write.
        const std::string code = line.substr(0, line.find("//"));
        if (std::regex_search(code, direct)) found << relative << ":" << number << ": " << line << "\n";
      }
    }
  }
  EXPECT_GT(files, 100) << "the source folders were not found under " << root;
  EXPECT_EQ(found.str(), "") << "write through engine::log (engine/log.h) instead";
}

}  // namespace
