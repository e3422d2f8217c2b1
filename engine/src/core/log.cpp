/*
 * Formats a printf-style call into one message and passes it to the Android log, or on other
 * platforms to stderr as a single line made of level letter, tag and text.
 */
#include "engine/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#ifdef __ANDROID__
#include <android/log.h>
#endif

namespace engine {

char logLevelLetter(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return 'D';
    case LogLevel::Info: return 'I';
    case LogLevel::Warning: return 'W';
    case LogLevel::Error: return 'E';
  }
  return '?';
}

namespace {

#ifdef __ANDROID__
int androidPriority(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return ANDROID_LOG_DEBUG;
    case LogLevel::Info: return ANDROID_LOG_INFO;
    case LogLevel::Warning: return ANDROID_LOG_WARN;
    case LogLevel::Error: return ANDROID_LOG_ERROR;
  }
  return ANDROID_LOG_INFO;
}
#endif

// Runs in two passes: the first only measures, the second writes. vsnprintf uses up its va_list,
// so measuring works on a copy. An empty result and a formatting error both give an empty string.
std::string formatted(const char* format, std::va_list args) {
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return "";
  // One byte more for the terminating zero, which the resize cuts off: "ab" needs a buffer of 3.
  std::string text(std::size_t(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(std::size_t(length));
  return text;
}

}  // namespace

void log(LogLevel level, const char* tag, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string message = formatted(format, args);
  va_end(args);
#ifdef __ANDROID__
  // Passed as an argument to "%s", so a percent sign in the finished message is not read as a
  // format again.
  __android_log_print(androidPriority(level), tag, "%s", message.c_str());
#else
  // One write per line, so lines from two threads do not interleave.
  const std::string line = std::string(1, logLevelLetter(level)) + "/" + tag + ": " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
#endif
}

}  // namespace engine
