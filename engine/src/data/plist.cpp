#include "engine/plist.h"

#include <pugixml.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "codecs/DataConverter.h"
#include "engine/files.h"

namespace engine {

namespace {
const PlistValue& noneValue() {
  // Static, because the lookups return references that must outlive the call.
  static const PlistValue none;
  return none;
}
const PlistValue::Array& emptyArray() {
  static const PlistValue::Array a;
  return a;
}
const PlistValue::Dict& emptyDict() {
  static const PlistValue::Dict d;
  return d;
}
}  // namespace

PlistValue::Type PlistValue::type() const {
  // The case numbers are the positions of the alternatives in v_, so reordering the variant means
  // changing them here.
  switch (v_.index()) {
    case 1: return Type::String;
    case 2: return Type::Integer;
    case 3: return Type::Real;
    case 4: return Type::Bool;
    case 5: return Type::Array;
    case 6: return Type::Dict;
    default: return Type::None;
  }
}

std::int64_t PlistValue::asInt(std::int64_t fallback) const {
  switch (type()) {
    case Type::Integer: return std::get<std::int64_t>(v_);
    // Drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    case Type::Real: return static_cast<std::int64_t>(std::get<double>(v_));
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::String: {
      const std::string& s = std::get<std::string>(v_);
      char* end = nullptr;
      const long long v = std::strtoll(s.c_str(), &end, 10);
      // A leading number is enough: "12px" gives 12, while "px" leaves end at the start and gives
      // the fallback.
      return end != s.c_str() ? v : fallback;
    }
    default: return fallback;
  }
}

double PlistValue::asDouble(double fallback) const {
  switch (type()) {
    case Type::Integer: return double(std::get<std::int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::String: {
      const std::string& s = std::get<std::string>(v_);
      char* end = nullptr;
      const double v = std::strtod(s.c_str(), &end);
      return end != s.c_str() ? v : fallback;
    }
    default: return fallback;
  }
}

bool PlistValue::asBool(bool fallback) const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<std::int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0;
    case Type::String: {
      const std::string& s = std::get<std::string>(v_);
      if (s == "true" || s == "YES" || s == "1") return true;
      if (s == "false" || s == "NO" || s == "0") return false;
      // Other spellings, such as "yes" or "True", are not recognised.
      return fallback;
    }
    default: return fallback;
  }
}

std::string PlistValue::asString(const std::string& fallback) const {
  switch (type()) {
    case Type::String: return std::get<std::string>(v_);
    case Type::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Type::Real: {
      std::ostringstream out;
      // The stream keeps six significant digits, so 0.1234567 becomes "0.123457". writeValue()
      // formats reals separately and keeps them exact.
      out << std::get<double>(v_);
      return out.str();
    }
    case Type::Bool: return std::get<bool>(v_) ? "true" : "false";
    default: return fallback;
  }
}

const PlistValue::Array& PlistValue::asArray() const {
  return type() == Type::Array ? *std::get<std::shared_ptr<Array>>(v_) : emptyArray();
}
const PlistValue::Dict& PlistValue::asDict() const {
  return type() == Type::Dict ? *std::get<std::shared_ptr<Dict>>(v_) : emptyDict();
}

const PlistValue& PlistValue::operator[](const std::string& key) const {
  // A value that is not a dictionary acts as an empty one, so root["a"]["b"] gives the none value
  // when "a" is missing or is a string.
  const Dict& d = asDict();
  auto it = d.find(key);
  return it == d.end() ? noneValue() : it->second;
}

const PlistValue& PlistValue::operator[](std::size_t index) const {
  const Array& a = asArray();
  return index < a.size() ? a[index] : noneValue();
}

std::size_t PlistValue::size() const {
  if (type() == Type::Array) return asArray().size();
  if (type() == Type::Dict) return asDict().size();
  // Strings and other scalars have no entries, whatever their length.
  return 0;
}

