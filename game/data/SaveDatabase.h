// Opening, checking and creating the encrypted save database file. The statements themselves are
// GameData's; this file knows how a connection is set up and what state a file on disk is in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velmora::save {

// An open connection to a save file (what it is made of is the save database's own business).
struct Database;

struct Location {
  std::string path;
  std::string passphrase;
  bool plain = false;  // unencrypted SQLite (comparison measurements only)
  std::string baseVfs = {};  // the VFS under the cipher; empty: the system's default
};

enum class FileState {
  Missing,      // no file at the path
  Valid,        // opens, decrypts, passes SQLite's quick check and holds the save tables
  WrongKey,     // does not decrypt with this passphrase (or is not a save file at all)
  Damaged,      // decrypts but is corrupt, empty, unencrypted or lacks the save tables
  Unavailable,  // could not be examined now (permissions, I/O error, locked)
};

const char* describe(FileState state);

// An open connection set up for the save file, or null. `create` allows a new file.
Database* openDatabase(const Location& where, bool create);
void closeDatabase(Database* db);

FileState inspectFile(const Location& where);

// Moves the file (and a journal beside it) to the first free name "<path>.damaged",
// "<path>.damaged.1", ... Returns the new path, or "" when nothing was moved.
std::string setAside(const std::string& path);

// Builds a new file at `where.path` atomically: `fill` runs on a connection to a temporary file
// inside one transaction, which is committed and then renamed over the path. False on failure
// (the path is then left as it was).
bool createFile(const Location& where, const std::function<void(Database*)>& fill);

// Runs one statement. Once a statement on a connection has failed, later ones are not run and
// failed(db) tells so: after an I/O error or a full disk SQLite may have rolled the transaction
// back already, and the statements that followed would each commit on their own, leaving half a
// save on disk.
void execute(Database* db, const char* sql);
// The first column of the first row of a query, or 0 when it fails (which also counts as failed).
int queryInt(Database* db, const char* sql);
// Whether a statement on this connection has failed since it was opened.
bool failed(Database* db);

}  // namespace velmora::save
