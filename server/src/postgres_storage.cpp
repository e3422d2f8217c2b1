// The members' store on PostgreSQL, shared by several server processes. Each process holds two
// pools of connections (the members' work, by default one per request thread, and the transfers'),
// each connection with the statements prepared once. The schema is
// created and brought up to date by the server itself under an advisory lock, so instances that
// start together migrate it once.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "hash_pool.h"
#include "storage.h"

namespace velmora::server {
namespace {

// Each step brings the schema from version i to i + 1; steps are only ever appended.
constexpr const char* kMigrations[] = {
    "CREATE TABLE members ("
    " member_id BIGSERIAL PRIMARY KEY,"
    " key_digest BYTEA NOT NULL,"
    " app_version TEXT NOT NULL,"
    " created_at BIGINT NOT NULL,"
    " registered_at BIGINT)",
    "ALTER TABLE members ADD COLUMN retired_at BIGINT;"
    "CREATE TABLE transfers ("
    " code_digest BYTEA PRIMARY KEY,"
    " member_id BIGINT NOT NULL REFERENCES members(member_id),"
    " password_digest TEXT NOT NULL,"
    " state TEXT NOT NULL,"
    " created_at BIGINT NOT NULL,"
    " expires_at BIGINT NOT NULL,"
    " failures INTEGER NOT NULL DEFAULT 0,"
    " used_at BIGINT);"
    "CREATE INDEX transfers_member ON transfers(member_id)",
    // When a code ended: its use, or else its expiry (a code is never used after it expired). The
    // purge finds old codes through it without reading the table.
    "CREATE INDEX transfers_ended ON transfers ((COALESCE(used_at, expires_at)))",
    // A member holds at most one live code, and a retired member none: issues racing a redeem
    // could leave either behind before issue and redeem were serialised per member. The
    // per-address budgets of the transfer exchanges, shared by every instance.
    "DELETE FROM transfers t USING members m"
    " WHERE t.member_id = m.member_id AND t.used_at IS NULL AND m.retired_at IS NOT NULL;"
    "DELETE FROM transfers t WHERE t.used_at IS NULL AND EXISTS (SELECT 1 FROM transfers u"
    " WHERE u.member_id = t.member_id AND u.used_at IS NULL"
    " AND (u.created_at, u.code_digest) > (t.created_at, t.code_digest));"
    "CREATE UNIQUE INDEX transfers_live ON transfers (member_id) WHERE used_at IS NULL;"
    "CREATE TABLE address_budgets ("
    " kind TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " tokens DOUBLE PRECISION NOT NULL,"
    " updated_at DOUBLE PRECISION NOT NULL,"
    " full_at DOUBLE PRECISION NOT NULL,"
    " PRIMARY KEY (kind, address));"
    "CREATE INDEX address_budgets_full ON address_budgets (full_at)",
    // The redeem that used a code (its request id's digest and the member it made), so that a
    // repeat of that redeem whose answer was lost is answered the same again; and the request id
    // that a resume shut out of a code that was still unused.
    "ALTER TABLE transfers ADD COLUMN redeem_digest BYTEA;"
    "ALTER TABLE transfers ADD COLUMN redeemed_member BIGINT;"
    "ALTER TABLE transfers ADD COLUMN fenced_redeem BYTEA",
    // The members that may still be purged as sign-ups that never registered, oldest first.
    "CREATE INDEX members_unregistered ON members (created_at) WHERE registered_at IS NULL AND retired_at IS "
    "NULL",
};
constexpr int kSchemaVersion = int(std::size(kMigrations));

// Any fixed number: the lock that serialises migrations between instances.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7305001)";

struct Statement {
  const char* name;
  const char* sql;
  int params;
};
// Every time these statements write or compare is the database's clock (now(), the transaction's
// start), never an instance's: every instance's members and codes share the tables, and instances
// whose clocks differ would otherwise expire each other's codes early or late, or record a code
// used before it was made. The instance's `now` that the Storage interface passes is not sent.
#define VELMORA_DB_SECONDS "EXTRACT(EPOCH FROM now())::bigint"
// $3: whether the member counts as registered from its creation (one a redeem makes).
constexpr Statement kInsert{"insert_member",
                            "INSERT INTO members (key_digest, app_version, created_at, registered_at)"
                            " VALUES ($1, $2, " VELMORA_DB_SECONDS ", CASE WHEN $3::boolean THEN " VELMORA_DB_SECONDS
                            " END) RETURNING member_id",
                            3};
constexpr Statement kFind{
    "find_member",
    "SELECT key_digest, registered_at IS NOT NULL, retired_at IS NOT NULL FROM members WHERE member_id = $1", 1};
constexpr Statement kFindMany{"find_members",
                              "SELECT member_id, key_digest, registered_at IS NOT NULL, retired_at IS NOT NULL"
                              " FROM members WHERE member_id = ANY($1::bigint[])",
                              1};
constexpr Statement kRegister{
    "register_member",
    "UPDATE members SET registered_at = COALESCE(registered_at, " VELMORA_DB_SECONDS ")"
    " WHERE member_id = $1",
    1};
constexpr Statement kCount{"count_members", "SELECT COUNT(*) FROM members", 0};
constexpr Statement kDropOpenTransfers{"drop_open_transfers",
                                       "DELETE FROM transfers WHERE member_id = $1 AND used_at IS NULL", 1};
// Issue and redeem take the member's row lock first, so that on one member they run one after
// the other on every instance, and always in the same order of locks (member, then codes).
constexpr Statement kLockLiveMember{
    "lock_live_member", "SELECT 1 FROM members WHERE member_id = $1 AND retired_at IS NULL FOR UPDATE", 1};
// $5: the code's lifetime in seconds.
constexpr Statement kInsertTransfer{
    "insert_transfer",
    "INSERT INTO transfers (code_digest, member_id, password_digest, state, created_at, expires_at)"
    " VALUES ($1, $2, $3, $4, " VELMORA_DB_SECONDS ", " VELMORA_DB_SECONDS " + $5::bigint) RETURNING expires_at",
    5};
// What a TransferRecord holds, in readTransfer's order (the digests are hex text kept as bytes),
// and the database's clock that its times are to be compared with.
#define TRANSFER_COLUMNS                                                                                \
  "member_id, password_digest, state, expires_at, failures, used_at IS NOT NULL, COALESCE(used_at, 0)," \
  " COALESCE(encode(redeem_digest, 'escape'), ''), COALESCE(redeemed_member, 0),"                       \
  " COALESCE(encode(fenced_redeem, 'escape'), ''), " VELMORA_DB_SECONDS
constexpr Statement kFindTransfer{"find_transfer",
                                  "SELECT " TRANSFER_COLUMNS " FROM transfers WHERE code_digest = $1", 1};
// One statement: concurrent tries on one code queue on its row and each sees the count the one
// before it left, so no more than $3 are ever taken.
constexpr Statement kReserveTry{
    "reserve_transfer_try",
    "UPDATE transfers SET failures = failures + 1"
    " WHERE code_digest = $1 AND used_at IS NULL AND expires_at > " VELMORA_DB_SECONDS " AND failures < $2"
    " RETURNING " TRANSFER_COLUMNS,
    2};
// A redeem that a resume shut out (fenced_redeem) never uses the code. The fence takes the code's
// row as this does, so of a fence and a redeem of one request id exactly one comes first.
constexpr Statement kUseTransfer{
    "use_transfer",
    "UPDATE transfers SET used_at = " VELMORA_DB_SECONDS ", redeem_digest = $2 WHERE code_digest = $1"
    " AND used_at IS NULL AND expires_at > " VELMORA_DB_SECONDS
    " AND ($2::bytea IS NULL OR fenced_redeem IS NULL OR fenced_redeem <> $2) RETURNING member_id",
    2};
constexpr Statement kKeepRedeemedMember{
    "keep_redeemed_member", "UPDATE transfers SET redeemed_member = $1 WHERE code_digest = $2", 2};
constexpr Statement kFenceRedeem{
    "fence_redeem", "UPDATE transfers SET fenced_redeem = $2 WHERE code_digest = $1 AND used_at IS NULL", 2};
constexpr Statement kRetire{
    "retire_member",
    "UPDATE members SET retired_at = " VELMORA_DB_SECONDS " WHERE member_id = $1 AND retired_at IS NULL", 1};
// A token bucket per (kind, address) in one statement, so that instances taking tokens at once
// queue on the row: $3 burst, $4 tokens a second. Times are the database's clock too: instances
// whose clocks differ would refill each other's buckets or purge each other's live rows. full_at: when the bucket is certainly full
// again (refilled from empty), after which the row may go.
#define VELMORA_DB_NOW "EXTRACT(EPOCH FROM now())::float8"
constexpr Statement kTakeToken{"take_address_token",
                               "INSERT INTO address_budgets AS b (kind, address, tokens, updated_at, full_at)"
                               " VALUES ($1, $2, $3::float8 - 1, " VELMORA_DB_NOW ", " VELMORA_DB_NOW
                               " + $3::float8 / $4::float8)"
                               " ON CONFLICT (kind, address) DO UPDATE SET"
                               " tokens = LEAST($3::float8, b.tokens + GREATEST(0, " VELMORA_DB_NOW
                               " - b.updated_at) * $4::float8) - 1,"
                               " updated_at = GREATEST(b.updated_at, " VELMORA_DB_NOW
                               "), full_at = " VELMORA_DB_NOW
                               " + $3::float8 / $4::float8"
                               " WHERE LEAST($3::float8, b.tokens + GREATEST(0, " VELMORA_DB_NOW
                               " - b.updated_at) * $4::float8) >= 1"
                               " RETURNING tokens",
                               4};
constexpr Statement kGiveBackToken{"give_back_address_token",
                                   "UPDATE address_budgets SET tokens = LEAST($3::float8, tokens + 1)"
                                   " WHERE kind = $1 AND address = $2",
                                   3};
// The rows are found through address_budgets_full in its order (without ORDER BY the generic plan
// may scan the table until it finds enough) and deleted by their row addresses (a TID scan): with
// the generic plan an IN (subquery) on the key was a hash join over a scan of the whole table,
// whose cost grew with every address a flood left behind. The rows stay locked from the
// subquery to the delete, so their addresses hold.
constexpr Statement kPurgeBudgets{
    "purge_address_budgets",
    "DELETE FROM address_budgets WHERE ctid = ANY(ARRAY(SELECT ctid FROM address_budgets"
    " WHERE full_at < " VELMORA_DB_NOW " ORDER BY full_at LIMIT $1 FOR UPDATE SKIP LOCKED))",
    1};
#undef VELMORA_DB_NOW
// Oldest first through members_unregistered; $1 seconds kept, on the database's clock. A member
// that a code's issue holds is skipped (its row lock) or kept by the NOT EXISTS; one whose code
// came in between fails the whole statement on the foreign key, and the next round tries again.
constexpr Statement kPurgeUnregistered{
    "purge_unregistered_members",
    "DELETE FROM members WHERE member_id = ANY(ARRAY(SELECT member_id FROM members m"
    " WHERE registered_at IS NULL AND retired_at IS NULL"
    " AND created_at < " VELMORA_DB_SECONDS " - $1::bigint"
    " AND NOT EXISTS (SELECT 1 FROM transfers t WHERE t.member_id = m.member_id)"
    " ORDER BY created_at LIMIT $2 FOR UPDATE SKIP LOCKED)) AND registered_at IS NULL",
    2};
// Rows that another instance's purge holds are skipped rather than waited for. The codes are
// gathered into an array first: with the generic plan (see configureSession) an IN (subquery) was
// planned as a join over a scan of the whole table, the array as lookups of its keys.
constexpr Statement kPurgeTransfers{
    "purge_transfers",
    "DELETE FROM transfers WHERE code_digest = ANY(ARRAY(SELECT code_digest FROM transfers"
    " WHERE COALESCE(used_at, expires_at) < " VELMORA_DB_SECONDS " - $1::bigint"
    " LIMIT $2 FOR UPDATE SKIP LOCKED))",
    2};
#undef VELMORA_DB_SECONDS
constexpr Statement kStatements[] = {kInsert,
                                     kFindMany,
                                     kFind,
                                     kRegister,
                                     kCount,
                                     kDropOpenTransfers,
                                     kLockLiveMember,
                                     kInsertTransfer,
                                     kFindTransfer,
                                     kReserveTry,
                                     kUseTransfer,
                                     kRetire,
                                     kPurgeTransfers,
                                     kTakeToken,
                                     kGiveBackToken,
                                     kPurgeBudgets,
                                     kKeepRedeemedMember,
                                     kFenceRedeem,
                                     kPurgeUnregistered};

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Parameters as text, except bytea ones, which are sent binary so that no escaping is involved.
struct Params {
  std::vector<std::string> values;
  std::vector<int> formats;
  std::vector<bool> nulls;

