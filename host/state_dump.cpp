/*
 * Assembles the state dump as one RapidJSON tree and writes it as indented text. Some sections are
 * read straight from the engine or the arguments; others come as JSON text from functions kept in
 * a map by section name, and that text is parsed and copied into the tree. The tree's values share
 * the document's allocator. makeWritable() cleans the tree once it is complete and has to run
 * before the writer. Nothing here locks, so registering providers and dumping belong on one
 * thread.
 */
#include "state_dump.h"

#include <cxxabi.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <variant>

#include "engine/director.h"
#include "engine/preferences.h"
#include "engine/scene.h"
#include "engine/text_input.h"
#include "node_dump.h"

namespace host {

namespace {

// Built on first use, so a provider can be registered even during another file's static
// initialisation.
std::map<std::string, DumpProvider>& providers() {
  static std::map<std::string, DumpProvider> p;
  return p;
}

// Adds the provider's value, or `fallback` when there is none or its text is not JSON.
void addSection(rapidjson::Document& doc, const char* name, const char* fallback) {
  auto& a = doc.GetAllocator();
  std::string textValue = fallback;
  if (auto it = providers().find(name); it != providers().end() && it->second) textValue = it->second();
  rapidjson::Document part(&a);
  // Text that does not parse, the empty string included, gives an object with an "error" member,
  // not `fallback`; the other sections are unaffected.
  if (part.Parse(textValue.c_str()).HasParseError()) {
    part.SetObject();
    part.AddMember("error", rapidjson::Value("provider returned invalid JSON", a), a);
  }
  rapidjson::Value v(part, a);
  doc.AddMember(rapidjson::Value(name, a), v, a);
}

// `text` with every byte that starts no valid UTF-8 sequence (overlong forms, surrogates and what
// lies beyond U+10FFFF included) replaced by U+FFFD, so that the dump is JSON whatever a label, a
// preference or a message holds.
std::string validUtf8(std::string_view text) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p;
    // 0 marks a byte that cannot lead a sequence: a continuation byte, C0 and C1 (overlong forms
    // only) and F5 upwards (beyond U+10FFFF).
    int length = lead < 0x80                    ? 1
                 : lead >= 0xC2 && lead <= 0xDF ? 2
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // The length is checked first so that the loop does not read past the end of a truncated
    // sequence.
    bool valid = length > 0 && end - p >= length;
    for (int i = 1; valid && i < length; ++i) {
      valid = (p[i] & 0xC0) == 0x80;
      c = (c << 6) | (p[i] & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. E0 80 80 decodes to
    // 0, below 0x800, and is refused; E2 82 AC decodes to 0x20AC and passes.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && c >= kSmallest[length] && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
    if (valid) {
      out.append(reinterpret_cast<const char*>(p), std::size_t(length));
      p += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so what follows a broken sequence survives: E2 41 becomes
      // U+FFFD and "A".
      ++p;
    }
  }
  return out;
}

// Makes the tree JSON can hold: numbers that are not finite become null, text valid UTF-8.
void makeWritable(rapidjson::Value& value, rapidjson::Document::AllocatorType& a) {
  auto fixText = [&a](rapidjson::Value& text) {
    const std::string_view was(text.GetString(), text.GetStringLength());
    const std::string fixed = validUtf8(was);
    if (fixed != was) text.SetString(fixed.data(), rapidjson::SizeType(fixed.size()), a);
  };
  if (value.IsDouble() && !std::isfinite(value.GetDouble())) {
    value.SetNull();
  } else if (value.IsString()) {
    fixText(value);
  } else if (value.IsArray()) {
    for (auto& item : value.GetArray()) makeWritable(item, a);
  } else if (value.IsObject()) {
    for (auto& member : value.GetObject()) {
      fixText(member.name);
      makeWritable(member.value, a);
    }
  }
}

}  // namespace

void setDumpProvider(const std::string& section, DumpProvider provider) {
  if (provider) {
    providers()[section] = std::move(provider);
  } else {
    // The entry is erased, not left empty, because buildStateDump() writes "heap" whenever the map
    // has that key.
    providers().erase(section);
  }
}

std::string className(const engine::Node* node) {
  if (!node) return "";
  const char* mangled = typeid(*node).name();
  int status = 0;
  // __cxa_demangle allocates with malloc, so its result is released with free. If it fails, the
  // mangled name is returned.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

std::string playedSoundsJson(const std::vector<engine::PlayedSound>& sounds) {
  rapidjson::Document doc;
  doc.SetArray();
  auto& a = doc.GetAllocator();
  for (const auto& p : sounds) {
    rapidjson::Value item(rapidjson::kObjectType);
    item.AddMember("id", p.id, a);
    item.AddMember("path", rapidjson::Value(p.path.c_str(), a), a);
    item.AddMember("loop", p.loop, a);
    item.AddMember("volume", double(p.volume), a);
    // PushBack and AddMember take the value over and leave the source null, which is why each
    // round builds a new item.
    doc.PushBack(item, a);
  }
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  doc.Accept(writer);
  return out.GetString();
}

// Bytes that are not UTF-8 pass through here unchanged; makeWritable() replaces them once the
// section is in the dump.
std::string textInputJson(const std::string& clipboard) {
  rapidjson::Document doc(rapidjson::kObjectType);
  auto& a = doc.GetAllocator();
  doc.AddMember("focused", engine::TextInput::instance().focused() != nullptr, a);
  doc.AddMember("clipboard", rapidjson::Value(clipboard.c_str(), a), a);
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  doc.Accept(writer);
  return out.GetString();
}

std::string buildStateDump(const std::vector<ShownMessage>& messages) {
  rapidjson::Document doc;
  doc.SetObject();
  auto& a = doc.GetAllocator();
  doc.AddMember("scene", rapidjson::Value(className(engine::Director::instance().getRunningScene()).c_str(), a), a);
  addSection(doc, "gameData", "{}");

  rapidjson::Value prefs(rapidjson::kObjectType);
  for (const auto& [key, value] : engine::Preferences::instance().values()) {
    rapidjson::Value v;
    // Whatever is not an integer, a double or a bool is taken as a string, with its length, so a
    // NUL inside the value does not cut it short.
    if (auto* i = std::get_if<std::int64_t>(&value)) v.SetInt64(*i);
    else if (auto* d = std::get_if<double>(&value)) v.SetDouble(*d);
    else if (auto* b = std::get_if<bool>(&value)) v.SetBool(*b);
    else
      v.SetString(std::get<std::string>(value).data(),
                  rapidjson::SizeType(std::get<std::string>(value).size()), a);
    prefs.AddMember(rapidjson::Value(key.c_str(), a), v, a);
  }
  doc.AddMember("prefs", prefs, a);
  addSection(doc, "sounds", "[]");
  addSection(doc, "bridge", "[]");
  addSection(doc, "surface", "{}");

  rapidjson::Value shown(rapidjson::kArrayType);
  for (const auto& m : messages) {
    rapidjson::Value item(rapidjson::kObjectType);
    item.AddMember("title", rapidjson::Value(m.title.c_str(), a), a);
    item.AddMember("text", rapidjson::Value(m.text.c_str(), a), a);
    if (m.toast) item.AddMember("toast", true, a);
    shown.PushBack(item, a);
  }
  doc.AddMember("messages", shown, a);
  addSection(doc, "frames", "{}");
  // Without a provider the focus is still the real one and the clipboard is "". The temporary text
  // lives until the call returns, and addSection() copies it.
  addSection(doc, "textInput", textInputJson("").c_str());
  if (providers().count("heap") != 0) addSection(doc, "heap", "{}");  // only when measured

  rapidjson::Document nodes(&a);
  nodes.Parse(sceneNodesJson(engine::Director::instance().getRunningScene()).c_str());
  doc.AddMember("nodes", rapidjson::Value(nodes, a), a);

  // RapidJSON's default writer refuses NaN and infinity and stops there, so a single such
  // preference would cut the dump short.
  makeWritable(doc, a);
  rapidjson::StringBuffer out;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
  doc.Accept(writer);
  return std::string(out.GetString()) + "\n";
}

}  // namespace host
