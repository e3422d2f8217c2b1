/*
 * Stores the stock as one upsert per index: stock[2] = 7 inserts row (2, 7), or sets num to 7
 * where type 2 exists.
 */
#include "data/SeedRows.h"

#include <cstdio>

namespace velmora::save {

void writeSeedRows(Database* db, std::span<const std::int32_t> stock) {
  for (std::size_t type = 0; type < stock.size(); ++type) {
    char sql[160];
    std::snprintf(sql, sizeof sql,
                  "INSERT INTO seed VALUES( %zu, %d ) ON CONFLICT(type) DO UPDATE SET num=excluded.num;",
                  type, stock[type]);
    execute(db, sql);
  }
}

}  // namespace velmora::save
