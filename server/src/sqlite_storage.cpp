#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "storage.h"

namespace velmora::server {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS members ("
    " member_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key_digest BLOB NOT NULL,"
    " app_version TEXT NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " registered_at INTEGER);";

constexpr const char* kInsert = "INSERT INTO members (key_digest, app_version, created_at) VALUES (?, ?, ?)";
constexpr const char* kFind = "SELECT key_digest, registered_at IS NOT NULL FROM members WHERE member_id = ?";
constexpr const char* kRegister =
    "UPDATE members SET registered_at = COALESCE(registered_at, ?) WHERE member_id = ?";
constexpr const char* kCount = "SELECT COUNT(*) FROM members";

// One open database with its prepared statements; used by one thread at a time.
class Connection {
 public:
  ~Connection() {
    for (sqlite3_stmt* s : {insert_, find_, register_, count_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  bool open(const std::string& file, std::string* error) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) return fail(error);
    sqlite3_busy_timeout(db_, 5000);
    // FULL makes every answered change survive a crash of the process or of the machine.
    const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";
    if (sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(error);
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return fail(error);
    return prepare(kInsert, &insert_, error) && prepare(kFind, &find_, error) &&
           prepare(kRegister, &register_, error) && prepare(kCount, &count_, error);
  }

  // SQLite's quick check of the whole file: a damaged store is refused before any write lands in
  // a broken table.
  bool quickCheck(const std::string& file, std::string* error) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) return fail(error);
    std::string first;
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
    Reset reset{insert_};
    sqlite3_bind_blob(insert_, 1, m.keyDigest.data(), int(m.keyDigest.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_, 2, m.appVersion.data(), int(m.appVersion.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert_, 3, m.createdAt);
    if (sqlite3_step(insert_) != SQLITE_DONE) return StoreStatus::failed;
    *id = sqlite3_last_insert_rowid(db_);
    return StoreStatus::ok;
  }

  StoreStatus find(std::int64_t id, MemberRecord* out) {
    Reset reset{find_};
    sqlite3_bind_int64(find_, 1, id);
    int rc = sqlite3_step(find_);
    if (rc == SQLITE_DONE) return StoreStatus::notFound;
    if (rc != SQLITE_ROW) return StoreStatus::failed;
    out->id = id;
    const void* blob = sqlite3_column_blob(find_, 0);
    out->keyDigest.assign(static_cast<const char*>(blob), std::size_t(sqlite3_column_bytes(find_, 0)));
    out->registered = sqlite3_column_int(find_, 1) != 0;
    return StoreStatus::ok;
  }

  StoreStatus markRegistered(std::int64_t id, std::int64_t now) {
    Reset reset{register_};
    sqlite3_bind_int64(register_, 1, now);
    sqlite3_bind_int64(register_, 2, id);
    if (sqlite3_step(register_) != SQLITE_DONE) return StoreStatus::failed;
    return sqlite3_changes(db_) == 0 ? StoreStatus::notFound : StoreStatus::ok;
  }

  std::int64_t count() {
    Reset reset{count_};
    return sqlite3_step(count_) == SQLITE_ROW ? sqlite3_column_int64(count_, 0) : -1;
  }

 private:
  struct Reset {
    sqlite3_stmt* stmt;
    ~Reset() {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
  };

  bool prepare(const char* sql, sqlite3_stmt** stmt, std::string* error) {
    if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) != SQLITE_OK) return fail(error);
    return true;
  }

  bool fail(std::string* error) {
    if (error) *error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* register_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
};

// Request threads borrow a connection from the pool, so each thread reads in parallel through its
// own connection; writes are serialised in-process so that they never wait on SQLite's busy lock.
class SqliteStorage : public Storage {
 public:
  explicit SqliteStorage(std::string file) : file_(std::move(file)) {}

  bool init(std::string* error) {
    auto first = std::make_unique<Connection>();
    if (!first->open(file_, error)) return false;
    if (!first->quickCheck(file_, error)) return false;
    idle_.push_back(std::move(first));
    return true;
  }

  StoreStatus createMember(const NewMember& member, std::int64_t* id) override {
    std::lock_guard write(writeMutex_);
    return withConnection([&](Connection& c) { return c.create(member, id); });
  }

  StoreStatus findMember(std::int64_t id, MemberRecord* out) override {
    return withConnection([&](Connection& c) { return c.find(id, out); });
  }

  StoreStatus markRegistered(std::int64_t id, std::int64_t now) override {
    std::lock_guard write(writeMutex_);
    return withConnection([&](Connection& c) { return c.markRegistered(id, now); });
  }

  std::int64_t countMembers() override {
    std::int64_t n = -1;
    withConnection([&](Connection& c) {
      n = c.count();
      return StoreStatus::ok;
    });
    return n;
  }

 private:
  template <typename F>
  StoreStatus withConnection(F&& work) {
    std::unique_ptr<Connection> c = acquire();
    if (!c) return StoreStatus::failed;
    StoreStatus status = work(*c);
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
    auto c = std::make_unique<Connection>();
    if (!c->open(file_, nullptr)) return nullptr;
    return c;
  }

  std::string file_;
  std::mutex poolMutex_;
  std::mutex writeMutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::filesystem::path& dir, std::string* error) {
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
  const std::string file = (dir / "members.db").string();
  // Made first with owner-only access: SQLite keeps an existing file's mode and gives its WAL the same.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  auto storage = std::make_unique<SqliteStorage>((dir / "members.db").string());
  std::string why;
  if (!storage->init(&why)) {
    if (error) *error = "cannot open store: " + why;
    return nullptr;
  }
  return storage;
}

}  // namespace velmora::server
