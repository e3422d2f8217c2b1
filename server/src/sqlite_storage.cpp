#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include <iterator>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "client_address.h"
#include "member_cache.h"
#include "storage.h"

namespace velmora::server {
namespace {

// Each step brings the schema from version i to i + 1 (PRAGMA user_version); steps are only ever
// appended. The first step is the table that stores from before the version count already hold.
constexpr const char* kMigrations[] = {
    "CREATE TABLE IF NOT EXISTS members ("
    " member_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key_digest BLOB NOT NULL,"
    " app_version TEXT NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " registered_at INTEGER);",
    "ALTER TABLE members ADD COLUMN retired_at INTEGER;"
    "CREATE TABLE transfers ("
    " code_digest BLOB PRIMARY KEY,"
    " member_id INTEGER NOT NULL REFERENCES members(member_id),"
    " password_digest TEXT NOT NULL,"
    " state TEXT NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " expires_at INTEGER NOT NULL,"
    " failures INTEGER NOT NULL DEFAULT 0,"
    " used_at INTEGER);"
    "CREATE INDEX transfers_member ON transfers(member_id);",
    // When a code ended: its use, or else its expiry (a code is never used after it expired). The
    // purge finds old codes through it without reading the table.
    "CREATE INDEX transfers_ended ON transfers(COALESCE(used_at, expires_at));",
    // A member holds at most one live code, and a retired member none: issues racing a redeem
    // could leave either behind before issue and redeem were serialised per member.
    "DELETE FROM transfers WHERE used_at IS NULL"
    " AND member_id IN (SELECT member_id FROM members WHERE retired_at IS NOT NULL);"
    "DELETE FROM transfers WHERE used_at IS NULL"
    " AND rowid NOT IN (SELECT MAX(rowid) FROM transfers WHERE used_at IS NULL GROUP BY member_id);"
    "CREATE UNIQUE INDEX transfers_live ON transfers(member_id) WHERE used_at IS NULL;",
    // The redeem that used a code (its request id's digest and the member it made), so that a
    // repeat of that redeem whose answer was lost is answered the same again; and the request id
    // that a resume shut out of a code that was still unused.
    "ALTER TABLE transfers ADD COLUMN redeem_digest BLOB;"
    "ALTER TABLE transfers ADD COLUMN redeemed_member INTEGER;"
    "ALTER TABLE transfers ADD COLUMN fenced_redeem BLOB;",
    // The members that may still be purged as sign-ups that never registered, oldest first.
    "CREATE INDEX IF NOT EXISTS members_unregistered ON members(created_at) WHERE registered_at IS NULL AND "
    "retired_at IS NULL;",
};
constexpr int kSchemaVersion = int(std::size(kMigrations));

// What a TransferRecord holds, in readTransfer's order.
#define TRANSFER_COLUMNS                                                                                \
  "member_id, password_digest, state, expires_at, failures, used_at IS NOT NULL, COALESCE(used_at, 0)," \
  " redeem_digest, COALESCE(redeemed_member, 0), fenced_redeem"

enum Query {
  kInsert,
  kFind,
  kRegister,
  kCount,
  kDropOpenTransfers,
  kInsertTransfer,
  kFindTransfer,
  kReserveTry,
  kUseTransfer,
  kKeepRedeemedMember,
  kFenceRedeem,
  kRetire,
  kPurgeTransfers,
  kPurgeUnregistered,
  kQueryCount
};
constexpr const char* kSql[kQueryCount] = {
    "INSERT INTO members (key_digest, app_version, created_at, registered_at) VALUES (?, ?, ?, NULLIF(?, 0))",
    "SELECT key_digest, registered_at IS NOT NULL, retired_at IS NOT NULL FROM members WHERE member_id = ?",
    "UPDATE members SET registered_at = COALESCE(registered_at, ?) WHERE member_id = ?",
    "SELECT COUNT(*) FROM members",
    "DELETE FROM transfers WHERE member_id = ? AND used_at IS NULL",
    // Only for a member that is not retired: the check and the insert are one statement.
    "INSERT INTO transfers (code_digest, member_id, password_digest, state, created_at, expires_at)"
    " SELECT ?1, member_id, ?3, ?4, ?5, ?6 FROM members WHERE member_id = ?2 AND retired_at IS NULL",
    "SELECT " TRANSFER_COLUMNS " FROM transfers WHERE code_digest = ?",
    "UPDATE transfers SET failures = failures + 1"
    " WHERE code_digest = ?1 AND used_at IS NULL AND expires_at > ?2 AND failures < ?3"
    " RETURNING " TRANSFER_COLUMNS,
    // A redeem that a resume shut out (fenced_redeem) never uses the code.
    "UPDATE transfers SET used_at = ?1, redeem_digest = ?3"
    " WHERE code_digest = ?2 AND used_at IS NULL AND expires_at > ?1"
    " AND (?3 IS NULL OR fenced_redeem IS NULL OR fenced_redeem <> ?3) RETURNING member_id",
    "UPDATE transfers SET redeemed_member = ?1 WHERE code_digest = ?2",
    "UPDATE transfers SET fenced_redeem = ?2 WHERE code_digest = ?1 AND used_at IS NULL",
    "UPDATE members SET retired_at = ? WHERE member_id = ? AND retired_at IS NULL",
    "DELETE FROM transfers WHERE rowid IN (SELECT rowid FROM transfers WHERE COALESCE(used_at, expires_at) < "
    "?"
    " LIMIT ?)",
    // Through members_unregistered, oldest first, so its cost is the rows it removes.
    "DELETE FROM members WHERE member_id IN (SELECT member_id FROM members m"
    " WHERE registered_at IS NULL AND retired_at IS NULL AND created_at < ?1"
    " AND NOT EXISTS (SELECT 1 FROM transfers t WHERE t.member_id = m.member_id)"
    " ORDER BY created_at LIMIT ?2) RETURNING member_id",
};

// Copies by byte count, so zero bytes inside a raw digest survive. SQLite gives a null pointer for
// NULL and for a zero-length blob; both become an empty string.
std::string columnText(sqlite3_stmt* stmt, int column) {
  const void* data = sqlite3_column_blob(stmt, column);
  return data ? std::string(static_cast<const char*>(data), std::size_t(sqlite3_column_bytes(stmt, column)))
              : std::string();
}

// One open database with its prepared statements; used by one thread at a time.
class Connection {
 public:
  // Statements go first, since sqlite3_close refuses a connection that still has unfinalised ones.
  // Null statements and a null handle are no-ops, so a half-opened connection can be destroyed
  // too.
  ~Connection() {
    for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  bool open(const std::string& file, std::string* error) {
    // NOMUTEX turns off SQLite's own locking of the connection, so it relies on the pool lending
    // it to one thread at a time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) return fail(error);
    // Waits up to 5000 ms for a lock held elsewhere, such as by another process, before the call
    // fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // FULL makes every answered change survive a crash of the process or of the machine.
    const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";
    // The journal mode stays with the file, but synchronous and foreign_keys belong to the
    // connection, so each open must set them again.
    if (sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(error);
    return true;
  }

  // Brings the schema to kSchemaVersion in one transaction.
  bool migrate(std::string* error) {
    // Takes the write lock before the version is read, so two processes starting together cannot
    // both run the same step.
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    int version = 0;
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
              sqlite3_step(stmt) == SQLITE_ROW;
    if (ok) version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (!ok) fail(error);
    if (ok && version > kSchemaVersion) {
      ok = false;
      if (error) {
        *error = "the store's schema is version " + std::to_string(version) + ", newer than this server's " +
                 std::to_string(kSchemaVersion) + "; run a newer server";
      }
    }
    for (int step = version; ok && step < kSchemaVersion; ++step) ok = exec(kMigrations[step], error);
    // The version number is written in the same transaction as the steps, so a crash midway leaves
    // the old schema with its old number.
    if (ok && version != kSchemaVersion) {
      ok = exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str(), error);
    }
    if (!ok) {
      // Passes no error pointer, so the message of the step that failed is not overwritten.
      exec("ROLLBACK", nullptr);
      return false;
    }
    return exec("COMMIT", error);
  }

  bool prepareAll(std::string* error) {
    for (int q = 0; q < kQueryCount; ++q) {
      if (sqlite3_prepare_v2(db_, kSql[q], -1, &stmts_[q], nullptr) != SQLITE_OK) return fail(error);
    }
    return true;
  }

  // SQLite's quick check of the whole file: a damaged store is refused before any write lands in
  // a broken table.
  bool quickCheck(const std::string& file, std::string* error) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) return fail(error);
    std::string first;
    // A sound file yields the single row "ok", a damaged one a row for each problem found; only
    // the first goes into the message.
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      first = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    if (rc == SQLITE_ROW && first == "ok") return true;
    if (error) {
      *error = "the store " + file + " is damaged (" + (rc == SQLITE_ROW ? first : std::string(sqlite3_errmsg(db_))) +
               "); restore it from a backup or move it aside";
    }
    return false;
  }

