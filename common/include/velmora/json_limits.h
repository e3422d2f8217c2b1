// Reading JSON from outside (server answers, request bodies, content files, imported states)
// without letting its shape decide how deep the reader's stack goes: the parse runs without
// recursion and refuses input nested deeper than a limit, with a message that says so. Code that
// walks the parsed document recursively can then rely on that bound too.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <string>
#include <string_view>

namespace velmora::json {

// Far deeper than any document the system writes (its deepest, a layout, nests about 20 levels).
inline constexpr unsigned kMaxDepth = 64;

namespace detail {

// Passes every parse event on to the document, counting open arrays and objects.
class DepthLimitedHandler {
 public:
  DepthLimitedHandler(rapidjson::Document& doc, unsigned maxDepth) : doc_(doc), maxDepth_(maxDepth) {}
  bool tooDeep() const { return tooDeep_; }

  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned u) { return doc_.Uint(u); }
  bool Int64(std::int64_t i) { return doc_.Int64(i); }
  bool Uint64(std::uint64_t u) { return doc_.Uint64(u); }
  bool Double(double d) { return doc_.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc_.RawNumber(s, n, copy); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
  bool StartObject() { return open() && doc_.StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    --depth_;
    return doc_.EndObject(members);
  }
  bool StartArray() { return open() && doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth_;
    return doc_.EndArray(elements);
  }

 private:
  bool open() {
    if (++depth_ <= maxDepth_) return true;
    tooDeep_ = true;
    return false;
  }

  rapidjson::Document& doc_;
  unsigned maxDepth_;
  unsigned depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace detail

// Parses `text` into `doc`. Returns an empty string when it succeeded, otherwise what was wrong
// ("nested deeper than 64 levels at offset 130", "Missing a comma ... at offset 7"); `doc` is then
// null.
inline std::string parse(rapidjson::Document& doc, std::string_view text, unsigned maxDepth = kMaxDepth) {
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  detail::DepthLimitedHandler handler(doc, maxDepth);
  rapidjson::ParseResult result;
  auto generate = [&](rapidjson::Document&) {
    result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream, handler);
    if (result) {
      // Only white space may follow the value.
      while (stream.Peek() == ' ' || stream.Peek() == '\n' || stream.Peek() == '\r' || stream.Peek() == '\t') {
        stream.Take();
      }
      if (stream.Peek() != '\0' || stream.Tell() < text.size()) {
        result.Set(rapidjson::kParseErrorDocumentRootNotSingular, stream.Tell());
      }
    }
    return bool(result);
  };
  doc.Populate(generate);
  if (result) return {};
  doc.SetNull();
  if (handler.tooDeep()) return "nested deeper than " + std::to_string(maxDepth) + " levels at offset " +
                                std::to_string(result.Offset());
  return std::string(rapidjson::GetParseError_En(result.Code())) + " at offset " + std::to_string(result.Offset());
}

}  // namespace velmora::json
