/*
 * Turns the environment and the command line into a ServerConfig by way of one table. Each row
 * holds a flag, its variable, its help text and a function that checks a value and stores it, so
 * the parser, the flag lookup and the usage text all work from the same list. parseOptions()
 * applies the variables in table order, then the arguments from left to right, so a later value
 * replaces an earlier one, except for proxies, which add up. Last it checks the rule that spans
 * several options. It stops at the first refused value, so the config is complete only when it
 * returns run.
 */
#include "options.h"

#include "storage.h"
#include "trusted_proxies.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::server {
namespace {

// One row of the table. A new setting needs a row here and a field in ServerConfig, but no change
// to the parser or the usage text.
struct Option {
  const char* flag;
  const char* env;
  const char* help;
  // Applies a value; returns false when the value is not acceptable.
  std::function<bool(ServerConfig&, std::string_view)> apply;
  // For a flag that may be given more than once: forgets the values the environment gave, before
  // the first such flag applies its own.
  std::function<void(ServerConfig&)> reset = nullptr;
};

// The whole text must be the number. std::from_chars skips no blanks and takes no plus sign, and
// the end check refuses leftovers, so " 5", "+5" and "12x" all fail. An empty text and a number
// too large for T come back as an error code. For an unsigned T a minus sign is refused too, so
// "-1" is never wrapped into a large number.
template <typename T>
std::optional<T> parseNumber(std::string_view text, T min, T max) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

// Makes the apply function of a numeric row. The caller names T, while Field, a pointer to a
// member of ServerConfig, is deduced. The bounds are inclusive.
template <typename T, typename Field>
std::function<bool(ServerConfig&, std::string_view)> number(Field field, T min, T max) {
  // Captured by copy, because the function lives on in the table after this call has returned.
  return [=](ServerConfig& c, std::string_view v) {
    auto n = parseNumber<T>(v, min, max);
    // A refused number leaves the field as it was.
    if (n) c.*field = *n;
    return n.has_value();
  };
}

// "ADDR:PORT" or "[IPv6]:PORT".
bool parseHostPort(std::string_view value, std::string* host, std::uint16_t* port) {
  // The last colon splits, since an IPv6 address has colons of its own: "[::1]:8080" gives "[::1]"
  // and "8080".
  std::size_t colon = value.rfind(':');
  // Refusing a colon at position 0 turns ":8080" away and also guarantees that name is not empty
  // when front() is called below.
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view name = value.substr(0, colon);
  if (name.front() == '[') {
    // Three characters are the least that leave something between the brackets, so "[]:80" is
    // refused.
    if (name.size() < 3 || name.back() != ']') return false;
    name = name.substr(1, name.size() - 2);
  }
  // The upper bound makes the later cast to 16 bits lossless: 65535 passes and 65536 does not.
  // Host and port are written only after this check, so a refused value changes neither.
  auto number = parseNumber<unsigned>(value.substr(colon + 1), 0, 65535);
  if (!number) return false;
  *host = std::string(name);
  *port = static_cast<std::uint16_t>(*number);
  return true;
}

bool applyListen(ServerConfig& c, std::string_view value) {
  return parseHostPort(value, &c.listenAddress, &c.port);
}

bool applyMetricsListen(ServerConfig& c, std::string_view value) {
  return parseHostPort(value, &c.metricsAddress, &c.metricsPort);
}

// One CIDR block, or (from the environment) several separated by commas or blanks.
bool applyTrustedProxies(ServerConfig& c, std::string_view value) {
  // Stays false for a text of nothing but separators, so such a value is refused instead of
  // passing as an empty list.
  bool any = false;
  while (!value.empty()) {
    std::size_t end = value.find_first_of(", ");
    std::string_view block = value.substr(0, end);
    value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
    if (block.empty()) continue;
    // A temporary that only tests whether the block is accepted; the config keeps the text itself.
    // Blocks ahead of a refused one have been added by then, but parseOptions gives up on the
    // whole config in that case.
    TrustedProxies check;
    if (!check.add(block)) return false;
    c.trustedProxies.emplace_back(block);
    any = true;
  }
  return any;
}

const std::vector<Option>& options() {
  // Built once, at the first call, and const from then on. So the pointers that findFlag hands out
  // stay valid, and one flag always has the same address, which parseOptions relies on to
  // recognise a repeated flag.
  static const std::vector<Option> all = {
      {"--listen", "VELMORA_SERVER_LISTEN",
       "ADDR:PORT to listen on (default 127.0.0.1:8080; port 0 picks one)", applyListen},
      {"--data", "VELMORA_SERVER_DATA",
       "DIR holding the SQLite store and the secret (required unless --store and --secret-file are given)",
       [](ServerConfig& c, std::string_view v) {
         c.dataDir = std::string(v);
         // The empty text has to be refused, because parseOptions reads an empty dataDir as no
         // folder given.
         return !v.empty();
       }},
      {"--store", "VELMORA_SERVER_STORE",
       "postgres://... URL of a PostgreSQL database to keep the members in (default: SQLite in DIR)",
       [](ServerConfig& c, std::string_view v) {
         c.store = std::string(v);
         return isPostgresStore(v);
       }},
      {"--secret-file", "VELMORA_SERVER_SECRET_FILE", "FILE with the signing secret (default DIR/secret)",
       [](ServerConfig& c, std::string_view v) {
         c.secretFile = std::string(v);
         return !v.empty();
       }},
      {"--default-frequency", "VELMORA_SERVER_DEFAULT_FREQUENCY",
       "N, ad setting default_frequency (default 3)",
       number<int>(&ServerConfig::defaultFrequency, 0, std::numeric_limits<int>::max())},
      {"--movie-reward-per", "VELMORA_SERVER_MOVIE_REWARD_PER",
       "N, ad setting movie_reward_per, 0-100 (default 25)",
       number<int>(&ServerConfig::movieRewardPer, 0, 100)},
      {"--max-body", "VELMORA_SERVER_MAX_BODY", "BYTES, largest request body accepted (default 16384)",
       number<std::size_t>(&ServerConfig::maxBodyBytes, 1, std::size_t(64) << 20)},
      {"--threads", "VELMORA_SERVER_THREADS", "N request threads (default: one per hardware thread)",
       number<unsigned>(&ServerConfig::threads, 1, 1024)},
      {"--connection-timeout", "VELMORA_SERVER_CONNECTION_TIMEOUT",
       "SECONDS an idle connection stays open (default 10)",
       number<unsigned>(&ServerConfig::connectionTimeoutSeconds, 1, 3600)},
      {"--request-deadline", "VELMORA_SERVER_REQUEST_DEADLINE",
       "SECONDS a request may take from its first byte to its answer (default 30)",
       number<unsigned>(&ServerConfig::requestDeadlineSeconds, 1, 3600)},
      {"--header-deadline", "VELMORA_SERVER_HEADER_DEADLINE",
       "SECONDS a request's headers may take to arrive (default 10)",
       number<unsigned>(&ServerConfig::headerDeadlineSeconds, 1, 3600)},
      {"--min-body-rate", "VELMORA_SERVER_MIN_BODY_RATE",
       "BYTES per second a request body must arrive at, after a grace of 5 s; 0 for no minimum (default 512)",
       number<unsigned>(&ServerConfig::minBodyBytesPerSecond, 0, 1u << 30)},
      {"--unsent-cap", "VELMORA_SERVER_UNSENT_CAP",
       "BYTES of answers a connection may leave unread before it is not read further; 0 for no cap (default 262144)",
       number<std::size_t>(&ServerConfig::unsentAnswerCap, 0, std::size_t(1) << 30)},
      {"--drain-deadline", "VELMORA_SERVER_DRAIN_DEADLINE",
       "SECONDS unread answers may wait for the peer before the connection is reset; 0 for none (default 5)",
       number<unsigned>(&ServerConfig::drainDeadlineSeconds, 0, 3600)},
      {"--send-buffer", "VELMORA_SERVER_SEND_BUFFER",
       "BYTES of kernel send buffer per connection; 0 for the system's (default 262144)",
       number<std::size_t>(&ServerConfig::sendBufferBytes, 0, std::size_t(1) << 30)},
      {"--max-connections", "VELMORA_SERVER_MAX_CONNECTIONS",
       "N open connections of the whole server (default 4096)",
       number<unsigned>(&ServerConfig::maxConnections, 1, 65536)},
      {"--connections-per-address", "VELMORA_SERVER_CONNECTIONS_PER_ADDRESS",
       "N open connections one client address may hold (default 256)",
       number<unsigned>(&ServerConfig::connectionsPerAddress, 1, 65536)},
      {"--connections-per-prefix", "VELMORA_SERVER_CONNECTIONS_PER_PREFIX",
       "N open connections the addresses of one /24 (IPv6: /64) may hold together (default 1024)",
       number<unsigned>(&ServerConfig::connectionsPerPrefix, 1, 65536)},
      {"--reserved-connections", "VELMORA_SERVER_RESERVED_CONNECTIONS",
       "N last slots given only to a /24 (IPv6: /64) holding fewer than 8 connections (default 512)",
       number<unsigned>(&ServerConfig::reservedConnections, 0, 65536)},
      {"--trusted-proxy", "VELMORA_SERVER_TRUSTED_PROXY",
       "CIDR of a load balancer whose X-Forwarded-For names the client; repeatable (the variable takes a "
       "comma-separated list)",
       applyTrustedProxies, [](ServerConfig& c) { c.trustedProxies.clear(); }},
      {"--metrics-listen", "VELMORA_SERVER_METRICS_LISTEN",
       "ADDR:PORT to serve GET /metrics on instead of the game's address", applyMetricsListen},
      {"--signup-limit", "VELMORA_SERVER_SIGNUP_LIMIT",
       "N sign-ups per minute one client address may make after a burst of 10; 0 for no limit (default 30)",
       number<unsigned>(&ServerConfig::signupsPerMinute, 0, 1000000)},
      {"--signup-queue", "VELMORA_SERVER_SIGNUP_QUEUE",
       "N sign-ups that may wait for the store's next commit (SQLite); more are refused at once (default "
       "1024)",
       number<std::size_t>(&ServerConfig::signupQueue, 1, 1000000)},
      {"--transfer-issue-limit", "VELMORA_SERVER_TRANSFER_ISSUE_LIMIT",
       "N transfer codes per minute one client address may ask for after a burst of 5; 0 for no limit "
       "(default 10)",
       number<unsigned>(&ServerConfig::transferIssuesPerMinute, 0, 1000000)},
      {"--hash-threads", "VELMORA_SERVER_HASH_THREADS",
       "N threads that hash transfer passwords, apart from the request threads (default 2)",
       number<unsigned>(&ServerConfig::hashThreads, 1, 256)},
      {"--hash-queue", "VELMORA_SERVER_HASH_QUEUE",
       "N transfer requests that may wait for a hash thread; more are refused at once (default 32)",
       number<std::size_t>(&ServerConfig::hashQueue, 1, 100000)},
      {"--hash-rate", "VELMORA_SERVER_HASH_RATE",
       "N password hashes this instance starts per second at most; 0 for no budget (default 10)",
       number<unsigned>(&ServerConfig::hashesPerSecond, 0, 100000)},
      {"--store-connections", "VELMORA_SERVER_STORE_CONNECTIONS",
       "N PostgreSQL connections for sign-ups, version checks and registrations (default: one per request "
       "thread)",
       number<unsigned>(&ServerConfig::storeConnections, 1, 1024)},
      {"--store-connect-timeout", "VELMORA_SERVER_STORE_CONNECT_TIMEOUT",
       "SECONDS to open a PostgreSQL connection, at least 2 (default 2)",
       number<unsigned>(&ServerConfig::storeConnectTimeoutSeconds, 2, 3600)},
      {"--store-keepalive", "VELMORA_SERVER_STORE_KEEPALIVE",
       "SECONDS a PostgreSQL connection may be idle before TCP keepalive probes (default 5)",
       number<unsigned>(&ServerConfig::storeKeepaliveSeconds, 1, 3600)},
      {"--store-tcp-user-timeout", "VELMORA_SERVER_STORE_TCP_USER_TIMEOUT",
       "MILLISECONDS data sent to PostgreSQL may stay unacknowledged before the connection ends (default "
       "5000)",
       number<unsigned>(&ServerConfig::storeTcpUserTimeoutMs, 100, 3'600'000)},
      {"--store-statement-timeout", "VELMORA_SERVER_STORE_STATEMENT_TIMEOUT",
       "MILLISECONDS a PostgreSQL statement may take before it is given up (default 2000)",
       number<unsigned>(&ServerConfig::storeStatementTimeoutMs, 10, 3'600'000)},
      {"--store-pool-wait", "VELMORA_SERVER_STORE_POOL_WAIT",
       "MILLISECONDS a request may wait for a free PostgreSQL connection (default 1000)",
       number<unsigned>(&ServerConfig::storePoolWaitMs, 1, 3'600'000)},
      {"--store-lookup-budget", "VELMORA_SERVER_STORE_LOOKUP_BUDGET",
       "MILLISECONDS after which a member lookup runs again on another PostgreSQL connection (default 250)",
       number<unsigned>(&ServerConfig::storeLookupBudgetMs, 1, 3'600'000)},
      {"--unregistered-keep-days", "VELMORA_SERVER_UNREGISTERED_KEEP_DAYS",
       "DAYS a member that signed up and never registered is kept; 0 keeps them all (default 30)",
       number<unsigned>(&ServerConfig::unregisteredKeepDays, 0, 100000)},
      {"--transfer-connections", "VELMORA_SERVER_TRANSFER_CONNECTIONS",
       "N PostgreSQL connections for the transfer exchanges and the sweeper, apart from the request "
       "threads', and as many threads for the address budgets' statements (default 2)",
       number<unsigned>(&ServerConfig::transferConnections, 1, 1024)},
      {"--transfer-budget-callers", "VELMORA_SERVER_TRANSFER_BUDGET_CALLERS",
       "N transfer address budget statements that may wait for the budget threads or run at once on "
       "PostgreSQL, their requests' connections suspended; more are refused at once (default 1024)",
       number<unsigned>(&ServerConfig::transferBudgetCallers, 0, 65536)},
      {"--unknown-code-rate", "VELMORA_SERVER_UNKNOWN_CODE_RATE",
       "N redeems of unknown transfer codes per second this instance answers, every address together (a "
       "burst of ten times as many); more redeems are refused (200607); 0 for no budget (default 20)",
       number<unsigned>(&ServerConfig::unknownCodesPerSecond, 0, 100000)},
      {"--budget-entries", "VELMORA_SERVER_BUDGET_ENTRIES",
       "N per-address budgets of each kind kept in memory (SQLite) before new addresses share their "
       "network's (IPv6 /48, IPv4 /16) (default 100000)",
       number<std::size_t>(&ServerConfig::budgetEntries, 1, 100'000'000)},
      {"--access-log", "VELMORA_SERVER_ACCESS_LOG",
       "FILE to append the access log to; - for stderr (default), "
       "none to turn it off",
       [](ServerConfig& c, std::string_view v) {
         // "none" is kept as an empty string and "-" as it stands. That is why the next line tests
         // v and not the field, which is rightly empty after "none".
         c.accessLog = v == "none" ? std::string() : std::string(v);
         return !v.empty();
       }},
  };
  return all;
}

// Matches whole names only, so "--thread" is not taken for "--threads". Returns null for an
// unknown flag.
const Option* findFlag(std::string_view flag) {
  for (const Option& o : options()) {
    if (flag == o.flag) return &o;
  }
  return nullptr;
}

}  // namespace