  StoreStatus create(const NewMember& m, std::int64_t* id) {
    Bound q = bind(kInsert);
    q.blob(1, m.keyDigest).text(2, m.appVersion).integer(3, m.createdAt).integer(4, m.registeredAt);
    if (sqlite3_step(q.stmt) != SQLITE_DONE) return StoreStatus::failed;
    *id = sqlite3_last_insert_rowid(db_);
    return StoreStatus::ok;
  }

  // Fills *out only when the row is found; otherwise the caller's record is left as it was.
  StoreStatus find(std::int64_t id, MemberRecord* out) {
    Bound q = bind(kFind);
    q.integer(1, id);
    int rc = sqlite3_step(q.stmt);
    if (rc == SQLITE_DONE) return StoreStatus::notFound;
    if (rc != SQLITE_ROW) return StoreStatus::failed;
    out->id = id;
    out->keyDigest = columnText(q.stmt, 0);
    out->registered = sqlite3_column_int(q.stmt, 1) != 0;
    out->retired = sqlite3_column_int(q.stmt, 2) != 0;
    return StoreStatus::ok;
  }

  StoreStatus markRegistered(std::int64_t id, std::int64_t now) {
    Bound q = bind(kRegister);
    q.integer(1, now).integer(2, id);
    if (sqlite3_step(q.stmt) != SQLITE_DONE) return StoreStatus::failed;
    // SQLite counts matched rows as changed even when COALESCE keeps the old time, so a repeated
    // call gives ok and zero means that the id does not exist.
    return sqlite3_changes(db_) == 0 ? StoreStatus::notFound : StoreStatus::ok;
  }