namespace {

// Deeper than any real property list; the values below are built recursively, so input may not
// choose the depth.
constexpr int kMaxPlistDepth = 64;

// Base64 as property lists write it: the standard alphabet, white space between the groups.
bool decodeData(const std::string& text, std::string& out) {
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') compact += c;
  return DataConverter::base64_decode(compact, out);
}

bool isValueElement(const pugi::xml_node& node) {
  static constexpr const char* kValues[] = {"string", "date", "data", "integer", "real"};
  for (const char* name : kValues)
    if (std::strcmp(node.name(), name) == 0) return true;
  return false;
}

// Appends code point c as UTF-8; false for what no XML text may hold (NUL and the other control
// characters but tab, newline and return, surrogates, U+FFFE, U+FFFF, beyond U+10FFFF).
bool appendXmlChar(char32_t c, std::string& out) {
  const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                       (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
  if (!allowed) return false;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return true;
}

// Text as XML reads it: the five predefined entities and character references replaced. The
// parser leaves references to this function, so that one which XML does not allow (an undefined
// entity, a reference to NUL, a surrogate or beyond Unicode) is seen instead of kept as text or
// cut short. Empty `why` on success.
std::string decodeReferences(const std::string& raw, std::string& why) {
  static constexpr std::pair<const char*, char> kNamed[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const std::size_t end = raw.find(';', i);
    if (end == std::string::npos) {
      why = "a \"&\" that starts no reference";
      return {};
    }
    const std::string name = raw.substr(i + 1, end - i - 1);
    bool known = false;
    for (const auto& [entity, c] : kNamed) {
      if (name == entity) {
        out += c;
        known = true;
      }
    }
    if (!known && name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const char* first = name.data() + (hex ? 2 : 1);
      const char* last = name.data() + name.size();
      std::uint32_t c = 0;
      auto [ptr, ec] = std::from_chars(first, last, c, hex ? 16 : 10);
      if (first == last || ec != std::errc() || ptr != last || !appendXmlChar(char32_t(c), out)) {
        why = "the character reference &" + name + "; names no character XML allows";
        return {};
      }
      known = true;
    }
    if (!known) {
      why = "the undefined entity &" + name + ";";
      return {};
    }
    i = end;
  }
  return out;
}

// The whole text of a value element: its text and CDATA parts, with references replaced. Fails on
// a comment, an instruction or an element inside it, and on text XML cannot hold.
bool readValueText(const pugi::xml_node& node, std::string& out, std::string& why) {
  std::string text;
  for (pugi::xml_node part = node.first_child(); part; part = part.next_sibling()) {
    if (part.type() == pugi::node_pcdata) {
      text += decodeReferences(part.value(), why);
      if (!why.empty()) return false;
    } else if (part.type() == pugi::node_cdata) {
      text += part.value();
    } else {
      why = "markup inside a value";
      return false;
    }
  }
  if (!isXmlText(text)) {
    why = "text that is not UTF-8 XML can hold";
    return false;
  }
  out = std::move(text);
  return true;
}

// Everything outside the values (names, keys, comments, attributes) must be UTF-8 text XML allows;
// a value's own text is checked when it is read, and costs only its entry. Below the depth the
// reader takes nothing is looked at: the list is refused for its depth.
bool markupIsText(const pugi::xml_node& node, int depth = 0) {
  if (depth > kMaxPlistDepth + 2) return true;
  if (!isXmlText(node.name()) || !isXmlText(node.value())) return false;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (!isXmlText(a.name()) || !isXmlText(a.value())) return false;
  if (isValueElement(node)) return true;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (!markupIsText(child, depth + 1)) return false;
  return true;
}

struct Parser {
  std::string origin;
  BadEntries bad = BadEntries::Fail;
  std::string error;
  std::vector<std::string> skipped;

  bool fail(const pugi::xml_node& node, const std::string& what) {
    if (error.empty()) error = origin + ": " + what + " (element <" + node.name() + ">)";
    return false;
  }
  // A dictionary entry that cannot be read: the whole list fails, or (Skip) the entry is noted and
  // left out. True when parsing goes on.
  bool skipEntry(const pugi::xml_node& node, const std::string& what) {
    fail(node, what);
    if (bad == BadEntries::Fail) return false;
    skipped.push_back(error);
    error.clear();
    return true;
  }

  bool parse(const pugi::xml_node& node, PlistValue& out, int depth = 1) {
    if (depth > kMaxPlistDepth) return fail(node, "nested deeper than " + std::to_string(kMaxPlistDepth) + " levels");
    const std::string name = node.name();
    std::string text, why;
    if (isValueElement(node) && !readValueText(node, text, why)) return fail(node, why);
    if (name == "string" || name == "date") {
      out = PlistValue(std::move(text));
    } else if (name == "data") {
      std::string bytes;
      if (!decodeData(text, bytes)) return fail(node, "data that is not Base64");
      out = PlistValue(std::move(bytes));
    } else if (name == "integer") {
      std::int64_t v = 0;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec != std::errc() || ptr != text.data() + text.size()) return fail(node, "bad integer \"" + text + "\"");
      out = PlistValue(v);
    } else if (name == "real") {
      // strtod, not the floating-point from_chars, which a phone's C++ library lacks; the engine
      // never changes the C locale, so the decimal point is '.'.
      char* end = nullptr;
      const double v = text.empty() || std::isspace(static_cast<unsigned char>(text[0]))
                           ? std::nan("")
                           : std::strtod(text.c_str(), &end);
      if (!std::isfinite(v) || end != text.c_str() + text.size())
        return fail(node, "bad real \"" + text + "\"");
      out = PlistValue(v);
    } else if (name == "true" || name == "false") {
      out = PlistValue(name == "true");
    } else if (name == "array") {
      PlistValue::Array items;
      for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        PlistValue v;
        if (!parse(child, v, depth + 1)) return false;
        items.push_back(std::move(v));
      }
      out = PlistValue(std::move(items));
    } else if (name == "dict") {
      PlistValue::Dict dict;
      for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (std::string(child.name()) != "key") {
          if (!skipEntry(child, "dictionary entry without <key>")) return false;
          continue;
        }
        pugi::xml_node value = child.next_sibling();
        while (value && value.type() != pugi::node_element) value = value.next_sibling();
        if (!value) {
          if (!skipEntry(child, "key \"" + std::string(child.child_value()) + "\" has no value"))
            return false;
          break;
        }
        std::string keyProblem;
        const std::string key = decodeReferences(child.child_value(), keyProblem);
        PlistValue v;
        if (!keyProblem.empty()) {
          if (!skipEntry(child, "a key with " + keyProblem)) return false;
        } else if (parse(value, v, depth + 1)) {
          dict[key] = std::move(v);
        } else if (!skipEntry(value, "")) {  // the value's own error stands
          return false;
        }
        child = value;
      }
      out = PlistValue(std::move(dict));
    } else {
      return fail(node, "unknown element");
    }
    return true;
  }
};

