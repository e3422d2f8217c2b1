// The key-value preferences store (one file in the writable folder).
//
// Typed values (int, float, bool, string) read with a default and written with set*. Values live in
// memory; flush() writes the whole store atomically (temporary file, fsync, rename), so a crash or
// power loss leaves either the old or the new file. Any string value is written so that it reads
// back unchanged (bytes XML cannot hold as text are written as data); a key XML cannot hold is not
// written, and reported on standard error.
//
// Reading keeps every readable entry: an entry that cannot be read is left out and reported, and the
// file is kept aside as "<file>.damaged". A file that is not a property list at all, or larger than
// 1 MiB, is reported once on standard error and kept aside, and the store starts empty: the game
// goes on with defaults. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace engine {

class Preferences {
 public:
  using Value = std::variant<std::int64_t, double, bool, std::string>;

  static Preferences& instance();
  // Points the store at a file (default: "<writable folder>/preferences.xml") and loads it.
  void open(const std::string& filePath);
  // Drops every value in memory and forgets the file (tests).
  void close();
  const std::string& filePath() const { return path_; }

  int getIntegerForKey(const std::string& key, int defaultValue = 0);
  float getFloatForKey(const std::string& key, float defaultValue = 0);
  bool getBoolForKey(const std::string& key, bool defaultValue = false);
  std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");
  void setIntegerForKey(const std::string& key, int value);
  void setFloatForKey(const std::string& key, float value);
  void setBoolForKey(const std::string& key, bool value);
  void setStringForKey(const std::string& key, const std::string& value);
  bool hasKey(const std::string& key);
  void deleteValueForKey(const std::string& key);
  // Writes the store to its file. False when the file could not be written (the old file stays).
  bool flush();

  // Every key and value, in key order (state dumps).
  const std::map<std::string, Value>& values();

 private:
  void ensureOpen();
  std::string path_;
  bool opened_ = false;
  std::map<std::string, Value> values_;
};

}  // namespace engine