  std::int64_t count() {
    Bound q = bind(kCount);
    return sqlite3_step(q.stmt) == SQLITE_ROW ? sqlite3_column_int64(q.stmt, 0) : -1;
  }

  StoreStatus createTransfer(const NewTransfer& t) {
    return transaction([&] {
      Bound drop = bind(kDropOpenTransfers);
      drop.integer(1, t.memberId);
      if (sqlite3_step(drop.stmt) != SQLITE_DONE) return StoreStatus::failed;
      Bound q = bind(kInsertTransfer);
      q.blob(1, t.codeDigest).integer(2, t.memberId).text(3, t.passwordDigest).text(4, t.state);
      q.integer(5, t.createdAt).integer(6, t.expiresAt);
      if (sqlite3_step(q.stmt) != SQLITE_DONE) return StoreStatus::failed;
      return sqlite3_changes(db_) == 1 ? StoreStatus::ok : StoreStatus::refused;
    });
  }

  StoreStatus findTransfer(const std::string& codeDigest, TransferRecord* out) {
    Bound q = bind(kFindTransfer);
    q.blob(1, codeDigest);
    return readTransfer(q.stmt, out);
  }

  StoreStatus reserveTry(const std::string& codeDigest, std::int64_t now, int maxTries, TransferRecord* out) {
    StoreStatus status;
    {
      Bound q = bind(kReserveTry);
      q.blob(1, codeDigest).integer(2, now).integer(3, maxTries);
      status = readTransfer(q.stmt, out);
      if (status == StoreStatus::ok && sqlite3_step(q.stmt) != SQLITE_DONE) return StoreStatus::failed;
    }
    if (status != StoreStatus::notFound) return status;
    // Nothing taken: tell an unknown code from one that is used, expired or out of tries.
    status = findTransfer(codeDigest, out);
    return status == StoreStatus::ok ? StoreStatus::refused : status;
  }

