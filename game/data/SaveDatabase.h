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

// Runs one statement, ignoring its result (a failing statement changes nothing).
void execute(Database* db, const char* sql);
// The first column of the first row of a query, or 0 when it fails.
int queryInt(Database* db, const char* sql);

}  // namespace velmora::save
