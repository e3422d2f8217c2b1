/*
 * Keeps settings as typed key/value pairs in memory and stores them as one XML property list.
 * Opening reads the file into the map, getters and setters then work on the map alone, and flush
 * writes the whole map back. Each accessor opens the default path first if nothing is open, so a
 * different path has to be opened before the first access. Opening or closing drops whatever was
 * set since the last flush.
 */
#include "engine/preferences.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/plist.h"

namespace engine {

namespace {

// Far above what a game's settings take (a few kilobytes): a larger file is not a store this
// program wrote, and reading it would cost seconds and memory at every start.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// Keeps the file for inspection as "<file>.damaged". A file too large to copy quickly is moved.
std::string keepAside(const std::string& filePath, bool move) {
  const std::string aside = filePath + ".damaged";
  std::error_code ec;
  // A rename takes the same short time for any size. The error_code overloads keep a failed rename
  // or copy from throwing out of open.
  if (move)
    std::filesystem::rename(filePath, aside, ec);
  else
    std::filesystem::copy_file(filePath, aside, std::filesystem::copy_options::overwrite_existing, ec);
  return aside;
}

}  // namespace

Preferences& Preferences::instance() {
  static Preferences prefs;
  return prefs;
}

void Preferences::open(const std::string& filePath) {
  // Path and flag are set before the early returns below, so a missing or damaged file still
  // leaves an open, empty store that flush can write to.
  path_ = filePath;
  opened_ = true;
  values_.clear();
  std::error_code ec;
  if (!std::filesystem::exists(filePath, ec)) return;
  const std::uintmax_t size = std::filesystem::file_size(filePath, ec);
  // On failure file_size returns the largest uintmax_t, so ec is tested first; otherwise an
  // unreadable size would pass for an oversized file. Exactly 1048576 bytes is still read.
  if (!ec && size > kMaxFileBytes) {
    const std::string aside = keepAside(filePath, true);
    engine::log(engine::LogLevel::Warning, "preferences",
                "%s is %ju bytes, more than the %ju a preferences file may hold; not read, kept as %s, "
                "starting from defaults",
                filePath.c_str(), size, kMaxFileBytes, aside.c_str());
    return;
  }
  PlistResult parsed = readPlistFile(filePath, BadEntries::Skip);
  if (parsed.ok() && parsed.root.type() == PlistValue::Type::Dict) {
    // One unreadable value costs only its own key; the file as it was is kept for inspection.
    if (!parsed.skipped.empty()) {
      // The copy has to exist before the next flush, which rewrites the file from values_ and so
      // without the skipped entries.
      const std::string aside = keepAside(filePath, false);
      for (const std::string& why : parsed.skipped)
        engine::log(engine::LogLevel::Warning, "preferences", "left out an entry that cannot be read: %s",
                    why.c_str());
      engine::log(engine::LogLevel::Warning, "preferences", "%s kept as %s; the other keys are read",
                  filePath.c_str(), aside.c_str());
    }
    for (auto& [key, v] : parsed.root.asDict()) {
      switch (v.type()) {
        case PlistValue::Type::Integer: values_[key] = v.asInt(); break;
        case PlistValue::Type::Real: values_[key] = v.asDouble(); break;
        case PlistValue::Type::Bool: values_[key] = v.asBool(); break;
        // Strings, dates and decoded data all arrive here as String. An array or nested dictionary
        // yields only asString's fallback, not its contents.
        default: values_[key] = v.asString(); break;
      }
    }
    return;
  }
  // Keep the damaged file for inspection and start from defaults; the game goes on.
  const std::string aside = keepAside(filePath, false);
  engine::log(engine::LogLevel::Warning, "preferences",
              "%s is damaged (%s); kept as %s, starting from defaults", filePath.c_str(),
              parsed.ok() ? "not a dictionary" : parsed.error.c_str(), aside.c_str());
}

// Nothing is written here, so flush comes first if changes are to last. The next access opens the
// default path, not the one closed.
void Preferences::close() {
  values_.clear();
  path_.clear();
  opened_ = false;
}

void Preferences::ensureOpen() {
  if (!opened_) open(Files::instance().getWritablePath() + "preferences.xml");
}

// Converts whatever type is stored: 2.9 gives 2, true gives 1, the string "12abc" gives 12, and
// "abc" gives the default.
int Preferences::getIntegerForKey(const std::string& key, int defaultValue) {
  ensureOpen();
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return static_cast<int>(*i);
  if (auto* d = std::get_if<double>(&it->second)) return static_cast<int>(*d);
  if (auto* b = std::get_if<bool>(&it->second)) return *b ? 1 : 0;
  return PlistValue(std::get<std::string>(it->second)).asInt(defaultValue);
}

float Preferences::getFloatForKey(const std::string& key, float defaultValue) {
  ensureOpen();
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* d = std::get_if<double>(&it->second)) return static_cast<float>(*d);
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return static_cast<float>(*i);
  if (auto* b = std::get_if<bool>(&it->second)) return *b ? 1.0f : 0.0f;
  return static_cast<float>(PlistValue(std::get<std::string>(it->second)).asDouble(defaultValue));
}