  // Called with the writes serialised (SqliteStorage's write lock): `retired` runs before the
  // transaction is answered.
  template <typename Retired>
  StoreStatus redeem(const std::string& codeDigest, std::int64_t now, const NewMember& m,
                     const std::string& redeemDigest, std::int64_t* id, Retired&& retired) {
    std::int64_t oldMember = 0;
    StoreStatus status = transaction([&] {
      {
        Bound use = bind(kUseTransfer);
        use.integer(1, now).blob(2, codeDigest).blobOrNull(3, redeemDigest);
        int rc = sqlite3_step(use.stmt);
        if (rc == SQLITE_DONE) return StoreStatus::notFound;
        if (rc != SQLITE_ROW) return StoreStatus::failed;
        oldMember = sqlite3_column_int64(use.stmt, 0);
        if (sqlite3_step(use.stmt) != SQLITE_DONE) return StoreStatus::failed;
      }
      Bound retire = bind(kRetire);
      retire.integer(1, now).integer(2, oldMember);
      if (sqlite3_step(retire.stmt) != SQLITE_DONE) return StoreStatus::failed;
      if (sqlite3_changes(db_) != 1) return StoreStatus::refused;
      // The code is used now, so the member's unused codes are the others.
      Bound drop = bind(kDropOpenTransfers);
      drop.integer(1, oldMember);
      if (sqlite3_step(drop.stmt) != SQLITE_DONE) return StoreStatus::failed;
      if (StoreStatus made = create(m, id); made != StoreStatus::ok) return made;
      Bound keep = bind(kKeepRedeemedMember);
      keep.integer(1, *id).blob(2, codeDigest);
      return sqlite3_step(keep.stmt) == SQLITE_DONE ? StoreStatus::ok : StoreStatus::failed;
    });
    if (status == StoreStatus::ok) retired(oldMember);
    if (status != StoreStatus::notFound) return status;
    TransferRecord record;
    status = findTransfer(codeDigest, &record);
    return status == StoreStatus::ok ? StoreStatus::refused : status;
  }

  StoreStatus fence(const std::string& codeDigest, const std::string& redeemDigest, TransferRecord* out) {
    {
      Bound q = bind(kFenceRedeem);
      q.blob(1, codeDigest).blob(2, redeemDigest);
      if (sqlite3_step(q.stmt) != SQLITE_DONE) return StoreStatus::failed;
      if (sqlite3_changes(db_) == 1) return StoreStatus::ok;
    }
    StoreStatus status = findTransfer(codeDigest, out);
    return status == StoreStatus::ok ? StoreStatus::refused : status;
  }

  // Removes one batch of at most limit rows; a *removed equal to limit means that more may be
  // waiting.
  StoreStatus purgeTransfers(std::int64_t endedBefore, int limit, int* removed) {
    Bound q = bind(kPurgeTransfers);
    q.integer(1, endedBefore).integer(2, limit);
    if (sqlite3_step(q.stmt) != SQLITE_DONE) return StoreStatus::failed;
    *removed = sqlite3_changes(db_);
    return StoreStatus::ok;
  }