bool isXmlWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Text that the reader gives back as it was: markup characters as entities; a carriage return
// (which XML reads as a line feed) and a text of white space only (which the reader drops) as
// character references. The text must pass isXmlText.
std::string escapeText(const std::string& s) {
  bool onlyWhiteSpace = true;
  for (char c : s) onlyWhiteSpace = onlyWhiteSpace && isXmlWhiteSpace(c);
  std::string r;
  for (char c : s) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&apos;"; break;
      case '\r': r += "&#13;"; break;
      default:
        if (onlyWhiteSpace)
          r += "&#" + std::to_string(int(c)) + ";";
        else
          r += c;
    }
  }
  return r;
}

void writeValue(const PlistValue& v, std::ostringstream& out, int depth, std::vector<std::string>* refused) {
  const std::string indent(std::size_t(depth) * 2, ' ');
  switch (v.type()) {
    case PlistValue::Type::String: {
      const std::string text = v.asString();
      if (isXmlText(text))
        out << indent << "<string>" << escapeText(text) << "</string>\n";
      else
        out << indent << "<data>" << DataConverter::base64_encode_text(text) << "</data>\n";
      break;
    }
    case PlistValue::Type::Integer: out << indent << "<integer>" << v.asInt() << "</integer>\n"; break;
    case PlistValue::Type::Real: {
      char buf[64];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.asDouble());
      out << indent << "<real>" << std::string(buf, end) << "</real>\n";
      break;
    }
    case PlistValue::Type::Bool: out << indent << (v.asBool() ? "<true/>" : "<false/>") << "\n"; break;
    case PlistValue::Type::Array:
      out << indent << "<array>\n";
      for (auto& item : v.asArray()) writeValue(item, out, depth + 1, refused);
      out << indent << "</array>\n";
      break;
    case PlistValue::Type::Dict:
      out << indent << "<dict>\n";
      for (auto& [k, item] : v.asDict()) {
        if (!isXmlText(k)) {
          if (refused) refused->push_back(k);
          continue;
        }
        out << indent << "  <key>" << escapeText(k) << "</key>\n";
        writeValue(item, out, depth + 1, refused);
      }
      out << indent << "</dict>\n";
      break;
    case PlistValue::Type::None: out << indent << "<string></string>\n"; break;
  }
}

}  // namespace

