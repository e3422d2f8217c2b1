// The members' store on PostgreSQL, shared by several server processes. Each process holds a pool
// of connections (one per request thread), each with the statements prepared once. The schema is
// created and brought up to date by the server itself under an advisory lock, so instances that
// start together migrate it once.
#include <libpq-fe.h>
#include <atomic>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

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
constexpr Statement kInsert{"insert_member",
                            "INSERT INTO members (key_digest, app_version, created_at, registered_at)"
                            " VALUES ($1, $2, $3, NULLIF($4::bigint, 0)) RETURNING member_id",
                            4};
constexpr Statement kFind{
    "find_member",
    "SELECT key_digest, registered_at IS NOT NULL, retired_at IS NOT NULL FROM members WHERE member_id = $1", 1};
constexpr Statement kFindMany{"find_members",
                              "SELECT member_id, key_digest, registered_at IS NOT NULL, retired_at IS NOT NULL"
                              " FROM members WHERE member_id = ANY($1::bigint[])",
                              1};
constexpr Statement kRegister{"register_member",
                              "UPDATE members SET registered_at = COALESCE(registered_at, $1) WHERE member_id = $2",
                              2};
constexpr Statement kCount{"count_members", "SELECT COUNT(*) FROM members", 0};
constexpr Statement kDropOpenTransfers{"drop_open_transfers",
                                       "DELETE FROM transfers WHERE member_id = $1 AND used_at IS NULL", 1};
// Issue and redeem take the member's row lock first, so that on one member they run one after
// the other on every instance, and always in the same order of locks (member, then codes).
constexpr Statement kLockLiveMember{
    "lock_live_member", "SELECT 1 FROM members WHERE member_id = $1 AND retired_at IS NULL FOR UPDATE", 1};
constexpr Statement kInsertTransfer{
    "insert_transfer",
    "INSERT INTO transfers (code_digest, member_id, password_digest, state, created_at, expires_at)"
    " VALUES ($1, $2, $3, $4, $5, $6)",
    6};
constexpr Statement kFindTransfer{"find_transfer",
                                  "SELECT member_id, password_digest, state, expires_at, failures, used_at IS NOT NULL"
                                  " FROM transfers WHERE code_digest = $1",
                                  1};
// One statement: concurrent tries on one code queue on its row and each sees the count the one
// before it left, so no more than $3 are ever taken.
constexpr Statement kReserveTry{
    "reserve_transfer_try",
    "UPDATE transfers SET failures = failures + 1"
    " WHERE code_digest = $1 AND used_at IS NULL AND expires_at > $2 AND failures < $3"
    " RETURNING member_id, password_digest, state, expires_at, failures, used_at IS NOT NULL",
    3};
constexpr Statement kUseTransfer{
    "use_transfer",
    "UPDATE transfers SET used_at = $1 WHERE code_digest = $2 AND used_at IS NULL"
    " AND expires_at > $1 RETURNING member_id",
    2};
constexpr Statement kRetire{
    "retire_member", "UPDATE members SET retired_at = $1 WHERE member_id = $2 AND retired_at IS NULL", 2};
// A token bucket per (kind, address) in one statement, so that instances taking tokens at once
// queue on the row: $3 now, $4 burst, $5 tokens a second. full_at: when the bucket is certainly
// full again (refilled from empty), after which the row may go.
constexpr Statement kTakeToken{
    "take_address_token",
    "INSERT INTO address_budgets AS b (kind, address, tokens, updated_at, full_at)"
    " VALUES ($1, $2, $4::float8 - 1, $3::float8, $3::float8 + $4::float8 / $5::float8)"
    " ON CONFLICT (kind, address) DO UPDATE SET"
    " tokens = LEAST($4::float8, b.tokens + GREATEST(0, $3::float8 - b.updated_at) * $5::float8) - 1,"
    " updated_at = GREATEST(b.updated_at, $3::float8), full_at = $3::float8 + $4::float8 / $5::float8"
    " WHERE LEAST($4::float8, b.tokens + GREATEST(0, $3::float8 - b.updated_at) * $5::float8) >= 1"
    " RETURNING tokens",
    5};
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
    " WHERE full_at < $1::float8 ORDER BY full_at LIMIT $2 FOR UPDATE SKIP LOCKED))",
    2};
