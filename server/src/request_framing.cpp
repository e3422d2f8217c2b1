/*
 * Counts headers by name, ignoring case, scans the raw target, and returns the first fault found
 * as text.
 */
#include "request_framing.h"

#include <strings.h>

namespace velmora::server {
namespace {

bool sameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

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

}  // namespace

std::string framingFault(std::string_view version, std::string_view rawTarget, const HeaderList& headers) {
  std::size_t lengths = countOf(headers, "Content-Length");
  // Refused even when both values are equal, since the values are never compared.
  if (lengths > 1) return "more than one Content-Length";
  if (lengths == 1 && countOf(headers, "Transfer-Encoding") > 0) return "both Content-Length and Transfer-Encoding";
  // Only HTTP/1.1 is held to this; an HTTP/1.0 request may leave Host out.
  if (version == "HTTP/1.1" && countOf(headers, "Host") != 1) return "HTTP/1.1 request without exactly one Host";
  if (hasEscapedSlash(rawTarget)) return "escaped slash in the path";
  return {};
}

}  // namespace velmora::server
