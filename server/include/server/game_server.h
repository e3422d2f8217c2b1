// The game server: the exchanges of the game's client protocol (sign-up, version check, ad
// settings, registration) and the transfer code (issue, redeem) over HTTP, plus GET /health and
// GET /metrics for operators.
//
// GameServer runs in-process (the desktop host starts one on 127.0.0.1 with a free port) or inside
// the velmora-server program. Requests are served by a pool of threads; start() and stop() are
// called from one controlling thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::server {

struct ServerConfig {
  std::string listenAddress = "127.0.0.1";
  std::uint16_t port = 8080;             // 0 picks a free port; port() tells which
  std::filesystem::path dataDir;         // holds the SQLite store (and the secret when secretFile is empty)
  std::string store;                     // empty: SQLite in dataDir; "postgres://…": that database
  std::filesystem::path secretFile;      // empty: <dataDir>/secret
  int defaultFrequency = 3;              // "default_frequency" of the ad settings
  int movieRewardPer = 25;               // "movie_reward_per" of the ad settings, percent
  std::size_t maxBodyBytes = 16 * 1024;  // larger request bodies are refused
  unsigned threads = 0;                  // 0: one per hardware thread
  unsigned connectionTimeoutSeconds = 10;  // an idle connection is closed after this
  unsigned requestDeadlineSeconds = 30;   // a request not answered this long after it began ends
  unsigned headerDeadlineSeconds = 10;    // a request whose headers are not in this long after it began ends
  unsigned minBodyBytesPerSecond = 512;   // a slower body ends (after a grace of 5 s); 0: no minimum
  // Bytes of answers a connection may have waiting in the kernel before its next request waits
  // (the connection not read further) until they have drained to half; 0: no cap.
  std::size_t unsentAnswerCap = 256 * 1024;
  // Seconds a held connection, or an answer the socket does not take, may wait for the peer to
  // read; then the connection is reset. 0: no deadline (and no cap).
  unsigned drainDeadlineSeconds = 5;
  // The kernel send buffer (SO_SNDBUF) of each connection; 0: the system's, which it grows.
  std::size_t sendBufferBytes = 256 * 1024;
  unsigned maxConnections = 4096;         // open connections of the whole server
  unsigned connectionsPerAddress = 256;   // open connections one client address may hold
  unsigned connectionsPerPrefix = 1024;   // open connections one /24 (IPv6: /64) may hold
  unsigned reservedConnections = 512;     // the last slots, only for prefixes holding fewer than 8
  unsigned signupsPerMinute = 30;         // sign-ups one client address may make (0: no limit) ...
  unsigned signupBurst = 10;              // ... after a first burst of this many
  // SQLite: sign-ups waiting for the writer's next commit; more are refused at once (503).
  std::size_t signupQueue = 1024;
  // Runs on the sign-up writer before each commit; empty: nothing. Tests hold sign-ups here.
  std::function<void()> beforeSignupCommit;
  unsigned transferFailureBurst = 10;     // wrong transfer codes or passwords one address may send ...
  unsigned transferFailuresPerMinute = 1;  // ... and then this many more per minute (0: no limit)
  unsigned transferIssuesPerMinute = 10;  // transfer codes one address may ask for (0: no limit) ...
  unsigned transferIssueBurst = 5;        // ... after a first burst of this many
  unsigned transferKdfIterations = 600'000;  // PBKDF2 rounds for a new transfer code's password
  unsigned hashThreads = 2;     // threads that hash transfer passwords, apart from the request threads
  std::size_t hashQueue = 32;   // transfer exchanges that may wait for a hash thread; more are refused
  double hashesPerSecond = 10;  // password hashes this instance starts a second at most (0: no budget)
  // Redeems of unknown codes a second this instance answers at most, every address together
  // (burst: ten times as many); then redeems are refused (200607) until it refills. 0: no budget.
  double unknownCodesPerSecond = 20;
  // SQLite: per-address budget buckets of each kind held in memory before new addresses share
  // their network's (IPv6 /48, IPv4 /16).
  std::size_t budgetEntries = 100'000;
  // PostgreSQL: connections for the transfer exchanges and the sweeper, apart from the members'
  // ones (storeConnections), each with a thread of its own for the address budgets' statements;
  // and how many transfer requests may wait for those threads at once, their connections
  // suspended (0: 1024); more are refused at once (503).
  unsigned transferConnections = 2;
  unsigned transferBudgetCallers = 0;
  // Runs on a hash thread before each password hash; empty: nothing. Tests hold the hashes here to
  // see what the other exchanges do meanwhile, whatever the machine's speed.
  std::function<void()> beforeHash;
  // Runs after a redeem is committed and before it is answered (tests end the server there).
  std::function<void()> afterRedeemCommit;
  // Peers (CIDR blocks) whose X-Forwarded-For names the client; from anyone else it is ignored.
  std::vector<std::string> trustedProxies;
  // Where GET /metrics is served: with an empty address on the game's own listener, else on a
  // listener of its own at this numeric address and port (0 picks a free one).
  std::string metricsAddress;
  std::uint16_t metricsPort = 0;
  // Bounds on every wait for the PostgreSQL store (unused on SQLite); past one the request gets
  // the store-error answer at once.
  unsigned storeConnections = 0;            // members' connections; 0: one per request thread
  unsigned storeConnectTimeoutSeconds = 2;  // to open a connection (libpq's least is 2)
  unsigned storeKeepaliveSeconds = 5;       // idle time before TCP keepalive probes (then 3 probes 1 s apart)
  unsigned storeTcpUserTimeoutMs = 5000;    // unacknowledged data this long ends the connection
  unsigned storeStatementTimeoutMs = 2000;  // a statement longer than this is cancelled
  unsigned storePoolWaitMs = 1000;          // the longest wait for a free pooled connection
  unsigned storeLookupBudgetMs = 250;    // a member lookup slower than this runs again on another connection
  std::string accessLog = "-";           // "-": stderr, "": no access log, else a file to append to
  // The store's sweeper (one thread): every sweepIntervalMs it deletes the budgets that are full
  // again, the codes kept past their time and the members unregistered for this many days (0
  // keeps them), in bounded batches.
  unsigned sweepIntervalMs = 1000;
  unsigned unregisteredKeepDays = 30;
  // The clock the per-address limits refill on; empty: std::chrono::steady_clock::now. Tests put a
  // virtual one here. Called from the request threads.
  std::function<std::chrono::steady_clock::time_point()> limitClock;
};

class GameServer {
 public:
  explicit GameServer(ServerConfig config);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Opens the store, loads or creates the secret and starts listening. On failure returns false
  // and sets *error to a message without secrets.
  bool start(std::string* error);
  // Stops accepting, finishes the requests being served and closes the store. Idempotent.
  void stop();
  // Opens the access log file again (after it was rotated); false with *error when it cannot be.
  bool reopenAccessLog(std::string* error);

  bool isRunning() const;
  std::uint16_t port() const;
  // The port of the metrics listener (0 when metrics share the game's address).
  std::uint16_t metricsPort() const;
  // "http://<address>:<port>/": the client's base URL for this server.
  std::string baseUrl() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::server