  Params& text(std::string v) {
    values.push_back(std::move(v));
    formats.push_back(0);
    nulls.push_back(false);
    return *this;
  }
  // An empty value is sent as NULL.
  Params& bytesOrNull(std::string v) {
    const bool empty = v.empty();
    bytes(std::move(v));
    nulls.back() = empty;
    return *this;
  }
  Params& bytes(std::string v) {
    values.push_back(std::move(v));
    formats.push_back(1);
    nulls.push_back(false);
    return *this;
  }
  Params& number(std::int64_t v) { return text(std::to_string(v)); }
};

using Clock = std::chrono::steady_clock;

// The libpq settings that bound every wait on the network, as keyword/value pairs. They come
// before the URL's own, so a URL that names one of them wins.
std::vector<std::pair<std::string, std::string>> connectionSettings(const PostgresLimits& limits) {
  return {
      {"connect_timeout", std::to_string(limits.connectTimeoutSeconds)},
      {"keepalives", "1"},
      {"keepalives_idle", std::to_string(limits.keepaliveSeconds)},
      {"keepalives_interval", "1"},
      {"keepalives_count", "3"},
      {"tcp_user_timeout", std::to_string(limits.tcpUserTimeoutMs)},
  };
}

class Connection {
 public:
  Connection(std::string url, const PostgresLimits& limits) : url_(std::move(url)), limits_(limits) {}
  ~Connection() { PQfinish(conn_); }

