// The one way the engine and the game report a diagnostic: a level, a tag naming the part that
// speaks, and a printf-style message. On the desktop a line "L/tag: message" goes to stderr (L is
// the level's letter, as a phone's log shows it); on a phone the same call is
// __android_log_print(priority, tag, ...), so the text reaches the system log instead of an
// app's stderr, which the phone discards.
#pragma once

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// The level's letter: 'D', 'I', 'W' or 'E'.
char logLevelLetter(LogLevel level);

void log(LogLevel level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace engine
