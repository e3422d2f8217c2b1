// Checks of a request's framing made before its body is read: requests that two parsers could
// read differently (a proxy in front and this server) are refused, so that no body can be taken
// for a second request and no path can mean two things.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Longer request methods are refused: every method the server knows is a few letters.
inline constexpr std::size_t kMaxMethodLength = 16;

// The reason to refuse the request with 400, or an empty string when it is well framed.
// `version` is the request line's protocol ("HTTP/1.1"), `rawTarget` the request target as sent
// (before any unescaping), `headers` every header in arrival order, `method` the request's.
std::string framingFault(std::string_view version, std::string_view rawTarget, const HeaderList& headers,
                         std::string_view method = "GET");

// True when the request names a transfer coding other than plain "chunked", blanks after it
// included (answered 501).
bool hasUnsupportedCoding(const HeaderList& headers);

// The verdict on a request's header block exactly as it arrived, from the request line through
// the empty line that ends it: 0 when it may be parsed, else the status to answer (400, or 501
// for a transfer coding the server does not implement) with the reason.
struct BlockVerdict {
  int status = 0;
  std::string reason;
};
BlockVerdict screenHeaderBlock(std::string_view block);

}  // namespace velmora::server
