// The saved part of the game state as one JSON object, keyed by GameData's field names: coin,
// tutoStep, shineLevel, waterLevel, madLevel, seedNum (one number per seed kind), units (objects with
// madIndex, nowGrowStep, nextGrowStep, nowUnitGrow, seedType, growType, unitPrice, growUp), book (kind ->
// count), furniture (type -> ids), floorId, wallId, chestId, attachmentId, tableId and chestPos,
// attachmentPos, tablePos (objects with x and y). Used by state dumps and the save-file tool.
#pragma once

#include <string>

class GameData;

namespace velmora::save {

std::string gameDataToJson(const GameData& data, bool pretty = true);

// Replaces the saved part of `data` with the state in `json`. Every key above must be present
// once, with the right type and a value the game can hold: coins 0 to GameData::kCoinCap,
// tutorial step 0 to kLastTutoStep, levels 1 to kLevelCap, one to kSeedKinds seed stocks (kinds
// the state does not hold, added to the tables since it was written, get 0) not negative, book
// counts not negative, units in slots 0 to kSlots - 1 (one each) of seed kinds 1 to kSeedKinds,
// stage seed to withered, steps and price not negative. Unit kinds (of units and of the book) and
// furniture ids with their types must be named by the content tables, each owned piece once, and
// each piece in use one of the owned pieces of its type. No object may hold a key twice. On error
// `data` is left unchanged and `error` says what is wrong. Every state that comes from outside (the
// save tool's import, a game received from another phone) is checked here.
bool gameDataFromJson(const std::string& json, GameData& data, std::string& error);

// The first top-level key whose value differs between two states written by gameDataToJson, or
// "" when they are equal. Tells which field a file did not keep as it was given.
std::string firstDifference(const std::string& wantedJson, const std::string& gotJson);

}  // namespace velmora::save
