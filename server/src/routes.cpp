/*
 * Holds the served paths in one constant table and answers from it which row a path belongs to,
 * which methods that row takes and what to list as allowed.
 */
#include "routes.h"

namespace velmora::server {
namespace {

constexpr Route kRoutes[] = {
    {"/entry/pre_entry", "POST", Endpoint::signup, "signup", AddressLimit::signups, false},
    {"/ver/cf", "POST", Endpoint::versionCheck, "version_check", AddressLimit::none, false},
    {"/ddd/aaa", "GET", Endpoint::adSettings, "ad_settings", AddressLimit::none, false},
    {"/entry/regist", "POST", Endpoint::registration, "registration", AddressLimit::none, false},
    {"/transfer/issue", "POST", Endpoint::transferIssue, "transfer_issue", AddressLimit::transferIssues,
     false},
    {"/transfer/redeem", "POST", Endpoint::transferRedeem, "transfer_redeem", AddressLimit::transferFailures,
     false},
    {"/health", "GET", Endpoint::health, "health", AddressLimit::none, true},
    {"/ready", "GET", Endpoint::readiness, "ready", AddressLimit::none, true},
    {"/metrics", "GET", Endpoint::metrics, "metrics", AddressLimit::none, true},
};

}  // namespace

std::span<const Route> routes() { return kRoutes; }

// The match is exact and case-sensitive, so "/health/" or a path with its query still attached
// gives nullptr; a found row is static and stays valid.
const Route* findRoute(std::string_view path) {
  for (const Route& route : kRoutes) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

// A GET row also takes HEAD, so HEAD passes for "/health" but not for "/ver/cf"; keep
// allowHeader() in step.
bool allowsMethod(const Route& route, std::string_view method) {
  return route.method == method || (route.method == "GET" && method == "HEAD");
}

std::string_view allowHeader(const Route& route) {
  return route.method == "GET" ? "GET, HEAD" : route.method;
}

}  // namespace velmora::server