  bool connect(std::string* error) {
    PQfinish(conn_);
    std::vector<const char*> keys;
    std::vector<const char*> values;
    auto settings = connectionSettings(limits_);
    for (const auto& [key, value] : settings) {
      keys.push_back(key.c_str());
      values.push_back(value.c_str());
    }
    keys.push_back("dbname");
    values.push_back(url_.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return fail(error);
    // The database's notices ("relation already exists, skipping") are not the operator's concern.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    // Every wait for an answer is this process's own (see finish), never a blocking read.
    if (PQsetnonblocking(conn_, 1) != 0) return fail(error);
    return configureSession(error);
  }

  // Every statement here finds or changes rows through an index, so one plan made at preparation
  // serves every execution. Left to itself the planner makes a new plan for each batch lookup (it expects ten
  // ids in a parameter array and finds a plan for the actual few cheaper), which about doubled that
  // query's round trip. The database cancels a statement that outlives the statement timeout, and
  // ends a session left inside a transaction (this process cut off mid-way) so that its row locks
  // go. Set again after a reconnection, which starts a new session.
  bool configureSession(std::string* error) {
    std::string timeout = std::to_string(limits_.statementTimeoutMs);
    std::string idle = std::to_string(std::max(1000u, 2 * limits_.statementTimeoutMs));
    std::string sql = "SET plan_cache_mode = force_generic_plan; SET statement_timeout = " + timeout +
                      "; SET idle_in_transaction_session_timeout = " + idle;
    return exec(sql.c_str(), error);
  }

  bool prepareAll(std::string* error) {
    for (const Statement& s : kStatements) {
      if (!conn_ || !PQsendPrepare(conn_, s.name, s.sql, s.params, nullptr)) return fail(error);
      Result r = finish(defaultDeadline());
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        if (error) *error = conn_ ? trimmed(PQresultErrorMessage(r.get())) : "no answer in time";
        return false;
      }
    }
    return true;
  }

  // A connection and its session, opened again (a new session, its settings and statements).
  bool reopen(std::string* error) { return connect(error) && prepareAll(error); }

  // False once the database dropped the connection or it was given up for not answering in time.
  bool connected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
  // Whether the last statement was given up because no answer came in time.
  bool timedOut() const { return timedOut_; }

  bool exec(const char* sql, std::string* error, std::optional<Clock::time_point> deadline = std::nullopt) {
    if (!conn_ || !PQsendQuery(conn_, sql)) return fail(error);
    Result r = finish(bounded(deadline ? *deadline : defaultDeadline()));
    ExecStatusType s = PQresultStatus(r.get());
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return true;
    if (error) *error = conn_ ? trimmed(PQresultErrorMessage(r.get())) : "no answer in time";
    return false;
  }

