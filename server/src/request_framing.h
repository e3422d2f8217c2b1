// Checks of a request's framing made before its body is read: requests that two parsers could
// read differently (a proxy in front and this server) are refused, so that no body can be taken
// for a second request and no path can mean two things.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The reason to refuse the request with 400, or an empty string when it is well framed.
// `version` is the request line's protocol ("HTTP/1.1"), `rawTarget` the request target as sent
// (before any unescaping), `headers` every header in arrival order.
std::string framingFault(std::string_view version, std::string_view rawTarget, const HeaderList& headers);

}  // namespace velmora::server
