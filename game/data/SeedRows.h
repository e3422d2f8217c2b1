// The save file's seed rows: one row per seed kind, its type the kind less one, its num the stock.
// A kind added to the tables after a file was made has no row in it; writing makes the row.
#pragma once

#include <cstdint>
#include <span>

#include "data/SaveDatabase.h"

namespace velmora::save {

// Writes the stock of kinds 1 … stock.size() (kind k at index k - 1), inside the caller's
// transaction: each row is updated, or made when the file holds none for its kind.
void writeSeedRows(Database* db, std::span<const std::int32_t> stock);

}  // namespace velmora::save