  // Brings the schema to kSchemaVersion in one transaction; the version table says where it stands.
  // A step may rewrite a large table, so the migration has no statement timeout and a long wait.
  bool migrate(std::string* error) {
    const auto deadline = Clock::now() + kMigrationWait;
    auto step = [&](const char* sql) { return exec(sql, error, deadline); };
    if (!step("BEGIN")) return false;
    bool ok = step("SET LOCAL statement_timeout = 0") && step(kMigrationLock) &&
              step("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int version = 0;
    if (ok) {
      Result r = PQsendQuery(conn_, "SELECT version FROM schema_version") ? finish(deadline) : Result();
      ok = PQresultStatus(r.get()) == PGRES_TUPLES_OK;
      if (!ok && error) *error = conn_ ? trimmed(PQresultErrorMessage(r.get())) : "no answer in time";
      if (ok && PQntuples(r.get()) > 0) version = std::atoi(PQgetvalue(r.get(), 0, 0));
      if (ok && PQntuples(r.get()) == 0) ok = step("INSERT INTO schema_version (version) VALUES (0)");
    }
    if (ok && version > kSchemaVersion) {
      ok = false;
      if (error) {
        *error = "the store's schema is version " + std::to_string(version) + ", newer than this server's " +
                 std::to_string(kSchemaVersion) + "; run a newer server";
      }
    }
    for (int i = version; ok && i < kSchemaVersion; ++i) {
      ok = step(kMigrations[i]) &&
           step(("UPDATE schema_version SET version = " + std::to_string(i + 1)).c_str());
    }
    if (!ok) {
      if (conn_) exec("ROLLBACK", nullptr);
      return false;
    }
    return step("COMMIT");
  }

  // Looks up many members with one query, in one round trip. statuses/records are filled for
  // every id (ids may repeat); false when the query got no well-formed answer by `deadline`.
  bool findBatch(const std::vector<std::int64_t>& ids, Clock::time_point deadline,
                 std::vector<StoreStatus>* statuses, std::vector<MemberRecord>* records) {
    statuses->assign(ids.size(), StoreStatus::failed);
    records->assign(ids.size(), MemberRecord{});
    std::string array = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) array += (i ? "," : "") + std::to_string(ids[i]);
    array += "}";
    Result r = run(kFindMany, Params().text(array), true, deadline);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQnfields(r.get()) != 4) return false;
    std::unordered_map<std::int64_t, MemberRecord> found;
    for (int row = 0; row < PQntuples(r.get()); ++row) {
      if (PQgetlength(r.get(), row, 0) != 8 || PQgetlength(r.get(), row, 2) != 1 || PQgetlength(r.get(), row, 3) != 1) {
        return false;
      }
      MemberRecord record;
      record.id = bigEndian64(PQgetvalue(r.get(), row, 0));
      record.keyDigest.assign(PQgetvalue(r.get(), row, 1), std::size_t(PQgetlength(r.get(), row, 1)));
      record.registered = PQgetvalue(r.get(), row, 2)[0] != 0;
      record.retired = PQgetvalue(r.get(), row, 3)[0] != 0;
      found.emplace(record.id, std::move(record));
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto it = found.find(ids[i]);
      (*statuses)[i] = it == found.end() ? StoreStatus::notFound : StoreStatus::ok;
      if (it != found.end()) (*records)[i] = it->second;
    }
    return true;
  }

  static std::int64_t bigEndian64(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int64_t>(value);
  }

  // One row of kFind in binary form.
  static StoreStatus readMember(const PGresult* r, std::int64_t id, MemberRecord* out) {
    if (PQresultStatus(r) != PGRES_TUPLES_OK) return StoreStatus::failed;
    if (PQntuples(r) == 0) return StoreStatus::notFound;
    if (PQgetlength(r, 0, 1) != 1 || PQgetlength(r, 0, 2) != 1) return StoreStatus::failed;
    out->id = id;
    out->keyDigest.assign(PQgetvalue(r, 0, 0), std::size_t(PQgetlength(r, 0, 0)));
    out->registered = PQgetvalue(r, 0, 1)[0] != 0;
    out->retired = PQgetvalue(r, 0, 2)[0] != 0;
    return StoreStatus::ok;
  }

  // binaryResult: columns come back in binary form (bytea as its bytes, boolean as one byte).
  // A null result (a failure) when no answer came by `deadline` (the statement timeout from now
  // unless given).
  Result run(const Statement& statement, const Params& params, bool binaryResult = false,
             std::optional<Clock::time_point> deadline = std::nullopt) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (std::size_t i = 0; i < params.values.size(); ++i) {
      values.push_back(params.nulls[i] ? nullptr : params.values[i].data());
      lengths.push_back(int(params.values[i].size()));
    }
    if (!conn_ || !PQsendQueryPrepared(conn_, statement.name, int(values.size()), values.data(),
                                       lengths.data(), params.formats.data(), binaryResult ? 1 : 0)) {
      return Result();
    }
    return finish(bounded(deadline ? *deadline : defaultDeadline()));
  }

  // Ends the transaction under way without a commit, even past the request's deadline (closing
  // the connection would do the same when this does not answer in time).
  void rollBack() {
    if (conn_ && PQsendQuery(conn_, "ROLLBACK")) finish(defaultDeadline());
  }

 private:
  // The client's own wait is a little longer than the database's statement timeout, so that a
  // slow statement normally ends with the database's error (the connection stays usable); it
  // ends the wait when the database cannot be heard at all (a partition).
  Clock::time_point defaultDeadline() const {
    return Clock::now() + std::chrono::milliseconds(limits_.statementTimeoutMs + kClientMarginMs);
  }

  // A statement's wait ends at `wanted` or at the request's deadline, whichever comes first.
  static Clock::time_point bounded(Clock::time_point wanted) {
    auto request = StoreDeadline::current();
    return request ? std::min(wanted, *request) : wanted;
  }

  // Sends what is queued and reads every result of the statement sent, until `deadline`; answers
  // the last result (the first error ends a statement list). Past the deadline the connection is
  // closed: an answer still on its way would be read by the next statement, and a transaction
  // left open is rolled back by the database when the session ends.
  Result finish(Clock::time_point deadline) {
    timedOut_ = false;
    for (;;) {
      int flushed = PQflush(conn_);
      if (flushed < 0) return Result();
      if (flushed == 0) break;
      if (!waitFor(POLLIN | POLLOUT, deadline)) return giveUp();
      if (!PQconsumeInput(conn_)) return Result();
    }
    Result last;
    for (;;) {
      while (PQisBusy(conn_)) {
        if (!waitFor(POLLIN, deadline)) return giveUp();
        if (!PQconsumeInput(conn_)) return Result();
      }
      PGresult* r = PQgetResult(conn_);
      if (!r) break;
      last.reset(r);
    }
    return last;
  }