  // Adds every member in one transaction (one commit for them all); ids[i] is members[i]'s.
  template <typename Member>
  StoreStatus createAll(const std::vector<Member>& members, std::vector<std::int64_t>* ids) {
    return transaction([&] {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (create(members[i].member, &(*ids)[i]) != StoreStatus::ok) return StoreStatus::failed;
      }
      return StoreStatus::ok;
    });
  }

  // `removedOne` runs for each member deleted, inside the statement.
  template <typename Removed>
  StoreStatus purgeUnregistered(std::int64_t createdBefore, int limit, Removed&& removedOne, int* removed) {
    Bound q = bind(kPurgeUnregistered);
    q.integer(1, createdBefore).integer(2, limit);
    *removed = 0;
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
      removedOne(sqlite3_column_int64(q.stmt, 0));
      ++*removed;
    }
    return rc == SQLITE_DONE ? StoreStatus::ok : StoreStatus::failed;
  }

 private:
  // A statement with its values bound; reset and cleared when it goes out of scope.
  struct Bound {
    sqlite3_stmt* stmt;
    ~Bound() {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
    Bound& blob(int i, const std::string& v) {
      sqlite3_bind_blob(stmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
      return *this;
    }
    Bound& text(int i, const std::string& v) {
      sqlite3_bind_text(stmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
      return *this;
    }
    Bound& blobOrNull(int i, const std::string& v) {
      if (v.empty()) {
        sqlite3_bind_null(stmt, i);
        return *this;
      }
      return blob(i, v);
    }
    Bound& integer(int i, std::int64_t v) {
      sqlite3_bind_int64(stmt, i, v);
      return *this;
    }
  };
  // There is one statement for each query, so the same query must not be bound twice at once on a
  // connection.
  Bound bind(Query q) { return Bound{stmts_[q]}; }

  // Runs work inside BEGIN IMMEDIATE … COMMIT; anything but ok rolls it back.
  template <typename F>
  StoreStatus transaction(F&& work) {
    if (!exec("BEGIN IMMEDIATE", nullptr)) return StoreStatus::failed;
    // The Bound objects inside work are destroyed when it returns, so its statements are already
    // reset when COMMIT or ROLLBACK runs.
    StoreStatus status = work();
    if (status == StoreStatus::ok && exec("COMMIT", nullptr)) return status;
    // Also reached when COMMIT itself fails; the rollback keeps the connection from going back to
    // the pool with an open transaction.
    exec("ROLLBACK", nullptr);
    return status == StoreStatus::ok ? StoreStatus::failed : status;
  }

  bool exec(const char* sql, std::string* error) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    return fail(error);
  }

  bool fail(std::string* error) {
    // The handle is null only when SQLite could not allocate it, and then there is no connection
    // to ask for a message.
    if (error) *error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }

  // One row of kFindTransfer's columns.
  static StoreStatus readTransfer(sqlite3_stmt* stmt, TransferRecord* out) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return StoreStatus::notFound;
    if (rc != SQLITE_ROW) return StoreStatus::failed;
    out->memberId = sqlite3_column_int64(stmt, 0);
    out->passwordDigest = columnText(stmt, 1);
    out->state = columnText(stmt, 2);
    out->expiresAt = sqlite3_column_int64(stmt, 3);
    out->failures = sqlite3_column_int(stmt, 4);
    out->used = sqlite3_column_int(stmt, 5) != 0;
    out->usedAt = sqlite3_column_int64(stmt, 6);
    out->redeemDigest = columnText(stmt, 7);
    out->redeemedMember = sqlite3_column_int64(stmt, 8);
    out->fencedDigest = columnText(stmt, 9);
    return StoreStatus::ok;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmts_[kQueryCount] = {};
};

// Request threads borrow a connection from the pool, so each thread reads in parallel through its
// own connection; writes are serialised in-process so that they never wait on SQLite's busy lock.
class SqliteStorage : public Storage {
 public:
  SqliteStorage(std::string file, int lockFd, SqliteSettings settings)
      : file_(std::move(file)), lockFd_(lockFd), settings_(settings) {}
  ~SqliteStorage() override {
    {
      std::lock_guard lock(signupMutex_);
      stopping_ = true;
    }
    signupReady_.notify_all();
    if (writer_.joinable()) writer_.join();  // the sign-ups it holds are committed and answered
    idle_.clear();  // the database is closed before the folder is let go
    if (lockFd_ >= 0) ::close(lockFd_);
  }

  void startWriter() {
    writer_ = std::thread([this] { writeSignups(); });
  }

  bool createsLater() const override { return true; }

  bool createMemberLater(const NewMember& member, CreatedMember done,
                         const std::function<void()>& queued) override {
    {
      std::lock_guard lock(signupMutex_);
      if (stopping_ || signups_.size() >= settings_.signupQueue) return false;
      queued();
      signups_.push_back({member, std::move(done)});
    }
    signupReady_.notify_one();
    return true;
  }

  std::uint64_t signupCommits() const override { return commits_.load(std::memory_order_relaxed); }

  std::size_t createsWaiting() const override {
    std::lock_guard lock(signupMutex_);
    return signups_.size();
  }

  // Must succeed before the storage is shared, which is why idle_ is filled here without
  // poolMutex_. Later connections skip the check and the migration.
  bool init(std::string* error) {
    auto first = std::make_unique<Connection>();
    if (!first->open(file_, error)) return false;
    if (!first->quickCheck(file_, error)) return false;
    if (!first->migrate(error) || !first->prepareAll(error)) return false;
    idle_.push_back(std::move(first));
    return true;
  }

  // The write lock is taken before a connection is borrowed, so writers that wait do not each hold
  // one.
  StoreStatus createMember(const NewMember& member, std::int64_t* id) override {
    std::lock_guard write(writeMutex_);
    return withConnection([&](Connection& c) { return c.create(member, id); });
  }

  // From the cache when the member was read before; this process is the store's only writer and
  // evicts a member before any change to it is answered.
  StoreStatus findMember(std::int64_t id, MemberRecord* out) override {
    if (auto cached = members_.find(id)) {
      *out = *cached;
      return StoreStatus::ok;
    }
    MemberCache::Generation seen = members_.generation();
    StoreStatus status = withConnection([&](Connection& c) { return c.find(id, out); });
    if (status == StoreStatus::ok) members_.keep(*out, seen);
    return status;
  }

  StoreStatus markRegistered(std::int64_t id, std::int64_t now) override {
    std::lock_guard write(writeMutex_);
    StoreStatus status = withConnection([&](Connection& c) { return c.markRegistered(id, now); });
    members_.evict(id);
    return status;
  }

  // One process on the store: its clock is the store's, so the code's times are kept as given.
  StoreStatus createTransfer(const NewTransfer& transfer, std::int64_t* expiresAt) override {
    *expiresAt = transfer.expiresAt;
    std::lock_guard write(writeMutex_);
    return withConnection([&](Connection& c) { return c.createTransfer(transfer); });
  }

  StoreStatus findTransfer(const std::string& codeDigest, TransferRecord* out) override {
    return withConnection([&](Connection& c) { return c.findTransfer(codeDigest, out); });
  }

  StoreStatus reserveTransferTry(const std::string& codeDigest, std::int64_t now, int maxTries,
                                 TransferRecord* out) override {
    std::lock_guard write(writeMutex_);
    return withConnection([&](Connection& c) { return c.reserveTry(codeDigest, now, maxTries, out); });
  }

  StoreStatus redeemTransfer(const std::string& codeDigest, std::int64_t now, const NewMember& member,
                             const std::string& redeemDigest, std::int64_t* id) override {
    std::lock_guard write(writeMutex_);
    return withConnection([&](Connection& c) {
      return c.redeem(codeDigest, now, member, redeemDigest, id,
                      [&](std::int64_t retired) { members_.evict(retired); });
    });
  }

  StoreStatus fenceRedeem(const std::string& codeDigest, const std::string& redeemDigest,
                          TransferRecord* out) override {
    std::lock_guard write(writeMutex_);
    return withConnection([&](Connection& c) { return c.fence(codeDigest, redeemDigest, out); });
  }

  // The store's data has one process (its folder is this server's), so the budgets live here.
  StoreStatus takeAddressToken(const std::string& kind, const std::string& group, double now,
                               const BudgetRule& rule, bool* taken) override {
    *taken = budgets(kind).take(group, now, rule, widerGroups(group));
    return StoreStatus::ok;
  }

  StoreStatus giveBackAddressToken(const std::string& kind, const std::string& group,
                                   const BudgetRule& rule) override {
    budgets(kind).giveBack(group, rule, widerGroups(group));
    return StoreStatus::ok;
  }

  StoreStatus purgeTransfers(std::int64_t now, std::int64_t keepSeconds, int limit, int* removed) override {
    const std::int64_t endedBefore = now - keepSeconds;
    std::lock_guard write(writeMutex_);
    return withConnection([&](Connection& c) { return c.purgeTransfers(endedBefore, limit, removed); });
  }

  StoreStatus purgeUnregisteredMembers(std::int64_t now, std::int64_t keepSeconds, int limit,
                                       int* removed) override {
    const std::int64_t createdBefore = now - keepSeconds;
    std::lock_guard write(writeMutex_);
    return withConnection([&](Connection& c) {
      return c.purgeUnregistered(
          createdBefore, limit, [&](std::int64_t id) { members_.evict(id); }, removed);
    });
  }

  StoreStatus purgeAddressBudgets(double now, int limit, int* removed) override {
    *removed = 0;
    std::lock_guard lock(budgetsMutex_);
    for (auto& [kind, buckets] : budgets_) *removed += buckets.purge(now, limit - *removed);
    return StoreStatus::ok;
  }

  // Gives -1 when no connection can be had or the query fails, so that 0 still means an empty
  // store.
  std::int64_t countMembers() override {
    std::int64_t n = -1;
    withConnection([&](Connection& c) {
      n = c.count();
      return StoreStatus::ok;
    });
    return n;
  }

 private:
  struct PendingSignup {
    NewMember member;
    CreatedMember done;
  };

  // The one writer of sign-ups: whatever gathered while the last commit was written goes in the
  // next transaction, so one fsync answers many sign-ups. Each is answered after the commit that
  // holds it, with its id, or failed with all the others of a transaction that did not commit.
  void writeSignups() {
    for (;;) {
      std::vector<PendingSignup> batch;
      {
        std::unique_lock lock(signupMutex_);
        signupReady_.wait(lock, [&] { return stopping_ || !signups_.empty(); });
        if (signups_.empty()) return;  // stopping, nothing left
        std::size_t n = std::min(signups_.size(), settings_.signupBatch);
        batch.assign(std::make_move_iterator(signups_.begin()),
                     std::make_move_iterator(signups_.begin() + long(n)));
        signups_.erase(signups_.begin(), signups_.begin() + long(n));
      }
      if (settings_.beforeSignupCommit) settings_.beforeSignupCommit();
      std::vector<std::int64_t> ids(batch.size(), 0);
      StoreStatus status;
      {
        std::lock_guard write(writeMutex_);
        status = withConnection([&](Connection& c) { return c.createAll(batch, &ids); });
      }
      if (status == StoreStatus::ok) commits_.fetch_add(1, std::memory_order_relaxed);
      for (std::size_t i = 0; i < batch.size(); ++i)
        batch[i].done(status, status == StoreStatus::ok ? ids[i] : 0);
    }
  }

  template <typename F>
  StoreStatus withConnection(F&& work) {
    std::unique_ptr<Connection> c = acquire();
    if (!c) return StoreStatus::failed;
    StoreStatus status = work(*c);
    // Locked only to put the connection back, so the pool stays free for other threads while work
    // runs.
    std::lock_guard lock(poolMutex_);
    idle_.push_back(std::move(c));
    return status;
  }

  std::unique_ptr<Connection> acquire() {
    {
      std::lock_guard lock(poolMutex_);
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
      }
    }
    // Opened outside the lock, because opening and preparing are slow. The pool thus grows to the
    // largest number of simultaneous calls and does not shrink.
    auto c = std::make_unique<Connection>();
    if (!c->open(file_, nullptr) || !c->prepareAll(nullptr)) return nullptr;
    return c;
  }

  TokenBuckets& budgets(const std::string& kind) {
    std::lock_guard lock(budgetsMutex_);
    return budgets_.try_emplace(kind, settings_.budgetEntries).first->second;
  }

  // The networks around an address group ("2001:db8:1:2::/64"): its /48 and /32 (IPv4: /16, /8).
  static std::vector<std::string> widerGroups(const std::string& group) {
    std::string address = group.substr(0, group.find('/'));
    return {addressGroup(address, 16, 48), addressGroup(address, 8, 32)};
  }

  std::string file_;
  int lockFd_;  // holds the folder's lock while open
  SqliteSettings settings_;
  mutable std::mutex signupMutex_;
  std::condition_variable signupReady_;
  std::deque<PendingSignup> signups_;
  bool stopping_ = false;
  std::atomic<std::uint64_t> commits_{0};
  std::thread writer_;
  MemberCache members_;
  std::mutex budgetsMutex_;
  std::unordered_map<std::string, TokenBuckets> budgets_;
  std::mutex poolMutex_;
  // Taken before poolMutex_ wherever both are held; the reverse order could deadlock.
  std::mutex writeMutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

// The folder is one process's: its members and budgets are kept in that process's memory, so a
// second process on it would answer from stale members and count budgets apart. The lock file
// holds an exclusive lock for as long as the store is open (the system drops it when the process
// ends, however it ends) and the holder's process id, for the refusal's message. -1 with *error
// when another holds it.
int lockFolder(const std::filesystem::path& dir, std::string* error) {
  const std::string path = (dir / "lock").string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int why = errno;
    char text[32] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    std::string holder(text, n > 0 ? std::size_t(n) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    if (why != EWOULDBLOCK) {
      *error = "cannot lock " + path + ": " + std::strerror(why);
    } else {
      *error = "the data folder " + dir.string() + " is in use by " +
               (holder.empty() ? std::string("another process") : "process " + holder) +
               " (one server process per folder)";
    }
    return -1;
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::filesystem::path& dir, std::string* error,
                                           SqliteSettings settings) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    // The store and the secret are the server's alone.
    if (!ec) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  }
  if (ec) {
    if (error) *error = "cannot create data folder: " + ec.message();
    return nullptr;
  }
  std::string why;
  int lockFd = lockFolder(dir, &why);
  if (lockFd < 0) {
    if (error) *error = why;
    return nullptr;
  }
  const std::string file = (dir / "members.db").string();
  // Made first with owner-only access: SQLite keeps an existing file's mode and gives its WAL the same.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  auto storage = std::make_unique<SqliteStorage>(file, lockFd, settings);
  if (!storage->init(&why)) {
    if (error) *error = "cannot open store: " + why;
    return nullptr;
  }
  storage->startWriter();
  return storage;
}

}  // namespace velmora::server