// Oldest first through members_unregistered. A member that a code's issue holds is skipped (its
// row lock) or kept by the NOT EXISTS; one whose code came in between fails the whole statement on
// the foreign key, and the next round tries again.
constexpr Statement kPurgeUnregistered{
    "purge_unregistered_members",
    "DELETE FROM members WHERE member_id = ANY(ARRAY(SELECT member_id FROM members m"
    " WHERE registered_at IS NULL AND retired_at IS NULL AND created_at < $1"
    " AND NOT EXISTS (SELECT 1 FROM transfers t WHERE t.member_id = m.member_id)"
    " ORDER BY created_at LIMIT $2 FOR UPDATE SKIP LOCKED)) AND registered_at IS NULL",
    2};
// Rows that another instance's purge holds are skipped rather than waited for. The codes are
// gathered into an array first: with the generic plan (see configureSession) an IN (subquery) was
// planned as a join over a scan of the whole table, the array as lookups of its keys.
constexpr Statement kPurgeTransfers{
    "purge_transfers",
    "DELETE FROM transfers WHERE code_digest = ANY(ARRAY(SELECT code_digest FROM transfers"
    " WHERE COALESCE(used_at, expires_at) < $1 LIMIT $2 FOR UPDATE SKIP LOCKED))",
    2};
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

  Params& text(std::string v) {
    values.push_back(std::move(v));
    formats.push_back(0);
    return *this;
  }
  Params& bytes(std::string v) {
    values.push_back(std::move(v));
    formats.push_back(1);
    return *this;
  }
  Params& number(std::int64_t v) { return text(std::to_string(v)); }
};

class Connection {
 public:
  ~Connection() { PQfinish(conn_); }

  bool connect(const std::string& conninfo, std::string* error) {
    conn_ = PQconnectdb(conninfo.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return fail(error);
    // The database's notices ("relation already exists, skipping") are not the operator's concern.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    return configureSession(error);
  }

  // Every statement here finds or changes rows through an index, so one plan made at preparation
  // serves every execution. Left to itself the planner makes a new plan for each batch lookup (it expects ten
  // ids in a parameter array and finds a plan for the actual few cheaper), which about doubled that
  // query's round trip. Set again after a reconnection, which starts a new session.
  bool configureSession(std::string* error) { return exec("SET plan_cache_mode = force_generic_plan", error); }

  bool prepareAll(std::string* error) {
    for (const Statement& s : kStatements) {
      Result r(PQprepare(conn_, s.name, s.sql, s.params, nullptr));
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        if (error) *error = trimmed(PQresultErrorMessage(r.get()));
        return false;
      }
    }
    return true;
  }

  bool connected() const { return PQstatus(conn_) == CONNECTION_OK; }

  // After a lost connection (a restarted database), one reconnection attempt with the same settings.
  bool healthy() {
    if (PQstatus(conn_) == CONNECTION_OK) return true;
    PQreset(conn_);
    return PQstatus(conn_) == CONNECTION_OK && configureSession(nullptr) && prepareAll(nullptr);
  }

  bool exec(const char* sql, std::string* error) {
    Result r(PQexec(conn_, sql));
    ExecStatusType s = PQresultStatus(r.get());
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return true;
    if (error) *error = trimmed(PQresultErrorMessage(r.get()));
    return false;
  }

