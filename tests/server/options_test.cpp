/*
 * Checks how command-line flags and environment variables become a ServerConfig. Each case passes
 * its arguments to run(), which puts a program name in front, lets parseOptions look up variables
 * in a map, and hands back the result, the configuration and the error text together. The cases
 * then compare values given, defaults, which source wins, and what is refused. The process's real
 * environment is not handed to the parser, so the cases do not depend on the shell they run in.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using velmora::server::OptionsResult;
using velmora::server::parseOptions;
using velmora::server::ServerConfig;

// After a refusal the cases read only result and error; config is looked at when the options were
// accepted.
struct Parsed {
  OptionsResult result;
  ServerConfig config;
  std::string error;
};

// The parser gets pointers into args and env, both held by value here, so they stay valid for the
// whole call. With no arguments it still sees the program name, an argc of 1.
Parsed run(std::vector<const char*> args, std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), "velmora-server");
  Parsed p{OptionsResult::error, {}, {}};
  p.result = parseOptions(int(args.size()), args.data(),
                          [&](const char* name) -> const char* {
                            // A variable that is not in the map gives null, as getenv does, which
                            // keeps "not set" apart from "set to nothing".
                            auto it = env.find(name);
                            return it == env.end() ? nullptr : it->second.c_str();
                          },
                          &p.config, &p.error);
  return p;
}

// Both spellings are used, "--data d" and "--secret-file=s". Values such as 40 for the movie
// reward (default 25) and 2 for the issue limit (default 10) differ from the defaults, so a flag
// that was ignored would show.
TEST(ServerOptions, FlagsSetEveryField) {
  Parsed p = run({"--listen",
                  "127.0.0.1:0",
                  "--data",
                  "d",
                  "--secret-file=s",
                  "--default-frequency",
                  "9",
                  "--movie-reward-per",
                  "40",
                  "--max-body",
                  "100",
                  "--threads",
                  "3",
                  "--connection-timeout",
                  "4",
                  "--access-log",
                  "none",
                  "--transfer-issue-limit",
                  "2",
                  "--hash-threads",
                  "5",
                  "--hash-queue",
                  "7",
                  "--hash-rate",
                  "0",
                  "--store-connections",
                  "6",
                  "--store-connect-timeout",
                  "3",
                  "--store-keepalive",
                  "7",
                  "--store-tcp-user-timeout",
                  "1500",
                  "--store-statement-timeout",
                  "800",
                  "--store-pool-wait",
                  "90",
                  "--store-lookup-budget",
                  "40"});
  ASSERT_EQ(p.result, OptionsResult::run) << p.error;
  EXPECT_EQ(p.config.storeConnections, 6u);
  EXPECT_EQ(p.config.storeConnectTimeoutSeconds, 3u);
  EXPECT_EQ(p.config.storeKeepaliveSeconds, 7u);
  EXPECT_EQ(p.config.storeTcpUserTimeoutMs, 1500u);
  EXPECT_EQ(p.config.storeStatementTimeoutMs, 800u);
  EXPECT_EQ(p.config.storePoolWaitMs, 90u);
  EXPECT_EQ(p.config.storeLookupBudgetMs, 40u);
  // One --listen value fills two fields, split at the colon before the port. Port 0 is a valid
  // choice.
  EXPECT_EQ(p.config.listenAddress, "127.0.0.1");
  EXPECT_EQ(p.config.port, 0);
  EXPECT_EQ(p.config.dataDir, "d");
  EXPECT_EQ(p.config.secretFile, "s");
  EXPECT_EQ(p.config.defaultFrequency, 9);
  EXPECT_EQ(p.config.movieRewardPer, 40);
  EXPECT_EQ(p.config.maxBodyBytes, 100u);
  EXPECT_EQ(p.config.threads, 3u);
  EXPECT_EQ(p.config.connectionTimeoutSeconds, 4u);
  // The word "none" turns into the empty string, which stands for no log in the configuration. The
  // default "-" and a file name are kept as given.
  EXPECT_EQ(p.config.accessLog, "");
  EXPECT_EQ(p.config.transferIssuesPerMinute, 2u);
  EXPECT_EQ(p.config.hashThreads, 5u);
  EXPECT_EQ(p.config.hashQueue, 7u);
  EXPECT_EQ(p.config.hashesPerSecond, 0.0);
}

// The movie reward is set in both places, 10 by flag and 70 by variable, and ends as 10. The other
// fields have no flag here and take the variable's value.
TEST(ServerOptions, EnvironmentFillsInAndFlagsWin) {
  Parsed p = run({"--movie-reward-per", "10"}, {{"VELMORA_SERVER_DATA", "/srv/d"},
                                                {"VELMORA_SERVER_MOVIE_REWARD_PER", "70"},
                                                {"VELMORA_SERVER_LISTEN", "[::1]:9000"},
                                                {"VELMORA_SERVER_ACCESS_LOG", "access.log"}});
  ASSERT_EQ(p.result, OptionsResult::run) << p.error;
  EXPECT_EQ(p.config.dataDir, "/srv/d");
  EXPECT_EQ(p.config.movieRewardPer, 10);
  // The brackets only mark where an IPv6 address ends and its port begins; the stored address is
  // without them.
  EXPECT_EQ(p.config.listenAddress, "::1");
  EXPECT_EQ(p.config.port, 9000);
  EXPECT_EQ(p.config.accessLog, "access.log");
}

TEST(ServerOptions, DefaultsListenOnLoopback) {
  Parsed p = run({"--data", "d"});
  ASSERT_EQ(p.result, OptionsResult::run);
  EXPECT_EQ(p.config.listenAddress, "127.0.0.1");
  EXPECT_EQ(p.config.port, 8080);
  EXPECT_EQ(p.config.movieRewardPer, 25);
  EXPECT_EQ(p.config.accessLog, "-");
  EXPECT_EQ(p.config.transferIssuesPerMinute, 10u);
  // Zero is a legal value for this limit, unlike for --store-connections or --store-pool-wait,
  // where it is refused below.
  EXPECT_EQ(run({"--data", "d"}, {{"VELMORA_SERVER_TRANSFER_ISSUE_LIMIT", "0"}}).config.transferIssuesPerMinute, 0u);
}

TEST(ServerOptions, APostgresStoreNeedsASecretFileInsteadOfADataFolder) {
  Parsed p = run({"--store", "postgres://db.internal/velmora", "--secret-file", "s"});
  ASSERT_EQ(p.result, OptionsResult::run) << p.error;
  EXPECT_EQ(p.config.store, "postgres://db.internal/velmora");
  EXPECT_TRUE(p.config.dataDir.empty());
  EXPECT_EQ(run({"--secret-file", "s"}, {{"VELMORA_SERVER_STORE", "postgresql:///velmora"}}).config.store,
            "postgresql:///velmora");

  Parsed noSecret = run({"--store", "postgres://db.internal/velmora"});
  EXPECT_EQ(noSecret.result, OptionsResult::error);
  // The message has to name the flag that is lacking.
  EXPECT_NE(noSecret.error.find("--secret-file"), std::string::npos);
  // A valid --data is given, so the store's value is the only thing left to refuse: another
  // database's scheme, then a plain file name.
  EXPECT_EQ(run({"--data", "d", "--store", "mysql://db/velmora"}).result, OptionsResult::error);
  EXPECT_EQ(run({"--data", "d", "--store", "members.db"}).result, OptionsResult::error);
}

TEST(ServerOptions, RefusesBadInput) {
  // From the third row on, --data is valid, so the value under test is the one reason to refuse.
  // The numbers sit at the edges: 101 and -1 are just outside 0 to 100, and 70000 is above the
  // highest port, 65535. "12k" shows that the whole text must be a number, not just its start.
  const std::vector<std::vector<const char*>> bad = {
      {},
      {"--data"},
      {"--data", "d", "--bogus", "1"},
      {"--data", "d", "--listen", "127.0.0.1"},
      {"--data", "d", "--listen", "127.0.0.1:70000"},
      {"--data", "d", "--listen", ":80"},
      {"--data", "d", "--movie-reward-per", "101"},
      {"--data", "d", "--movie-reward-per", "-1"},
      {"--data", "d", "--max-body", "0"},
      {"--data", "d", "--max-body", "12k"},
      {"--data", "d", "--threads", ""},
      {"--data", "d", "--transfer-issue-limit", "-1"},
      {"--data", "d", "--store-connect-timeout", "1"},  // libpq's least is 2
      {"--data", "d", "--store-statement-timeout", "0"},
      {"--data", "d", "--store-pool-wait", "0"},
      {"--data", "d", "--store-connections", "0"},
  };
  for (const auto& args : bad) {
    Parsed p = run(args);
    // back() on an empty vector is undefined, hence the stand-alone label for the row without
    // arguments.
    EXPECT_EQ(p.result, OptionsResult::error) << (args.empty() ? "(none)" : args.back());
    EXPECT_FALSE(p.error.empty());
  }
  // A variable's value is checked like a flag's.
  EXPECT_EQ(run({"--data", "d"}, {{"VELMORA_SERVER_MAX_BODY", "huge"}}).result, OptionsResult::error);
  // Help is given without --data, although a run without it is an error.
  EXPECT_EQ(run({"--help"}).result, OptionsResult::help);
}

TEST(ServerOptions, CrowdDefencesAndOperatorFlags) {
  Parsed p =
      run({"--data", "d", "--header-deadline", "4", "--min-body-rate", "0", "--max-connections", "100",
           "--connections-per-prefix", "50", "--reserved-connections", "10", "--metrics-listen", "[::1]:0"});
  ASSERT_EQ(p.result, OptionsResult::run) << p.error;
  EXPECT_EQ(p.config.headerDeadlineSeconds, 4u);
  // Zero is accepted here and replaces the default of 512, so it is not taken for "not given".
  EXPECT_EQ(p.config.minBodyBytesPerSecond, 0u);
  EXPECT_EQ(p.config.maxConnections, 100u);
  EXPECT_EQ(p.config.connectionsPerPrefix, 50u);
  EXPECT_EQ(p.config.reservedConnections, 10u);
  EXPECT_EQ(p.config.metricsAddress, "::1");
  EXPECT_EQ(p.config.metricsPort, 0);
  Parsed defaults = run({"--data", "d"});
  EXPECT_EQ(defaults.config.headerDeadlineSeconds, 10u);
  EXPECT_EQ(defaults.config.minBodyBytesPerSecond, 512u);
  EXPECT_TRUE(defaults.config.metricsAddress.empty());
  EXPECT_TRUE(defaults.config.trustedProxies.empty());
}

// The default cap and send buffer are both 262144 bytes (256 times 1024). The cap given here,
// 65536, is a quarter of that, and a send buffer of 0 is kept as 0.
TEST(ServerOptions, SlowReaderBounds) {
  Parsed p = run({"--data", "d", "--unsent-cap", "65536", "--drain-deadline", "3", "--send-buffer=0"});
  ASSERT_EQ(p.result, OptionsResult::run) << p.error;
  EXPECT_EQ(p.config.unsentAnswerCap, 65536u);
  EXPECT_EQ(p.config.drainDeadlineSeconds, 3u);
  EXPECT_EQ(p.config.sendBufferBytes, 0u);
  Parsed defaults = run({"--data", "d"});
  EXPECT_EQ(defaults.config.unsentAnswerCap, 256u * 1024);
  EXPECT_EQ(defaults.config.drainDeadlineSeconds, 5u);
  EXPECT_EQ(defaults.config.sendBufferBytes, 256u * 1024);
  EXPECT_EQ(run({"--data", "d", "--drain-deadline", "-1"}).result, OptionsResult::error);
}

TEST(ServerOptions, TrustedProxiesRepeatAndFlagsReplaceTheEnvironmentsList) {
  using List = std::vector<std::string>;
  EXPECT_EQ(run({"--data", "d", "--trusted-proxy", "10.0.0.0/8", "--trusted-proxy=2001:db8::/32"})
                .config.trustedProxies,
            (List{"10.0.0.0/8", "2001:db8::/32"}));
  std::map<std::string, std::string> env = {{"VELMORA_SERVER_TRUSTED_PROXY", "10.0.0.1, 10.0.0.2/31"}};
  EXPECT_EQ(run({"--data", "d"}, env).config.trustedProxies, (List{"10.0.0.1", "10.0.0.2/31"}));
  EXPECT_EQ(run({"--data", "d", "--trusted-proxy", "192.0.2.0/24"}, env).config.trustedProxies,
            (List{"192.0.2.0/24"}));
  // Refused in turn: more than 32 bits for IPv4, a host name, a slash with no length, more than
  // 128 bits for IPv6, and an empty value.
  for (const char* bad : {"10.0.0.0/33", "example.org", "10.0.0.0/", "::1/129", ""}) {
    EXPECT_EQ(run({"--data", "d", "--trusted-proxy", bad}).result, OptionsResult::error) << bad;
  }
}

}  // namespace
