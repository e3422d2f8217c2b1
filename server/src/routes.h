// Every path the server answers, in one table that each part reads: the protocol dispatches on
// `endpoint`, the HTTP layer answers the operator endpoints itself and checks methods, the
// per-address limits take their limit from `limit`, the metrics name requests by `name`, and the
// request fuzz target walks the protocol's rows. docs/server.md ("Adding a server exchange") says
// what a new row needs.
#pragma once

#include <span>
#include <string_view>

namespace velmora::server {

enum class Endpoint {
  // The game's exchanges (form body in, compressed JSON out), answered by Protocol.
  signup,
  versionCheck,
  adSettings,
  registration,
  transferIssue,
  transferRedeem,
  // Operator endpoints (plain text or JSON, never the game's compressed payload), answered by
  // the HTTP layer.
  health,
  readiness,
  metrics,
};

// The per-address limit a request to the route is counted against before its body is read.
enum class AddressLimit {
  none,
  signups,           // every request takes a token
  transferIssues,    // every request takes a token (each hashes a password)
  transferFailures,  // only failed redeems take one; an address with none left is refused
};

struct Route {
  std::string_view path;
  std::string_view method;  // a GET route answers HEAD too
  Endpoint endpoint;
  std::string_view name;  // the endpoint's name in metrics and logs
  AddressLimit limit;
  bool forOperators;  // answered in plain text or JSON by the HTTP layer
};

std::span<const Route> routes();
// The route for `path`, or nullptr.
const Route* findRoute(std::string_view path);
// Whether `method` may be used on `route` (HEAD wherever GET may).
bool allowsMethod(const Route& route, std::string_view method);
// The value of an Allow header for the route ("GET, HEAD", "POST").
std::string_view allowHeader(const Route& route);

}  // namespace velmora::server