  // Brings the schema to kSchemaVersion in one transaction; the version table says where it stands.
  bool migrate(std::string* error) {
    if (!exec("BEGIN", error)) return false;
    bool ok = exec(kMigrationLock, error) &&
              exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error);
    int version = 0;
    if (ok) {
      Result r(PQexec(conn_, "SELECT version FROM schema_version"));
      ok = PQresultStatus(r.get()) == PGRES_TUPLES_OK;
      if (!ok && error) *error = trimmed(PQresultErrorMessage(r.get()));
      if (ok && PQntuples(r.get()) > 0) version = std::atoi(PQgetvalue(r.get(), 0, 0));
      if (ok && PQntuples(r.get()) == 0) ok = exec("INSERT INTO schema_version (version) VALUES (0)", error);
    }
    if (ok && version > kSchemaVersion) {
      ok = false;
      if (error) {
        *error = "the store's schema is version " + std::to_string(version) + ", newer than this server's " +
                 std::to_string(kSchemaVersion) + "; run a newer server";
      }
    }
    for (int step = version; ok && step < kSchemaVersion; ++step) {
      ok = exec(kMigrations[step], error) &&
           exec(("UPDATE schema_version SET version = " + std::to_string(step + 1)).c_str(), error);
    }
    if (!ok) {
      exec("ROLLBACK", nullptr);
      return false;
    }
    return exec("COMMIT", error);
  }

  // Looks up many members with one query, in one round trip. statuses/records are filled for
  // every id (ids may repeat).
  void findBatch(const std::vector<std::int64_t>& ids, std::vector<StoreStatus>* statuses,
                 std::vector<MemberRecord>* records) {
    statuses->assign(ids.size(), StoreStatus::failed);
    records->assign(ids.size(), MemberRecord{});
    std::string array = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) array += (i ? "," : "") + std::to_string(ids[i]);
    array += "}";
    Result r = run(kFindMany, Params().text(array), true);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQnfields(r.get()) != 4) return;
    std::unordered_map<std::int64_t, MemberRecord> found;
    for (int row = 0; row < PQntuples(r.get()); ++row) {
      if (PQgetlength(r.get(), row, 0) != 8 || PQgetlength(r.get(), row, 2) != 1 || PQgetlength(r.get(), row, 3) != 1) {
        return;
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
  Result run(const Statement& statement, const Params& params, bool binaryResult = false) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const std::string& v : params.values) {
      values.push_back(v.data());
      lengths.push_back(int(v.size()));
    }
    return Result(PQexecPrepared(conn_, statement.name, int(values.size()), values.data(), lengths.data(),
                                 params.formats.data(), binaryResult ? 1 : 0));
  }

 private:
  bool fail(std::string* error) {
    if (error) *error = conn_ ? trimmed(PQerrorMessage(conn_)) : "out of memory";
    return false;
  }

  PGconn* conn_ = nullptr;
};

// A fixed set of connections: a thread waits for a free one, so the database sees at most as many
// from this process.
struct Pool {
  std::mutex mutex;
  std::condition_variable available;
  std::vector<std::unique_ptr<Connection>> idle;
};

// Two fixed pools (see PostgresPools), opened at start.
class PostgresStorage : public Storage {
 public:
  PostgresStorage(std::string conninfo, PostgresPools pools)
      : conninfo_(std::move(conninfo)), pools_(pools) {}

