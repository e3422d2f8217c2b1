// The server's store of members and transfer codes behind a small interface: SQLite in a folder
// (the default) or PostgreSQL shared by several server processes, without touching the protocol. Every operation is one transaction and may be called from
// any request thread at the same time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "token_buckets.h"

namespace velmora::server {

struct NewMember {
  std::string keyDigest;   // SHA-256 of the member's keys; the keys themselves are not kept
  std::string appVersion;  // "ver_app" of the sign-up
  std::int64_t createdAt = 0;
  // 0: not registered yet. A member made by a redeem carries a game that was played, so it counts
  // as registered from its creation and is never purged as a sign-up that went nowhere.
  std::int64_t registeredAt = 0;
};

struct MemberRecord {
  std::int64_t id = 0;
  std::string keyDigest;
  bool registered = false;
  bool retired = false;  // its game moved to another device with a transfer code
};

// A transfer code as issued: only digests of the code and of the password are kept.
struct NewTransfer {
  std::string codeDigest;      // keyed digest of the code, the key to find it by
  std::int64_t memberId = 0;   // the member whose game it carries
  std::string passwordDigest;  // slow salted digest of the password (see transfer_secret.h)
  std::string state;           // the game state as the client sent it
  std::int64_t createdAt = 0;
  std::int64_t expiresAt = 0;
};

struct TransferRecord {
  std::int64_t memberId = 0;
  std::string passwordDigest;
  std::string state;
  std::int64_t expiresAt = 0;
  int failures = 0;  // wrong passwords so far
  bool used = false;
  std::int64_t usedAt = 0;
  // The redeem that used the code: the keyed digest of its request id ("" for a redeem without
  // one) and the member it made, so that the same redeem can be answered again.
  std::string redeemDigest;
  std::int64_t redeemedMember = 0;
  std::string fencedDigest;  // the request id that fenceRedeem shut out of this code, "" for none
  // The store's clock when this was read, for a store that instances share: its times are to be
  // compared with this, never with an instance's clock. 0: the caller's clock is the store's.
  std::int64_t readAt = 0;
};

// The moment by which the calling thread's store work must be over: its request's deadline, less
// the time the answer needs. A store that waits (PostgreSQL) gives up at this moment what it has
// not finished, so that the request is answered before its deadline and nothing it had not
// committed stays. Set for a scope; scopes nest, the innermost wins.
class StoreDeadline {
 public:
  using Clock = std::chrono::steady_clock;
  explicit StoreDeadline(std::optional<Clock::time_point> at) : outer_(current_) { current_ = at; }
  ~StoreDeadline() { current_ = outer_; }
  StoreDeadline(const StoreDeadline&) = delete;
  StoreDeadline& operator=(const StoreDeadline&) = delete;
  static std::optional<Clock::time_point> current() { return current_; }

 private:
  std::optional<Clock::time_point> outer_;
  static inline thread_local std::optional<Clock::time_point> current_;
};

// refused: the row is there but the change does not apply to it (a retired member, a code that
// is used, expired or out of tries). busy: nothing was done, since as many requests as the store
// lets wait for that kind of work already wait (try again shortly).
enum class StoreStatus { ok, notFound, refused, failed, busy };

class Storage {
 public:
  virtual ~Storage() = default;
  // Adds a member and sets *id to its new, never reused member id.
  virtual StoreStatus createMember(const NewMember& member, std::int64_t* id) = 0;
  virtual StoreStatus findMember(std::int64_t id, MemberRecord* out) = 0;
  // Looks the member up without holding the calling thread: `done` runs later on one of the
  // store's own threads. Only stores whose answersLater() is true take such lookups.
  using FoundMember = std::function<void(StoreStatus, const MemberRecord&)>;
  virtual bool answersLater() const { return false; }
  virtual void findMemberLater(std::int64_t id, FoundMember done) {
    MemberRecord record;
    StoreStatus status = findMember(id, &record);
    done(status, record);
  }
  // Adds the member without holding the calling thread: `done` runs later, on one of the store's
  // own threads, with the new id once the member is committed (never before). Only stores whose
  // createsLater() is true take such sign-ups; false (and neither `queued` nor `done` runs) when
  // the store's queue of sign-ups is full. `queued` runs before the sign-up can be written.
  using CreatedMember = std::function<void(StoreStatus, std::int64_t id)>;
  virtual bool createsLater() const { return false; }
  virtual bool createMemberLater(const NewMember& member, CreatedMember done,
                                 const std::function<void()>& queued) {
    queued();
    std::int64_t id = 0;
    StoreStatus status = createMember(member, &id);
    done(status, id);
    return true;
  }
  // Sign-ups waiting for their commit, and the transactions that committed sign-ups (for metrics).
  virtual std::size_t createsWaiting() const { return 0; }
  virtual std::uint64_t signupCommits() const { return 0; }
  // Marks the member registered; a second call keeps the first registration time.
  virtual StoreStatus markRegistered(std::int64_t id, std::int64_t now) = 0;
  virtual std::int64_t countMembers() = 0;
  // How many reads ran again after the database dropped their connection or was slow (for metrics).
  virtual std::uint64_t retries() const { return 0; }
  // Whether the store answers now (readiness): a trivial statement within the store's bounds.
  virtual bool reachable() { return true; }