std::string usageText() {
  std::string text = "usage: velmora-server --data DIR [options]\n       velmora-server --store postgres://... --secret-file FILE [options]\n\n";
  for (const Option& o : options()) {
    text += "  " + std::string(o.flag) + " (" + o.env + ")\n      " + o.help + "\n";
  }
  // Added by hand because --help has no row in the table: it takes no value, and parseOptions
  // handles it itself.
  text += "  --help\n      this text\n";
  return text;
}

// Fills *error only when it returns error. Options that are given nowhere keep the values that
// *config came with.
OptionsResult parseOptions(int argc, const char* const* argv, const EnvLookup& env, ServerConfig* config,
                           std::string* error) {
  // An empty env function skips the environment. A variable that is set but empty is not ignored:
  // it reaches apply, and every row refuses an empty text. Each variable is checked before any
  // argument is read, so a bad one ends the run even when a flag would have replaced it.
  for (const Option& o : options()) {
    const char* value = env ? env(o.env) : nullptr;
    if (value && !o.apply(*config, value)) {
      *error = std::string("invalid value in ") + o.env;
      return OptionsResult::error;
    }
  }
  // The flags met so far, needed to tell the first use of a repeatable flag from later ones.
  std::vector<const Option*> given;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Answers at once, so arguments after it are not checked, while a bad one before it has
    // already been reported as an error.
    if (arg == "--help" || arg == "-h") return OptionsResult::help;
    std::string_view name = arg.substr(0, arg.find('='));
    const Option* o = findFlag(name);
    if (!o) {
      *error = "unknown option " + std::string(name);
      return OptionsResult::error;
    }
    std::string_view value;
    // A shorter name means there was a '='. "--data=" therefore gives an empty value, which apply
    // refuses, and does not reach for the next argument.
    if (name.size() < arg.size()) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < argc) {
      // Takes the next argument whatever it looks like, and the increment keeps the loop from
      // reading it as a flag: in "--data --help" the folder is named "--help".
      value = argv[++i];
    } else {
      *error = "missing value for " + std::string(name);
      return OptionsResult::error;
    }
    if (o->reset && std::find(given.begin(), given.end(), o) == given.end()) o->reset(*config);
    given.push_back(o);
    if (!o->apply(*config, value)) {
      *error = "invalid value for " + std::string(name);
      return OptionsResult::error;
    }
  }
  // A data folder is enough by itself, as it can hold both the members and the secret. Without
  // one, both --store and --secret-file are needed: a store alone ends in the "no secret" message,
  // a secret file alone in the "no data folder" one.
  if (config->dataDir.empty() && (config->store.empty() || config->secretFile.empty())) {
    *error = config->store.empty() ? "no data folder: give --data DIR or VELMORA_SERVER_DATA"
                                   : "no secret: give --secret-file FILE (shared by every instance) or --data DIR";
    return OptionsResult::error;
  }
  return OptionsResult::run;
}

}  // namespace velmora::server
