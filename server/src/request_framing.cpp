#include "request_framing.h"

#include <strings.h>

namespace velmora::server {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::size_t countOf(const HeaderList& headers, const char* name) {
  std::size_t n = 0;
  for (const auto& h : headers) n += sameName(h.first, name) ? 1 : 0;
  return n;
}

// "%2F" or "%2f" in the path: an escaped slash would be routed as a separator after unescaping.
bool hasEscapedSlash(std::string_view target) {
  // Without a question mark find gives npos and the whole target is taken. An escaped slash in the
  // query is allowed: /a?b=%2F passes.
  std::string_view path = target.substr(0, target.find('?'));
  for (std::size_t i = 0; i + 2 < path.size(); ++i) {
    if (path[i] == '%' && path[i + 1] == '2' && (path[i + 2] == 'f' || path[i + 2] == 'F')) return true;
  }
  return false;
}

// A character of an HTTP token (header names, methods).
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (char t : std::string_view("!#$%&'*+-.^_`|~")) {
    if (c == t) return true;
  }
  return false;
}

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// 1 to 15 decimal digits: no sign, no base, no list, nothing a second parser could read otherwise.
bool isPlainLength(std::string_view value) {
  if (value.empty() || value.size() > 15) return false;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string framingFault(std::string_view version, std::string_view rawTarget, const HeaderList& headers,
                         std::string_view method) {
  std::size_t lengths = countOf(headers, "Content-Length");
  if (lengths > 1) return "more than one Content-Length";
  if (lengths == 1 && countOf(headers, "Transfer-Encoding") > 0) return "both Content-Length and Transfer-Encoding";
  if (version == "HTTP/1.1" && countOf(headers, "Host") != 1) return "HTTP/1.1 request without exactly one Host";
  if (hasEscapedSlash(rawTarget)) return "escaped slash in the path";
  if (method.size() > kMaxMethodLength) return "request method too long";
  for (const auto& h : headers) {
    if (!isToken(h.first)) return "whitespace or a separator in a header name";
    if (h.second.find_first_of("\r\n") != std::string::npos) return "bare CR or LF";
    if (sameName(h.first, "Content-Length") && !isPlainLength(h.second)) {
      return "Content-Length is not a plain decimal number";
    }
  }
  return {};
}

// Exactly "chunked" (in any case) after the blanks that follow the colon: the HTTP library does
// not take "chunked " for chunked and would wait for a body it never reads.
bool hasUnsupportedCoding(const HeaderList& headers) {
  for (const auto& h : headers) {
    if (!sameName(h.first, "Transfer-Encoding")) continue;
    std::string_view value = h.second;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (!sameName(value, "chunked")) return true;
  }
  return false;
}

BlockVerdict screenHeaderBlock(std::string_view block) {
  auto refuse = [](int status, const char* reason) { return BlockVerdict{status, reason}; };
  if (block.size() < 4 || block.substr(block.size() - 4) != "\r\n\r\n")
    return refuse(400, "unterminated header block");
  block.remove_suffix(2);  // the last line's CRLF stays, the empty line goes
  int lengths = 0, codings = 0;
  bool unsupported = false;
  bool first = true;
  while (!block.empty()) {
    std::size_t end = block.find("\r\n");
    std::string_view line = block.substr(0, end);
    block.remove_prefix(end + 2);
    if (line.find_first_of("\r\n") != std::string_view::npos) return refuse(400, "bare CR or LF");
    if (first) {
      first = false;
      std::size_t space = line.find(' ');
      if (space == std::string_view::npos || space > kMaxMethodLength || !isToken(line.substr(0, space))) {
        return refuse(400, "bad request method");
      }
      continue;
    }
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      return refuse(400, "folded header line");
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
      return refuse(400, "bad header name (whitespace before the colon?)");
    }
    std::string_view name = line.substr(0, colon);
    std::string_view value = trimmed(line.substr(colon + 1));
    if (sameName(name, "Content-Length")) {
      // Digits right up to the line's end: the HTTP library reads a trailing blank as part of it.
      if (++lengths > 1) return refuse(400, "more than one Content-Length");
      if (!isPlainLength(value) || line.back() == ' ' || line.back() == '\t') {
        return refuse(400, "Content-Length is not a plain decimal number");
      }
    } else if (sameName(name, "Transfer-Encoding")) {
      if (++codings > 1) return refuse(400, "more than one Transfer-Encoding");
      unsupported = !sameName(value, "chunked") || line.back() == ' ' || line.back() == '\t';
    }
  }
  if (lengths > 0 && codings > 0) return refuse(400, "both Content-Length and Transfer-Encoding");
  if (unsupported) return refuse(501, "transfer coding not implemented");
  return {};
}

}  // namespace velmora::server