// Numbers are true unless zero. Strings must match exactly: "YES" is true, while "yes" gives the
// default.
bool Preferences::getBoolForKey(const std::string& key, bool defaultValue) {
  ensureOpen();
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* b = std::get_if<bool>(&it->second)) return *b;
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return *i != 0;
  if (auto* d = std::get_if<double>(&it->second)) return *d != 0;
  return PlistValue(std::get<std::string>(it->second)).asBool(defaultValue);
}

std::string Preferences::getStringForKey(const std::string& key, const std::string& defaultValue) {
  ensureOpen();
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::visit([](auto&& v) {
    using T = std::decay_t<decltype(v)>;
    // Strings have returned above, but visit needs this branch to compile for every alternative.
    // Bool has its own, since to_string would give "1"; a double of 0.5 becomes "0.500000".
    if constexpr (std::is_same_v<T, std::string>) return v;
    else if constexpr (std::is_same_v<T, bool>) return std::string(v ? "true" : "false");
    else return std::to_string(v);
  }, it->second);
}

void Preferences::setIntegerForKey(const std::string& key, int value) {
  ensureOpen();
  values_[key] = std::int64_t(value);
}
void Preferences::setFloatForKey(const std::string& key, float value) {
  ensureOpen();
  // Widening is exact, so getFloatForKey narrows back to the same float.
  values_[key] = double(value);
}
void Preferences::setBoolForKey(const std::string& key, bool value) {
  ensureOpen();
  values_[key] = value;
}
void Preferences::setStringForKey(const std::string& key, const std::string& value) {
  ensureOpen();
  values_[key] = value;
}
bool Preferences::hasKey(const std::string& key) {
  ensureOpen();
  return values_.count(key) != 0;
}
void Preferences::deleteValueForKey(const std::string& key) {
  ensureOpen();
  values_.erase(key);
}

// The reference is to the live map: later sets show through it, and open or close empties it.
const std::map<std::string, Preferences::Value>& Preferences::values() {
  ensureOpen();
  return values_;
}

bool Preferences::flush() {
  // Loads the existing file if nothing was opened yet, so an early flush doesn't replace it with
  // an empty dictionary.
  ensureOpen();
  PlistValue::Dict dict;
  for (auto& entry : values_) {
    PlistValue& slot = dict[entry.first];
    std::visit([&slot](auto&& x) { slot = PlistValue(x); }, entry.second);
  }
  std::vector<std::string> refused;
  const std::string text = writePlist(PlistValue(std::move(dict)), &refused);
  // A refused key costs only its own entry and stays in memory. Its length is logged because its
  // bytes may not be printable text.
  for (const std::string& key : refused)
    engine::log(engine::LogLevel::Warning, "preferences",
                "a key that XML cannot hold is not written (%zu bytes)", key.size());
  return Files::instance().writeFileAtomically(path_, text);
}

}  // namespace engine
