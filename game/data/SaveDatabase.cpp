#include "data/SaveDatabase.h"
#include "data/SaveDatabaseSqlite.h"

#include "data/SaveCipher.h"
#include "data/SaveVfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_set>

namespace velmora::save {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSaveTables[] = {"status", "book",      "power",        "seed",
                                       "unit",   "furniture", "furniture_set"};

// A rename is sure to survive a power cut only once the directory itself is flushed. A bare name
// such as "save.db" has no parent path, so "." is synced; failures are ignored.
void syncDirectoryOf(const std::string& path) {
  fs::path dir = fs::path(path).parent_path();
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool startsWithClearHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  // The literal has 15 characters, so comparing 16 bytes includes its terminating NUL, which
  // SQLite's header has as well.
  return in.gcount() == 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
}

bool holdsSaveTables(sqlite3* db) {
  for (const char* table : kSaveTables) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?;",
                           -1, &stmt, nullptr) != SQLITE_OK) {
      return false;
    }
    sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
    bool found = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 1;
    sqlite3_finalize(stmt);
    if (!found) return false;
  }
  return true;
}

// Only errors of the moment (locks, I/O, permissions, memory) leave a file alone for a later try.
// Any other refusal of a file that opened ("unsupported file format", a corrupt page, a schema
// that does not parse) will be the same on every start, so the file is damaged: kept aside, and
// the game starts afresh instead of running on a file it can never save to.
// Connections on which a statement failed (main thread only, like every save).
std::unordered_set<sqlite3*>& failedConnections() {
  static std::unordered_set<sqlite3*> connections;
  return connections;
}

// Extended codes carry the primary code in their low byte: SQLITE_IOERR_READ is 266, and 266 &
// 0xff is 10, SQLITE_IOERR, which gives Unavailable.
FileState stateOfError(int code, const std::string& path) {
  switch (code & 0xff) {
    // The cipher VFS shows no valid header when the key does not fit, so a wrong passphrase ends
    // here; a readable header on disk means the file was never encrypted.
    case SQLITE_NOTADB: return startsWithClearHeader(path) ? FileState::Damaged : FileState::WrongKey;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_PERM:
    case SQLITE_AUTH: return FileState::Unavailable;
    default: return FileState::Damaged;
  }
}

}  // namespace

const char* describe(FileState state) {
  switch (state) {
    case FileState::Missing: return "no such file";
    case FileState::Valid: return "valid save file";
    case FileState::WrongKey: return "cannot be decrypted with this passphrase (wrong passphrase, or not a save file)";
    case FileState::Damaged: return "damaged or not a save file";
    case FileState::Unavailable: return "cannot be read now";
  }
  return "";
}

namespace {

sqlite3* openConnection(const Location& where, bool create) {
  std::string vfs;
  if (!where.plain) {
    vfs = cipherVfsName(where.passphrase, where.baseVfs);
    if (vfs.empty()) return nullptr;
  }
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(where.path.c_str(), &db, flags, where.plain ? nullptr : vfs.c_str()) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  // Temporary tables and indices stay in memory: they would bypass the cipher on disk.
  sqlite3_exec(db, "PRAGMA temp_store=MEMORY;", nullptr, nullptr, nullptr);
  return db;
}

// A file in WAL mode (made so by another SQLite tool) cannot be read on a normal connection: the
// cipher has no shared memory for the log's index. It is opened in exclusive locking mode, which
// keeps that index in the heap, and put back into the game's rollback journal mode, which folds the
// log into the file and deletes it. True when the file is in rollback mode now.
bool leaveWalMode(const Location& where) {
  sqlite3* db = openConnection(where, false);
  if (db == nullptr) return false;
  bool done = false;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA journal_mode=DELETE;", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    done = mode != nullptr && std::strcmp(mode, "delete") == 0;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return done;
}

// SQLite refuses a WAL-mode file on a connection without shared memory with SQLITE_CANTOPEN at
// its first read.
bool refusedForWal(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA schema_version;", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return (sqlite3_extended_errcode(db) & 0xff) == SQLITE_CANTOPEN && rc != SQLITE_ROW;
}

}  // namespace

