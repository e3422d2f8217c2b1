// The SQLite connection behind a save::Database, for the two files that run statements on it
// (SaveDatabase.cpp and GameDataDb.cpp). No header of the game includes this one.
#pragma once

#include <sqlite3.h>

#include "data/SaveDatabase.h"

namespace velmora::save {

// A Database is a SQLite connection under the game's own name; these turn one into the other.
inline sqlite3* sqliteOf(Database* db) { return reinterpret_cast<sqlite3*>(db); }
inline Database* databaseOf(sqlite3* db) { return reinterpret_cast<Database*>(db); }

}  // namespace velmora::save