  // Issue and redeem are serialised per member: on one member, at most one of them works at a
  // time, whatever the number of threads or of server processes on the store.
  //
  // Stores a new code for the member and drops the member's earlier unused codes, in one
  // transaction, so that a member holds at most one live code. refused when the member is retired
  // (checked in the same transaction) or unknown; failed also when the code's digest is taken.
  // Sets *expiresAt to the expiry kept: on a store that instances share, the code's lifetime
  // (expiresAt - createdAt) from the store's own clock, which it also writes as the creation time.
  virtual StoreStatus createTransfer(const NewTransfer& transfer, std::int64_t* expiresAt) = 0;
  StoreStatus createTransfer(const NewTransfer& transfer) {
    std::int64_t expiresAt = 0;
    return createTransfer(transfer, &expiresAt);
  }
  virtual StoreStatus findTransfer(const std::string& codeDigest, TransferRecord* out) = 0;
  // Takes one of the code's maxTries password tries, atomically, before its password is checked,
  // so that however many checks run at once no more than maxTries passwords are ever checked.
  // ok: a try was taken and *out is the code. refused: the code is used, expired at `now` or has
  // no try left (*out says which). notFound: no such code.
  virtual StoreStatus reserveTransferTry(const std::string& codeDigest, std::int64_t now, int maxTries,
                                         TransferRecord* out) = 0;
  // In one transaction: marks the code used by the redeem `redeemDigest` (only when it is unused,
  // unexpired at `now` and that redeem was not shut out by fenceRedeem), retires its member, drops
  // the member's other unused codes and adds `member`, whose id goes to *id and is kept with the
  // code. refused when the code was no longer redeemable (another redeem came first, it expired,
  // its member was retired, or this redeem was fenced); notFound when it is gone (a newer code
  // replaced it). An empty redeemDigest is a redeem that cannot be answered again.
  virtual StoreStatus redeemTransfer(const std::string& codeDigest, std::int64_t now, const NewMember& member,
                                     const std::string& redeemDigest, std::int64_t* id) = 0;
  // Shuts the redeem `redeemDigest` out of an unused code, atomically against redeemTransfer: ok
  // when the code is unused and that redeem can never use it from now on; refused when the code is
  // used (*out says by which redeem); notFound when there is no such code.
  virtual StoreStatus fenceRedeem(const std::string& codeDigest, const std::string& redeemDigest,
                                  TransferRecord* out) = 0;
  // The purges: `now` is the calling instance's clock; a store that instances share compares with
  // its own clock instead, so that no instance's clock decides what goes from shared state.
  //
  // Deletes at most `limit` codes that ended (were used, or expired unused) more than
  // `keepSeconds` before now and sets *removed to how many it deleted. Its cost is bounded by
  // `limit`, not by the table.
  virtual StoreStatus purgeTransfers(std::int64_t now, std::int64_t keepSeconds, int limit, int* removed) = 0;
  // Deletes at most `limit` members that signed up more than `keepSeconds` before now and never
  // registered (neither retired nor holding a code), and sets *removed. Bounded like the above.
  virtual StoreStatus purgeUnregisteredMembers(std::int64_t now, std::int64_t keepSeconds, int limit,
                                               int* removed) = 0;
  // Deletes at most `limit` per-address budgets that are full again now (a full bucket is what a
  // missing one means), and sets *removed. Bounded by `limit`, not by the table.
  virtual StoreStatus purgeAddressBudgets(double now, int limit, int* removed) = 0;