Database* openDatabase(const Location& where, bool create) {
  sqlite3* db = openConnection(where, create);
  if (db == nullptr || where.plain || !refusedForWal(db)) return databaseOf(db);
  sqlite3_close(db);
  if (!leaveWalMode(where)) return nullptr;
  return databaseOf(openConnection(where, create));
}

void closeDatabase(Database* handle) {
  sqlite3* db = sqliteOf(handle);
  // A later connection may get the same address and would start out as failed if the entry stayed.
  failedConnections().erase(db);
  sqlite3_close(db);
}

FileState inspectFile(const Location& where) {
  std::error_code error;
  if (!fs::exists(where.path, error)) return error ? FileState::Unavailable : FileState::Missing;
  if (fs::file_size(where.path, error) == 0 && !error) return FileState::Damaged;
  // Opening does not read the content yet; a wrong key or corruption first shows in the quick
  // check, at prepare or at step.
  Database* handle = openDatabase(where, false);
  if (handle == nullptr) return FileState::Unavailable;
  sqlite3* db = sqliteOf(handle);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &stmt, nullptr);
  FileState state = FileState::Valid;
  if (rc != SQLITE_OK) {
    state = stateOfError(sqlite3_extended_errcode(db), where.path);
  } else {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // A sound file yields the single row "ok"; otherwise the first row already describes a
      // problem, so one step is enough.
      if (text == nullptr || std::strcmp(text, "ok") != 0) state = FileState::Damaged;
    } else {
      state = stateOfError(sqlite3_extended_errcode(db), where.path);
    }
    sqlite3_finalize(stmt);
    if (state == FileState::Valid && !holdsSaveTables(db)) state = FileState::Damaged;
  }
  closeDatabase(handle);
  return state;
}

std::string setAside(const std::string& path) {
  std::error_code error;
  std::string target = path + ".damaged";
  for (int n = 1; fs::exists(target, error) && n < 1000; ++n) {
    target = path + ".damaged." + std::to_string(n);
  }
  fs::rename(path, target, error);
  if (error) return std::string();
  for (const char* beside : {"-journal", "-wal"})
    if (fs::exists(path + beside, error)) fs::rename(path + beside, target + beside, error);
  syncDirectoryOf(path);
  return target;
}

bool createFile(const Location& where, const std::function<void(Database*)>& fill) {
  Location fresh = where;
  fresh.path = where.path + ".new";
  std::error_code error;
  // Leftovers of an interrupted run go first: O_EXCL needs the name free, and a stale journal
  // could be rolled back into the new file.
  fs::remove(fresh.path, error);
  fs::remove(fresh.path + "-journal", error);
  // Made first with owner-only access: SQLite keeps an existing file's mode, and gives its
  // journal the same one.
  int fd = ::open(fresh.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  Database* db = openDatabase(fresh, true);
  if (db == nullptr) return false;
  bool ok = sqlite3_exec(sqliteOf(db), "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (ok) {
    fill(db);
    // The failure mark must be read before closeDatabase erases it; without the commit, closing
    // rolls the transaction back.
    ok = !failed(db) && sqlite3_exec(sqliteOf(db), "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  closeDatabase(db);
  if (ok) {
    fs::rename(fresh.path, where.path, error);
    ok = !error;
  }
  if (!ok) {
    fs::remove(fresh.path, error);
    return false;
  }
  syncDirectoryOf(where.path);
  return true;
}

void execute(Database* handle, const char* sql) {
  if (failed(handle)) return;
  sqlite3* db = sqliteOf(handle);
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) failedConnections().insert(db);
}

int queryInt(Database* handle, const char* sql) {
  if (failed(handle)) return 0;
  sqlite3* db = sqliteOf(handle);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    failedConnections().insert(db);
    return 0;
  }
  int rc = sqlite3_step(stmt);
  int value = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
  // A query without rows ends in SQLITE_DONE and gives 0 without marking the connection.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) failedConnections().insert(db);
  sqlite3_finalize(stmt);
  return value;
}

bool failed(Database* db) { return failedConnections().count(sqliteOf(db)) != 0; }

}  // namespace velmora::save