bool isXmlText(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p;
    int length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      length = 1, c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07;
    } else {
      return false;
    }
    if (end - p < length) return false;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and what lies beyond Unicode are not UTF-8.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    const bool xmlChar = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
    if (!xmlChar) return false;
    p += length;
  }
  return true;
}

PlistResult parsePlist(const std::string& xml, const std::string& origin, BadEntries bad) {
  PlistResult result;
  pugi::xml_document doc;
  // References are replaced by the reader itself (decodeReferences), which refuses what XML does not allow.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(),
                      (pugi::parse_default | pugi::parse_comments | pugi::parse_pi) & ~pugi::parse_escapes);
  if (!parsed) {
    result.error = origin + ": not well-formed XML at byte " + std::to_string(parsed.offset) + ": " +
                   parsed.description();
    return result;
  }
  // What the XML parser lets pass but XML does not allow: a NUL byte, more than one root element
  // (or more than one value in the plist element), text beside the root, and bytes that are not
  // UTF-8 outside the values.
  auto elementsIn = [](const pugi::xml_node& parent) {
    int elements = 0;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element) ++elements;
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return 2;
    }
    return elements;
  };
  pugi::xml_node root = doc.document_element();
  const bool plistElement = std::string(root.name()) == "plist";
  if (xml.find('\0') != std::string::npos || elementsIn(doc) > 1 || (plistElement && elementsIn(root) > 1) ||
      !markupIsText(doc)) {
    result.error = origin +
                   ": not well-formed XML (a NUL byte, more than one root, text beside it, or bytes "
                   "that are not UTF-8 outside the values)";
    return result;
  }
  if (plistElement) {
    root = root.first_child();
    while (root && root.type() != pugi::node_element) root = root.next_sibling();
  }
  if (!root) {
    result.error = origin + ": empty property list";
    return result;
  }
  Parser parser{origin, bad, {}, {}};
  if (!parser.parse(root, result.root)) result.error = parser.error;
  result.skipped = std::move(parser.skipped);
  if (!result.ok()) result.root = PlistValue();
  return result;
}

PlistResult readPlistFile(const std::string& path, BadEntries bad) {
  auto text = Files::instance().readString(path);
  if (!text) return PlistResult{PlistValue(), path + ": file not found", {}};
  return parsePlist(*text, path, bad);
}

std::string writePlist(const PlistValue& root, std::vector<std::string>* refused) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  writeValue(root, out, 0, refused);
  out << "</plist>\n";
  return out.str();
}

}  // namespace engine
