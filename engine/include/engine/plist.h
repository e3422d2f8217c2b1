// XML property lists read into a value tree.
//
// Supports dict, array, string, integer, real, true, false, date (as a string) and data (Base64,
// read as a string of its bytes). Dictionaries keep their keys in sorted order, so iteration is
// deterministic. Parse errors come back as a message naming the file and what went wrong; nothing
// throws.
//
// The writer only writes what its reader takes back unchanged: a string that XML 1.0 cannot hold
// as text (invalid UTF-8, NUL and the other control characters but tab, newline and carriage
// return) is written as data; a carriage return and a string of white space only as character
// references. A dictionary key that XML cannot hold is left out and named in `refused`.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class PlistValue {
 public:
  using Array = std::vector<PlistValue>;
  using Dict = std::map<std::string, PlistValue>;
  enum class Type { None, String, Integer, Real, Bool, Array, Dict };

  PlistValue() = default;
  explicit PlistValue(std::string s) : v_(std::move(s)) {}
  explicit PlistValue(std::int64_t i) : v_(i) {}
  explicit PlistValue(double d) : v_(d) {}
  explicit PlistValue(bool b) : v_(b) {}
  explicit PlistValue(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
  explicit PlistValue(Dict d) : v_(std::make_shared<Dict>(std::move(d))) {}

  Type type() const;
  bool isNone() const { return type() == Type::None; }
  // Conversions are lenient the way content authors expect: a string "12" reads as 12, an integer
  // as a real, a bool as 0/1. Missing or unconvertible values give the fallback.
  std::int64_t asInt(std::int64_t fallback = 0) const;
  double asDouble(double fallback = 0) const;
  bool asBool(bool fallback = false) const;
  std::string asString(const std::string& fallback = "") const;
  const Array& asArray() const;  // empty when not an array
  const Dict& asDict() const;    // empty when not a dict
  // Member of a dict (None when absent or not a dict); element of an array.
  const PlistValue& operator[](const std::string& key) const;
  const PlistValue& operator[](std::size_t index) const;
  std::size_t size() const;

 private:
  std::variant<std::monostate, std::string, std::int64_t, double, bool, std::shared_ptr<Array>,
               std::shared_ptr<Dict>>
      v_;
};

struct PlistResult {
  PlistValue root;
  std::string error;  // empty on success
  // With BadEntries::Skip: one message for each dictionary entry that was left out.
  std::vector<std::string> skipped;
  bool ok() const { return error.empty(); }
};

// What a dictionary entry that cannot be read does: fail the whole list (content, where a fault
// must be seen), or be left out while the readable entries are kept (a store of settings).
enum class BadEntries { Fail, Skip };

// Parses a property list held in memory; `origin` names it in error messages.
PlistResult parsePlist(const std::string& xml, const std::string& origin = "<memory>",
                       BadEntries bad = BadEntries::Fail);
// Reads a property list by path (search paths apply).
PlistResult readPlistFile(const std::string& path, BadEntries bad = BadEntries::Fail);
// Writes a value tree as an XML property list. Keys left out (see above) are added to `refused`.
std::string writePlist(const PlistValue& root, std::vector<std::string>* refused = nullptr);
// True when every character of `text` is valid UTF-8 that XML 1.0 can hold.
bool isXmlText(const std::string& text);

}  // namespace engine