  bool waitFor(short events, Clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{PQsocket(conn_), events, 0};
      int n = ::poll(&fd, 1, int(std::min<long long>(left, 1 << 30)));
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) return false;
    }
  }

  Result giveUp() {
    timedOut_ = true;
    PQfinish(conn_);
    conn_ = nullptr;
    return Result();
  }

  bool fail(std::string* error) {
    if (error) *error = conn_ ? trimmed(PQerrorMessage(conn_)) : "no connection";
    return false;
  }

  static constexpr unsigned kClientMarginMs = 100;
  static constexpr auto kMigrationWait = std::chrono::minutes(30);

  std::string url_;
  PostgresLimits limits_;
  PGconn* conn_ = nullptr;
  bool timedOut_ = false;
};

// A fixed set of connections: a thread waits for a free one (for at most the pool wait), so the
// database sees at most as many from this process. A connection that failed (dropped by the
// database, or given up for not answering in time) is opened again by the pool's own thread, never
// by a request; while every connection is being opened again the database cannot be reached, and
// requests fail at once.
class Pool {
 public:
  explicit Pool(unsigned poolWaitMs) : poolWaitMs_(poolWaitMs) {}
  ~Pool() { stop(); }

  // Before start only.
  void add(std::unique_ptr<Connection> c) { idle_.push_back(std::move(c)); }
  void start() { repairThread_ = std::thread([this] { runRepairs(); }); }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    repairWanted_.notify_all();
    if (repairThread_.joinable()) repairThread_.join();
  }

  // A connection, or nullptr when none came free within the pool wait or none can come (every one
  // is being opened again).
  std::unique_ptr<Connection> acquire() {
    std::unique_lock lock(mutex_);
    auto deadline = Clock::now() + std::chrono::milliseconds(poolWaitMs_);
    if (auto request = StoreDeadline::current()) deadline = std::min(deadline, *request);
    available_.wait_until(lock, deadline, [&] { return !idle_.empty() || lent_ == 0; });
    if (idle_.empty()) return nullptr;
    std::unique_ptr<Connection> c = std::move(idle_.back());
    idle_.pop_back();
    ++lent_;
    return c;
  }

  void release(std::unique_ptr<Connection> c) {
    {
      std::lock_guard lock(mutex_);
      --lent_;
      if (c->connected()) {
        idle_.push_back(std::move(c));
      } else {
        broken_.push_back(std::move(c));
        repairWanted_.notify_one();
      }
    }
    // Also wakes the waiters that learn from lent_ == 0 that none will come.
    available_.notify_all();
  }

 private:
  // Opens failed connections again, one at a time, each within the connect timeout; a failed
  // attempt waits a moment before the next, so an unreachable database is not hammered.
  void runRepairs() {
    std::unique_lock lock(mutex_);
    for (;;) {
      repairWanted_.wait(lock, [&] { return closing_ || !broken_.empty(); });
      if (closing_) return;
      std::unique_ptr<Connection> c = std::move(broken_.front());
      broken_.pop_front();
      lock.unlock();
      bool ok = c->reopen(nullptr);
      lock.lock();
      if (ok) {
        idle_.push_back(std::move(c));
        available_.notify_all();
        continue;
      }
      broken_.push_back(std::move(c));
      repairWanted_.wait_for(lock, kRepairPause, [&] { return closing_; });
    }
  }

  static constexpr auto kRepairPause = std::chrono::milliseconds(200);

  unsigned poolWaitMs_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::condition_variable repairWanted_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::deque<std::unique_ptr<Connection>> broken_;  // waiting to be opened again
  unsigned lent_ = 0;                               // connections borrowed by requests
  bool closing_ = false;
  std::thread repairThread_;
};

// Two pools (see PostgresLimits), opened at start: the members' and the transfers'.
class PostgresStorage : public Storage {
 public:
  PostgresStorage(std::string url, const PostgresLimits& limits)
      : url_(std::move(url)), limits_(limits), members_(limits.poolWaitMs), transfers_(limits.poolWaitMs) {}

  ~PostgresStorage() override {
    // The budget statements already queued run first: each resumes a request that waits for it.
    budgetThreads_.reset();
    {
      std::lock_guard lock(lookupMutex_);
      stopping_ = true;
    }
    lookupReady_.notify_all();
    for (std::thread& t : lookupThreads_) t.join();
    for (Lookup& l : lookups_) l.done(StoreStatus::failed, MemberRecord{});
    members_.stop();
    transfers_.stop();
  }

  bool answersLater() const override { return true; }
  std::uint64_t retries() const override { return retries_.load(std::memory_order_relaxed); }

  void findMemberLater(std::int64_t id, FoundMember done) override {
    bool ready;
    {
      std::lock_guard lock(lookupMutex_);
      lookups_.push_back({id, std::move(done)});
      ready = batchReady();
    }
    if (ready) lookupReady_.notify_one();
  }

  bool init(std::string* error) {
    std::string why;
    for (unsigned i = 0; i < limits_.connections + limits_.transferConnections; ++i) {
      auto c = std::make_unique<Connection>(url_, limits_);
      if (!c->connect(&why)) {
        *error = "cannot connect: " + why;
        return false;
      }
      // The first connection migrates; the statements need the tables it makes.
      if (i == 0 && !c->migrate(&why)) {
        *error = "cannot migrate the schema: " + why;
        return false;
      }
      if (!c->prepareAll(&why)) {
        *error = "cannot prepare statements: " + why;
        return false;
      }
      (i < limits_.connections ? members_ : transfers_).add(std::move(c));
    }
    members_.start();
    transfers_.start();
    budgetThreads_ = std::make_unique<HashPool>(limits_.transferConnections, limits_.budgetCallers);
    for (unsigned i = 0; i < limits_.connections; ++i) lookupThreads_.emplace_back([this] { runLookups(); });
    return true;
  }

  bool reachable() override {
    bool answered = false;
    withConnection(members_, [&](Connection& c) {
      answered = c.exec("SELECT 1", nullptr);
      return answered ? StoreStatus::ok : StoreStatus::failed;
    });
    return answered;
  }

  StoreStatus createMember(const NewMember& m, std::int64_t* id) override {
    return withConnection(members_, [&](Connection& c) {
      Result r = c.run(kInsert, Params().bytes(m.keyDigest).text(m.appVersion).text(m.registeredAt ? "t" : "f"));
      if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return StoreStatus::failed;
      *id = std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
      return StoreStatus::ok;
    });
  }