  ~PostgresStorage() override {
    {
      std::lock_guard lock(lookupMutex_);
      stopping_ = true;
    }
    lookupReady_.notify_all();
    for (std::thread& t : lookupThreads_) t.join();
    for (Lookup& l : lookups_) l.done(StoreStatus::failed, MemberRecord{});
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
    for (unsigned i = 0; i < pools_.members + pools_.transfers; ++i) {
      auto c = std::make_unique<Connection>();
      if (!c->connect(conninfo_, &why)) {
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
      (i < pools_.members ? members_ : transfers_).idle.push_back(std::move(c));
    }
    for (unsigned i = 0; i < pools_.members; ++i) lookupThreads_.emplace_back([this] { runLookups(); });
    return true;
  }

  StoreStatus createMember(const NewMember& m, std::int64_t* id) override {
    return withConnection(members_, [&](Connection& c) {
      Result r = c.run(
          kInsert, Params().bytes(m.keyDigest).text(m.appVersion).number(m.createdAt).number(m.registeredAt));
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

  StoreStatus markRegistered(std::int64_t id, std::int64_t now) override {
    return withConnection(members_, [&](Connection& c) {
      Result r = c.run(kRegister, Params().number(now).number(id));
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) return StoreStatus::failed;
      return std::string_view(PQcmdTuples(r.get())) == "0" ? StoreStatus::notFound : StoreStatus::ok;
    });
  }

  StoreStatus createTransfer(const NewTransfer& t) override {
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
                                              .number(t.createdAt)
                                              .number(t.expiresAt));
        return commandOk(r) ? StoreStatus::ok : StoreStatus::failed;
      });
    });
  }

  StoreStatus findTransfer(const std::string& codeDigest, TransferRecord* out) override {
    return withConnection(
        transfers_,
        [&](Connection& c) { return readTransfer(c.run(kFindTransfer, Params().bytes(codeDigest)), out); },
        Retry::afterLostConnection);
  }

  StoreStatus reserveTransferTry(const std::string& codeDigest, std::int64_t now, int maxTries,
                                 TransferRecord* out) override {
    StoreStatus status = withConnection(transfers_, [&](Connection& c) {
      return readTransfer(c.run(kReserveTry, Params().bytes(codeDigest).number(now).number(maxTries)), out);
    });
    if (status != StoreStatus::notFound) return status;
    // Nothing taken: tell an unknown code from one that is used, expired or out of tries.
    status = findTransfer(codeDigest, out);
    return status == StoreStatus::ok ? StoreStatus::refused : status;
  }

  StoreStatus redeemTransfer(const std::string& codeDigest, std::int64_t now, const NewMember& m,
                             std::int64_t* id) override {
    // A code's member never changes, so it may be read before the member's lock is taken.
    TransferRecord code;
    StoreStatus found = findTransfer(codeDigest, &code);
    if (found != StoreStatus::ok) return found;
    StoreStatus status = withConnection(transfers_, [&](Connection& c) {
      return transaction(c, [&] {
        Result live = c.run(kLockLiveMember, Params().number(code.memberId));
        if (PQresultStatus(live.get()) != PGRES_TUPLES_OK) return StoreStatus::failed;
        if (PQntuples(live.get()) == 0) return StoreStatus::refused;
        Result used = c.run(kUseTransfer, Params().number(now).bytes(codeDigest));
        if (PQresultStatus(used.get()) != PGRES_TUPLES_OK) return StoreStatus::failed;
        if (PQntuples(used.get()) == 0) return StoreStatus::notFound;
        if (!commandOk(c.run(kRetire, Params().number(now).number(code.memberId))))
          return StoreStatus::failed;
        // The code is used now, so the member's unused codes are the others.
        if (!commandOk(c.run(kDropOpenTransfers, Params().number(code.memberId)))) return StoreStatus::failed;
        Result r =
            c.run(kInsert,
                  Params().bytes(m.keyDigest).text(m.appVersion).number(m.createdAt).number(m.registeredAt));
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return StoreStatus::failed;
        *id = std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
        return StoreStatus::ok;
      });
    });
    if (status != StoreStatus::notFound) return status;
    found = findTransfer(codeDigest, &code);
    return found == StoreStatus::ok ? StoreStatus::refused : found;
  }

  StoreStatus takeAddressToken(const std::string& kind, const std::string& group, double now,
                               const BudgetRule& rule, bool* taken) override {
    if (rule.perSecond <= 0) {
      *taken = true;
      return StoreStatus::ok;
    }
    // Requests of a flood beyond the bound are turned away at once rather than each holding a
    // request thread while it waits for a transfer connection.
    if (budgetCallers_.fetch_add(1) >= pools_.budgetCallers) {
      budgetCallers_.fetch_sub(1);
      return StoreStatus::busy;
    }
    struct Leave {
      std::atomic<unsigned>& n;
      ~Leave() { n.fetch_sub(1); }
    } leave{budgetCallers_};
    return withConnection(transfers_, [&](Connection& c) {
      Result r = c.run(kTakeToken, Params()
                                       .text(kind)
                                       .text(group)
                                       .text(decimal(now))
                                       .text(decimal(rule.burst))
                                       .text(decimal(rule.perSecond)));
      if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return StoreStatus::failed;
      *taken = PQntuples(r.get()) == 1;
      return StoreStatus::ok;
    });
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

  StoreStatus purgeTransfers(std::int64_t endedBefore, int limit, int* removed) override {
    return withConnection(transfers_, [&](Connection& c) {
      Result r = c.run(kPurgeTransfers, Params().number(endedBefore).number(limit));
      if (!commandOk(r)) return StoreStatus::failed;
      *removed = std::atoi(PQcmdTuples(r.get()));
      return StoreStatus::ok;
    });
  }

  StoreStatus purgeUnregisteredMembers(std::int64_t createdBefore, int limit, int* removed) override {
    return withConnection(transfers_, [&](Connection& c) {
      Result r = c.run(kPurgeUnregistered, Params().number(createdBefore).number(limit));
      if (!commandOk(r)) return StoreStatus::failed;
      *removed = std::atoi(PQcmdTuples(r.get()));
      return StoreStatus::ok;
    });
  }

  StoreStatus purgeAddressBudgets(double now, int limit, int* removed) override {
    return withConnection(transfers_, [&](Connection& c) {
      Result r = c.run(kPurgeBudgets, Params().text(decimal(now)).number(limit));
      if (!commandOk(r)) return StoreStatus::failed;
      *removed = std::atoi(PQcmdTuples(r.get()));
      return StoreStatus::ok;
    });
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
    return StoreStatus::ok;
  }

  // Runs work between BEGIN and COMMIT on one connection; anything but ok rolls it back.
  template <typename F>
  static StoreStatus transaction(Connection& c, F&& work) {
    if (!c.exec("BEGIN", nullptr)) return StoreStatus::failed;
    StoreStatus status = work();
    if (status == StoreStatus::ok && c.exec("COMMIT", nullptr)) return status;
    c.exec("ROLLBACK", nullptr);
    return status == StoreStatus::ok ? StoreStatus::failed : status;
  }

  // Reads may run again on a fresh connection when the database dropped the old one (a restart
  // or failover); writes never do, since the lost answer may hide a write that was committed.
  enum class Retry { never, afterLostConnection };

  template <typename F>
  StoreStatus withConnection(Pool& pool, F&& work, Retry retry = Retry::never) {
    std::unique_ptr<Connection> c;
    {
      std::unique_lock lock(pool.mutex);
      pool.available.wait(lock, [&] { return !pool.idle.empty(); });
      c = std::move(pool.idle.back());
      pool.idle.pop_back();
    }
    StoreStatus status = c->healthy() ? work(*c) : StoreStatus::failed;
    if (status == StoreStatus::failed && !c->connected() && retry == Retry::afterLostConnection && c->healthy()) {
      retries_.fetch_add(1, std::memory_order_relaxed);
      status = work(*c);
    }
    {
      std::lock_guard lock(pool.mutex);
      pool.idle.push_back(std::move(c));
    }
    pool.available.notify_one();
    return status;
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
      std::vector<StoreStatus> statuses(batch.size(), StoreStatus::failed);
      std::vector<MemberRecord> records(batch.size());
      withConnection(
          members_,
          [&](Connection& c) {
            c.findBatch(ids, &statuses, &records);
            return c.connected() ? StoreStatus::ok : StoreStatus::failed;
          },
          Retry::afterLostConnection);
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

  std::string conninfo_;
  PostgresPools pools_;
  Pool members_;    // sign-ups, version checks, registrations
  Pool transfers_;  // transfer exchanges, address budgets, the sweeper
  std::atomic<unsigned> budgetCallers_{0};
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

std::unique_ptr<Storage> openPostgresStorage(const std::string& url, PostgresPools pools,
                                             std::string* error) {
  pools.members = std::max(1u, pools.members);
  pools.transfers = std::max(1u, pools.transfers);
  pools.budgetCallers = std::max(1u, pools.budgetCallers);
  auto storage = std::make_unique<PostgresStorage>(url, pools);
  std::string why;
  if (!storage->init(&why)) {
    // libpq's messages name the host and database, never the password.
    if (error) *error = "cannot open the PostgreSQL store: " + why;
    return nullptr;
  }
  return storage;
}

}  // namespace velmora::server