  // The per-address budgets of the transfer exchanges: one token bucket per (kind, address group),
  // kept where every server on the store sees it. `now` is in seconds on a clock every server
  // shares. Sets *taken to whether a token was taken (false: the budget is spent).
  virtual StoreStatus takeAddressToken(const std::string& kind, const std::string& group, double now,
                                       const BudgetRule& rule, bool* taken) = 0;
  // Gives back a token that a request took and turned out not to owe.
  virtual StoreStatus giveBackAddressToken(const std::string& kind, const std::string& group,
                                           const BudgetRule& rule) = 0;
  // The same without holding the calling thread, for a store whose budgets wait for a database:
  // `done` runs later, on one of the store's own threads. Only stores whose budgetsLater() is true
  // take such calls; false (and neither `queued` nor `done` runs) when as many as the store lets
  // wait already do. `queued` runs before the work can start, so that what `done` resumes is
  // suspended first.
  using TookToken = std::function<void(StoreStatus, bool taken)>;
  using GaveBackToken = std::function<void(StoreStatus)>;
  virtual bool budgetsLater() const { return false; }
  virtual bool takeAddressTokenLater(const std::string& kind, const std::string& group, double now,
                                     const BudgetRule& rule, TookToken done,
                                     const std::function<void()>& queued) {
    queued();
    bool taken = false;
    StoreStatus status = takeAddressToken(kind, group, now, rule, &taken);
    done(status, taken);
    return true;
  }
  virtual bool giveBackAddressTokenLater(const std::string& kind, const std::string& group,
                                         const BudgetRule& rule, GaveBackToken done,
                                         const std::function<void()>& queued) {
    queued();
    done(giveBackAddressToken(kind, group, rule));
    return true;
  }
  // Budget statements waiting for the store's threads or running (for metrics).
  virtual std::size_t budgetsWaiting() const { return 0; }
};

// SQLite in WAL mode, file "members.db" in dir (created when absent). Sign-ups go through one
// writer thread that commits up to `signupBatch` of them in one transaction, with at most
// `signupQueue` waiting.
struct SqliteSettings {
  std::size_t signupQueue = 1024;
  std::size_t signupBatch = 256;
  // Runs on the writer before each transaction of sign-ups; empty: nothing (tests hold it here).
  std::function<void()> beforeSignupCommit;
  // Per-address budget buckets of one kind kept in memory before new addresses share their
  // network's (an IPv6 /48, an IPv4 /16; beyond twice as many, a /32 or /8).
  std::size_t budgetEntries = 100'000;
};
std::unique_ptr<Storage> openSqliteStorage(const std::filesystem::path& dir, std::string* error,
                                           SqliteSettings settings = {});

// True for a PostgreSQL connection URL ("postgres://…" or "postgresql://…").
bool isPostgresStore(std::string_view store);

// The PostgreSQL store's connections, and how long it waits for the database, at most, in each of
// its steps. Two pools: `connections` for sign-ups, version checks and registrations, and
// `transferConnections` for the transfer exchanges, their address budgets and the sweeper, so that
// a flood of transfers never takes the connections the others need. The address budgets'
// statements run on threads of the store's own, one per transfer connection, so that they never
// hold a request thread (takeAddressTokenLater); at most `budgetCallers` of them wait or run at
// once, and more get busy at once.
struct PostgresLimits {
  unsigned connections = 1;            // the members' pooled connections
  unsigned transferConnections = 2;    // the transfers' pooled connections, and the budget threads
  unsigned budgetCallers = 1024;       // budget statements waiting or running at once
  unsigned connectTimeoutSeconds = 2;  // libpq's connect_timeout
  unsigned keepaliveSeconds = 5;       // libpq's keepalives_idle (interval 1 s, 3 probes)
  unsigned tcpUserTimeoutMs = 5000;    // libpq's tcp_user_timeout
  unsigned statementTimeoutMs =
      2000;                       // the session's statement_timeout, and the client's own wait for an answer
  unsigned poolWaitMs = 1000;     // the longest wait for a free pooled connection
  unsigned lookupBudgetMs = 250;  // a batch lookup slower than this runs once more on another connection
};

// PostgreSQL at `url` (libpq's connection URL). Creates the schema or brings it up to date.
// Several server processes may share one database.
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, const PostgresLimits& limits,
                                             std::string* error);

}  // namespace velmora::server