  StoreStatus findMember(std::int64_t id, MemberRecord* out) override {
    return withConnection(
        members_,
        [&](Connection& c) {
          Result r = c.run(kFind, Params().number(id), true);
          return Connection::readMember(r.get(), id, out);
        },
        Retry::afterLostConnection);
  }

  StoreStatus markRegistered(std::int64_t id, std::int64_t /*now: the database's clock instead*/) override {
    return withConnection(members_, [&](Connection& c) {
      Result r = c.run(kRegister, Params().number(id));
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) return StoreStatus::failed;
      return std::string_view(PQcmdTuples(r.get())) == "0" ? StoreStatus::notFound : StoreStatus::ok;
    });
  }

  StoreStatus createTransfer(const NewTransfer& t, std::int64_t* expiresAt) override {
    return withConnection(transfers_, [&](Connection& c) {
      return transaction(c, [&] {
        Result live = c.run(kLockLiveMember, Params().number(t.memberId));
        if (PQresultStatus(live.get()) != PGRES_TUPLES_OK) return StoreStatus::failed;
        if (PQntuples(live.get()) == 0) return StoreStatus::refused;
        if (!commandOk(c.run(kDropOpenTransfers, Params().number(t.memberId)))) return StoreStatus::failed;
        Result r = c.run(kInsertTransfer, Params()
                                              .bytes(t.codeDigest)
                                              .number(t.memberId)
                                              .text(t.passwordDigest)
                                              .text(t.state)
                                              .number(t.expiresAt - t.createdAt));
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return StoreStatus::failed;
        *expiresAt = std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
        return StoreStatus::ok;
      });
    });
  }

  StoreStatus findTransfer(const std::string& codeDigest, TransferRecord* out) override {
    return withConnection(
        transfers_,
        [&](Connection& c) { return readTransfer(c.run(kFindTransfer, Params().bytes(codeDigest)), out); },
        Retry::afterLostConnection);
  }

  StoreStatus reserveTransferTry(const std::string& codeDigest, std::int64_t /*now*/, int maxTries,
                                 TransferRecord* out) override {
    StoreStatus status = withConnection(transfers_, [&](Connection& c) {
      return readTransfer(c.run(kReserveTry, Params().bytes(codeDigest).number(maxTries)), out);
    });
    if (status != StoreStatus::notFound) return status;
    // Nothing taken: tell an unknown code from one that is used, expired or out of tries.
    status = findTransfer(codeDigest, out);
    return status == StoreStatus::ok ? StoreStatus::refused : status;
  }

  StoreStatus redeemTransfer(const std::string& codeDigest, std::int64_t /*now*/, const NewMember& m,
                             const std::string& redeemDigest, std::int64_t* id) override {
    // A code's member never changes, so it may be read before the member's lock is taken.
    TransferRecord code;
    StoreStatus found = findTransfer(codeDigest, &code);
    if (found != StoreStatus::ok) return found;
    StoreStatus status = withConnection(transfers_, [&](Connection& c) {
      return transaction(c, [&] {
        Result live = c.run(kLockLiveMember, Params().number(code.memberId));
        if (PQresultStatus(live.get()) != PGRES_TUPLES_OK) return StoreStatus::failed;
        if (PQntuples(live.get()) == 0) return StoreStatus::refused;
        Result used = c.run(kUseTransfer, Params().bytes(codeDigest).bytesOrNull(redeemDigest));
        if (PQresultStatus(used.get()) != PGRES_TUPLES_OK) return StoreStatus::failed;
        if (PQntuples(used.get()) == 0) return StoreStatus::notFound;
        if (!commandOk(c.run(kRetire, Params().number(code.memberId))))
          return StoreStatus::failed;
        // The code is used now, so the member's unused codes are the others.
        if (!commandOk(c.run(kDropOpenTransfers, Params().number(code.memberId)))) return StoreStatus::failed;
        Result r =
            c.run(kInsert, Params().bytes(m.keyDigest).text(m.appVersion).text(m.registeredAt ? "t" : "f"));
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return StoreStatus::failed;
        *id = std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
        return commandOk(c.run(kKeepRedeemedMember, Params().number(*id).bytes(codeDigest)))
                   ? StoreStatus::ok
                   : StoreStatus::failed;
      });
    });
    if (status != StoreStatus::notFound) return status;
    found = findTransfer(codeDigest, &code);
    return found == StoreStatus::ok ? StoreStatus::refused : found;
  }

  StoreStatus fenceRedeem(const std::string& codeDigest, const std::string& redeemDigest,
                          TransferRecord* out) override {
    StoreStatus status = withConnection(transfers_, [&](Connection& c) {
      Result r = c.run(kFenceRedeem, Params().bytes(codeDigest).bytes(redeemDigest));
      if (!commandOk(r)) return StoreStatus::failed;
      return std::string_view(PQcmdTuples(r.get())) == "1" ? StoreStatus::ok : StoreStatus::notFound;
    });
    if (status != StoreStatus::notFound) return status;
    status = findTransfer(codeDigest, out);
    return status == StoreStatus::ok ? StoreStatus::refused : status;
  }

  // `now` is the instance's clock, which the shared budgets do not use (see kTakeToken).
  StoreStatus takeAddressToken(const std::string& kind, const std::string& group, double /*now*/,
                               const BudgetRule& rule, bool* taken) override {
    if (rule.perSecond <= 0) {
      *taken = true;
      return StoreStatus::ok;
    }
    // Callers of a flood beyond the bound are turned away at once rather than each waiting for a
    // transfer connection.
    if (!enterBudget()) return StoreStatus::busy;
    struct Leave {
      PostgresStorage& store;
      ~Leave() { store.leaveBudget(); }
    } leave{*this};
    return takeToken(kind, group, rule, taken);
  }

  StoreStatus giveBackAddressToken(const std::string& kind, const std::string& group,
                                   const BudgetRule& rule) override {
    if (rule.perSecond <= 0) return StoreStatus::ok;
    return withConnection(transfers_, [&](Connection& c) {
      return commandOk(c.run(kGiveBackToken, Params().text(kind).text(group).text(decimal(rule.burst))))
                 ? StoreStatus::ok
                 : StoreStatus::failed;
    });
  }

  // The budget statements run on the budget threads: a request thread only queues them, so a
  // flood of transfers whose statements are slow holds suspended connections, never the threads
  // that version checks and /health need. Each job keeps its request's deadline.
  bool budgetsLater() const override { return true; }

  bool takeAddressTokenLater(const std::string& kind, const std::string& group, double /*now*/,
                             const BudgetRule& rule, TookToken done,
                             const std::function<void()>& queued) override {
    if (rule.perSecond <= 0) {
      queued();
      done(StoreStatus::ok, true);
      return true;
    }
    return submitBudget(
        [this, kind, group, rule, done = std::move(done)] {
          bool taken = false;
          StoreStatus status = takeToken(kind, group, rule, &taken);
          leaveBudget();
          done(status, taken);
        },
        queued);
  }

  bool giveBackAddressTokenLater(const std::string& kind, const std::string& group, const BudgetRule& rule,
                                 GaveBackToken done, const std::function<void()>& queued) override {
    return submitBudget(
        [this, kind, group, rule, done = std::move(done)] {
          StoreStatus status = giveBackAddressToken(kind, group, rule);
          leaveBudget();
          done(status);
        },
        queued);
  }

  std::size_t budgetsWaiting() const override { return budgetCallers_.load(std::memory_order_relaxed); }

  // The purges compare with the database's clock, never the instance's `now` (see kTakeToken).
  StoreStatus purgeTransfers(std::int64_t /*now*/, std::int64_t keepSeconds, int limit, int* removed) override {
    return purge(kPurgeTransfers, Params().number(keepSeconds).number(limit), removed);
  }

  StoreStatus purgeUnregisteredMembers(std::int64_t /*now*/, std::int64_t keepSeconds, int limit,
                                       int* removed) override {
    return purge(kPurgeUnregistered, Params().number(keepSeconds).number(limit), removed);
  }

  StoreStatus purgeAddressBudgets(double /*now*/, int limit, int* removed) override {
    return purge(kPurgeBudgets, Params().number(limit), removed);
  }

  std::int64_t countMembers() override {
    std::int64_t n = -1;
    withConnection(
        members_,
        [&](Connection& c) {
          Result r = c.run(kCount, Params());
          if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1) {
            n = std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
          }
          return StoreStatus::ok;
        },
        Retry::afterLostConnection);
    return n;
  }

 private:
  static bool commandOk(const Result& r) { return PQresultStatus(r.get()) == PGRES_COMMAND_OK; }

  StoreStatus takeToken(const std::string& kind, const std::string& group, const BudgetRule& rule,
                        bool* taken) {
    return withConnection(transfers_, [&](Connection& c) {
      Result r =
          c.run(kTakeToken,
                Params().text(kind).text(group).text(decimal(rule.burst)).text(decimal(rule.perSecond)));
      if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return StoreStatus::failed;
      *taken = PQntuples(r.get()) == 1;
      return StoreStatus::ok;
    });
  }

  // One more budget statement waiting or running; false when budgetCallers already are.
  bool enterBudget() {
    if (budgetCallers_.fetch_add(1) < limits_.budgetCallers) return true;
    budgetCallers_.fetch_sub(1);
    return false;
  }
  void leaveBudget() { budgetCallers_.fetch_sub(1); }

  // Queues `job` (which calls leaveBudget) for a budget thread, under the caller's store deadline;
  // false, with nothing queued, when the bound is reached.
  bool submitBudget(std::function<void()> job, const std::function<void()>& queued) {
    if (!enterBudget()) return false;
    auto deadline = StoreDeadline::current();
    bool accepted = budgetThreads_->trySubmit(
        [deadline, job = std::move(job)] {
          StoreDeadline bound(deadline);
          job();
        },
        queued);
    if (!accepted) leaveBudget();
    return accepted;
  }

  // A purge runs on the transfers' pool (the sweeper's), never on the members'.
  StoreStatus purge(const Statement& statement, const Params& params, int* removed) {
    return withConnection(transfers_, [&](Connection& c) {
      Result r = c.run(statement, params);
      if (!commandOk(r)) return StoreStatus::failed;
      *removed = std::atoi(PQcmdTuples(r.get()));
      return StoreStatus::ok;
    });
  }

  static std::string decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
  }

  // One row of kFindTransfer's columns, in text form.
  static StoreStatus readTransfer(const Result& r, TransferRecord* out) {
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return StoreStatus::failed;
    if (PQntuples(r.get()) == 0) return StoreStatus::notFound;
    out->memberId = std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
    out->passwordDigest = PQgetvalue(r.get(), 0, 1);
    out->state = PQgetvalue(r.get(), 0, 2);
    out->expiresAt = std::strtoll(PQgetvalue(r.get(), 0, 3), nullptr, 10);
    out->failures = std::atoi(PQgetvalue(r.get(), 0, 4));
    out->used = std::string_view(PQgetvalue(r.get(), 0, 5)) == "t";
    out->usedAt = std::strtoll(PQgetvalue(r.get(), 0, 6), nullptr, 10);
    out->redeemDigest = PQgetvalue(r.get(), 0, 7);
    out->redeemedMember = std::strtoll(PQgetvalue(r.get(), 0, 8), nullptr, 10);
    out->fencedDigest = PQgetvalue(r.get(), 0, 9);
    out->readAt = std::strtoll(PQgetvalue(r.get(), 0, 10), nullptr, 10);
    return StoreStatus::ok;
  }

  // Runs work between BEGIN and COMMIT on one connection; anything but ok rolls it back.
  template <typename F>
  static StoreStatus transaction(Connection& c, F&& work) {
    if (!c.exec("BEGIN", nullptr)) return StoreStatus::failed;
    StoreStatus status = work();
    if (status == StoreStatus::ok && c.exec("COMMIT", nullptr)) return status;
    c.rollBack();
    return status == StoreStatus::ok ? StoreStatus::failed : status;
  }

  // Reads may run again on a fresh connection when the database dropped the old one (a restart
  // or failover); writes never do, since the lost answer may hide a write that was committed.
  enum class Retry { never, afterLostConnection };

  template <typename F>
  StoreStatus withConnection(Pool& pool, F&& work, Retry retry = Retry::never) {
    std::unique_ptr<Connection> c = pool.acquire();
    if (!c) return StoreStatus::failed;
    StoreStatus status = work(*c);
    if (status == StoreStatus::failed && !c->connected() && !c->timedOut() &&
        retry == Retry::afterLostConnection && c->reopen(nullptr)) {
      retries_.fetch_add(1, std::memory_order_relaxed);
      status = work(*c);
    }
    pool.release(std::move(c));
    return status;
  }

  // One batch lookup: within the lookup budget on one connection; when that does not answer in
  // time (a lost packet holds a connection for a retransmission), once more on another one within
  // the statement timeout. A connection the database dropped is opened again for the second try.
  void lookUp(const std::vector<std::int64_t>& ids, std::vector<StoreStatus>* statuses,
              std::vector<MemberRecord>* records) {
    // Every lookup is answered, also when no connection comes: failed, with an empty record.
    statuses->assign(ids.size(), StoreStatus::failed);
    records->assign(ids.size(), MemberRecord{});
    std::unique_ptr<Connection> c = members_.acquire();
    if (!c) return;
    auto budget = std::chrono::milliseconds(std::min(limits_.lookupBudgetMs, limits_.statementTimeoutMs));
    bool answered = c->findBatch(ids, Clock::now() + budget, statuses, records);
    if (answered) {
      members_.release(std::move(c));
      return;
    }
    auto wait = std::chrono::milliseconds(limits_.statementTimeoutMs);
    if (!c->connected() && !c->timedOut() && c->reopen(nullptr)) {
      retries_.fetch_add(1, std::memory_order_relaxed);
      c->findBatch(ids, Clock::now() + wait, statuses, records);
      members_.release(std::move(c));
      return;
    }
    members_.release(std::move(c));
    c = members_.acquire();
    if (!c) return;
    retries_.fetch_add(1, std::memory_order_relaxed);
    c->findBatch(ids, Clock::now() + wait, statuses, records);
    members_.release(std::move(c));
  }

  // Whether a lookup thread should ask now (lookupMutex_ held). Up to kFreeBatches batch queries go
  // out as soon as there is something to ask; while that many are out, the lookups that come in
  // wait for one to return and then go together in the next, unless kJoinBatch of them wait (a
  // slow database, or more lookups than those round trips carry). Waking a thread for every lookup
  // made batches of three or four, and a batch costs the database about the same work whatever
  // its size.
  bool batchReady() const {
    return !lookups_.empty() && (batchesOut_ < kFreeBatches || lookups_.size() >= kJoinBatch);
  }

  // Lookups waiting for a round trip: a lookup thread takes what has gathered and asks for all of
  // it in one query, so many requests share one wait for the database.
  void runLookups() {
    for (;;) {
      std::vector<Lookup> batch;
      bool more;
      {
        std::unique_lock lock(lookupMutex_);
        lookupReady_.wait(lock, [&] { return stopping_ || batchReady(); });
        if (stopping_) return;
        std::size_t n = std::min(lookups_.size(), kMaxBatch);
        batch.assign(std::make_move_iterator(lookups_.begin()), std::make_move_iterator(lookups_.begin() + long(n)));
        lookups_.erase(lookups_.begin(), lookups_.begin() + long(n));
        ++batchesOut_;
        more = batchReady();  // more than one batch holds had gathered
      }
      if (more) lookupReady_.notify_one();
      std::vector<std::int64_t> ids;
      for (const Lookup& l : batch) ids.push_back(l.id);
      std::vector<StoreStatus> statuses;
      std::vector<MemberRecord> records;
      lookUp(ids, &statuses, &records);
      bool ready;
      {
        std::lock_guard lock(lookupMutex_);
        --batchesOut_;
        ready = batchReady();
      }
      // What gathered meanwhile goes out while this thread answers its own batch.
      if (ready) lookupReady_.notify_one();
      for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(statuses[i], records[i]);
    }
  }

  struct Lookup {
    std::int64_t id;
    FoundMember done;
  };
  static constexpr std::size_t kMaxBatch = 64;
  static constexpr unsigned kFreeBatches = 2;
  static constexpr std::size_t kJoinBatch = 16;

  std::string url_;
  PostgresLimits limits_;
  Pool members_;    // sign-ups, version checks, registrations
  Pool transfers_;  // transfer exchanges, address budgets, the sweeper
  std::atomic<unsigned> budgetCallers_{0};   // budget statements waiting or running
  std::unique_ptr<HashPool> budgetThreads_;  // one per transfer connection
  std::mutex lookupMutex_;
  std::condition_variable lookupReady_;
  std::deque<Lookup> lookups_;
  bool stopping_ = false;
  unsigned batchesOut_ = 0;  // batch queries on their way to the database
  std::vector<std::thread> lookupThreads_;
  std::atomic<std::uint64_t> retries_{0};
};

}  // namespace

bool isPostgresStore(std::string_view store) {
  return store.rfind("postgres://", 0) == 0 || store.rfind("postgresql://", 0) == 0;
}

std::unique_ptr<Storage> openPostgresStorage(const std::string& url, const PostgresLimits& given,
                                             std::string* error) {
  PostgresLimits limits = given;
  limits.connections = std::max(1u, limits.connections);
  limits.transferConnections = std::max(1u, limits.transferConnections);
  limits.budgetCallers = std::max(1u, limits.budgetCallers);
  auto storage = std::make_unique<PostgresStorage>(url, limits);
  std::string why;
  if (!storage->init(&why)) {
    // libpq's messages name the host and database, never the password.
    if (error) *error = "cannot open the PostgreSQL store: " + why;
    return nullptr;
  }
  return storage;
}

}  // namespace velmora::server
