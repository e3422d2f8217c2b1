/*
 * Writes a GameData as JSON text, reads such text back into a GameData, and names the first
 * top-level key in which two such texts differ. Writing passes through one template that serves
 * both the indented and the compact writer. Reading parses the text, then checks it section by
 * section into local variables, with the content tables deciding which unit kinds and furniture
 * ids exist. The GameData is touched only after the last check, so a refused text leaves it as it
 * was. Both directions share two lists of key names, whose order ties a name to its position in
 * the value arrays.
 */
#include "data/GameDataJson.h"

#include "data/ContentKinds.h"
#include "data/GameData.h"
#include "data/SavedUnit.h"

#include <velmora/json_limits.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

namespace velmora::save {
namespace {

// The position in this list is the field's index in both directions: writeState fills its array in
// this order, and gameDataFromJson uses fixed indexes, such as ints[0] for coin and ints[5] for
// floorId. Inserting or moving a name means changing the range checks, the in-use table and the
// setter calls along with it.
constexpr const char* kIntFields[] = {"coin",    "tutoStep", "shineLevel",   "waterLevel",
                                      "madLevel", "floorId", "wallId",       "chestId",
                                      "attachmentId", "tableId"};
// Paired by position with the value array in writeState and with the target pointers in
// gameDataFromJson. growUp is not listed because it is a boolean, written and read on its own.
constexpr const char* kUnitIntFields[] = {"madIndex", "nowGrowStep", "nextGrowStep", "nowUnitGrow",
                                          "seedType", "growType",    "unitPrice"};

// A template because RapidJSON's Writer and PrettyWriter share no virtual interface; a call
// through a base type would lose the indentation.
template <class Writer>
void writePoint(Writer& w, const char* name, engine::Vec2 p) {
  w.Key(name);
  w.StartObject();
  for (auto [key, value] : {std::pair{"x", p.x}, std::pair{"y", p.y}}) {
    w.Key(key);
    // Whole values go out as integers, so 12.0 becomes 12 and 12.5 stays 12.5. The 2e9 limit lies
    // below the largest int, 2147483647, which keeps the cast to int defined.
    if (std::floor(value) == value && std::fabs(value) < 2e9f) {
      w.Int(int(value));
    } else {
      w.Double(double(value));
    }
  }
  w.EndObject();
}

template <class Writer>
void writeState(Writer& w, const GameData& d) {
  w.StartObject();
  // Same order as kIntFields; a swap here would still compile and would store values under the
  // wrong names.
  const int ints[] = {d.getCoin(),    d.getTutoStep(), d.getShineLevel(),  d.getWaterLevel(),
                      d.getMadLevel(), d.getFloorId(),  d.getWallId(),      d.getChestId(),
                      d.getAttachmentId(), d.getTableId()};
  for (std::size_t i = 0; i < std::size(kIntFields); ++i) {
    w.Key(kIntFields[i]);
    w.Int(ints[i]);
  }
  w.Key("seedNum");
  w.StartArray();
  for (int n : d.seedNum) w.Int(n);
  w.EndArray();
  w.Key("units");
  w.StartArray();
  for (const auto& unit : d.units) {
    // Same order as kUnitIntFields. The growth stage is an enumeration in the unit and is stored
    // as its number.
    const int values[] = {unit->getMadIndex(),  unit->getNowGrowStep(), unit->getNextGrowStep(),
                          int(unit->getNowUnitGrow()), unit->getSeedType(), unit->getGrowType(),
                          unit->getUnitPrice()};
    w.StartObject();
    for (std::size_t i = 0; i < std::size(kUnitIntFields); ++i) {
      w.Key(kUnitIntFields[i]);
      w.Int(values[i]);
    }
    w.Key("growUp");
    w.Bool(unit->getGrowUp());
    w.EndObject();
  }
  w.EndArray();
  w.Key("book");
  w.StartObject();
  for (const auto& [kind, count] : d.book) {
    // JSON keys must be strings, so the number is written as text; intKey turns it back when
    // reading.
    w.Key(std::to_string(kind).c_str());
    w.Int(count);
  }
  w.EndObject();
  w.Key("furniture");
  w.StartObject();
  for (const auto& [type, ids] : d.furniture) {
    w.Key(std::to_string(type).c_str());
    w.StartArray();
    for (int id : ids) w.Int(id);
    w.EndArray();
  }
  w.EndObject();
  writePoint(w, "chestPos", d.getChestPos());
  writePoint(w, "attachmentPos", d.getAttachmentPos());
  writePoint(w, "tablePos", d.getTablePos());
  w.EndObject();
}

// Turns an object key back into a number and accepts it only if the whole text is used: "12" gives
// 12, while "" and "12a" are refused. On failure out keeps its old value.
bool intKey(const rapidjson::Value& name, int& out) {
  const char* text = name.GetString();
  char* end = nullptr;
  // strtol reports overflow through errno but does not reset it on success, so an old error would
  // otherwise make a good key fail.
  errno = 0;
  long value = std::strtol(text, &end, 10);
  // Where long has 64 bits, a key such as "3000000000" converts without an error, and only the
  // comparison with the 32-bit limits refuses it.
  if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
    return false;
  }
  out = int(value);
  return true;
}

// A value the game can hold; the error names it and its range.
bool inRange(int value, int lowest, int highest, const std::string& name, std::string& error) {
  // Both ends are allowed. error is written only on failure, so calls can be chained with || and
  // the first failing one leaves its message.
  if (value >= lowest && value <= highest) return true;
  error = name + " must be from " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not " +
          std::to_string(value);
  return false;
}

constexpr int kLargest = INT32_MAX;

bool readInt(const rapidjson::Value& object, const char* key, int& out, std::string& error,
             const std::string& where) {
  auto member = object.FindMember(key);
  // IsInt holds only for whole numbers that fit 32 bits: 3000000000 is refused, and so is 3.0,
  // which RapidJSON keeps as a double.
  if (member == object.MemberEnd() || !member->value.IsInt()) {
    error = where + "\"" + key + "\" must be an integer";
    return false;
  }
  out = member->value.GetInt();
  return true;
}

// A key that one object holds twice, anywhere in the value, or "". RapidJSON keeps both and finds
// the first, so a second value would be silently ignored.
std::string firstDuplicateKey(const rapidjson::Value& value) {
  if (value.IsArray()) {
    for (const auto& item : value.GetArray())
      if (std::string key = firstDuplicateKey(item); !key.empty()) return key;
  } else if (value.IsObject()) {
    // The views point into the document's own strings, so nothing is copied; they stay valid
    // because the document is not changed during the search.
    std::set<std::string_view> seen;
    for (const auto& member : value.GetObject()) {
      const std::string_view name(member.name.GetString(), member.name.GetStringLength());
      if (!seen.insert(name).second) return std::string(name);
      // Depth first: in {"a":{"x":1,"x":2},"a":3} the result is "x", because the first "a" is
      // searched before the second one is reached.
      if (std::string key = firstDuplicateKey(member.value); !key.empty()) return key;
    }
  }
  return {};
}

// Furniture type numbers as they appear in the keys of "furniture" and in the types of the content
// tables.
constexpr int kFloor = 1, kWall = 2, kChest = 3, kAttachment = 4, kTable = 5;

// This is 2^24, itself allowed. The next integer, 16777217, would turn into 16777216 when stored
// as a float.
constexpr double kLargestPosition = 16777216.0;

bool readPoint(const rapidjson::Value& object, const char* key, engine::Vec2& out,
               std::string& error) {
  auto member = object.FindMember(key);
  if (member == object.MemberEnd() || !member->value.IsObject()) {
    error = std::string("\"") + key + "\" must be an object with x and y";
    return false;
  }
  const rapidjson::Value& p = member->value;
  // Both axes are checked for presence and type before any value is read, since p[axis] below
  // requires the member to exist.
  for (const char* axis : {"x", "y"}) {
    auto m = p.FindMember(axis);
    if (m == p.MemberEnd() || !m->value.IsNumber()) {
      error = std::string("\"") + key + "." + axis + "\" must be a number";
      return false;
    }
  }
  for (const char* axis : {"x", "y"}) {
    // Positions are kept as floats and read back as integers: beyond 2^24 a float no longer holds
    // every integer, and non-finite values cannot be stored at all.
    double v = p[axis].GetDouble();
    if (!std::isfinite(v) || std::fabs(v) > kLargestPosition) {
      error = std::string("\"") + key + "." + axis + "\" must be within -16777216 ... 16777216";
      return false;
    }
  }
  // Written only once both axes have passed, so a failed call leaves out as it was.
  out = engine::Vec2(float(p["x"].GetDouble()), float(p["y"].GetDouble()));
  return true;
}

}  // namespace

std::string gameDataToJson(const GameData& data, bool pretty) {
  rapidjson::StringBuffer buffer;
  if (pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    writeState(writer, data);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writeState(writer, data);
  }
  return std::string(buffer.GetString(), buffer.GetSize());
}

bool gameDataFromJson(const std::string& json, GameData& data, std::string& error) {
  rapidjson::Document doc;
  // parse returns an empty string on success and the reason otherwise.
  if (std::string why = velmora::json::parse(doc, json); !why.empty()) {
    error = "JSON parse error: " + why;
    return false;
  }
  if (!doc.IsObject()) {
    error = "the state must be a JSON object";
    return false;
  }
  if (std::string key = firstDuplicateKey(doc); !key.empty()) {
    error = "the key \"" + key + "\" appears twice in one object";
    return false;
  }
  // Needed by the units, book and furniture checks below. Without the tables no kind or id could
  // be confirmed, so the whole state is refused.
  const std::optional<ContentKinds> kinds = readContentKinds();
  if (!kinds) {
    error = "the content tables (tumbit.plist, furniture.plist) cannot be read to check the state";
    return false;
  }

  int ints[std::size(kIntFields)];
  for (std::size_t i = 0; i < std::size(kIntFields); ++i) {
    if (!readInt(doc, kIntFields[i], ints[i], error, "")) return false;
  }
  if (!inRange(ints[0], 0, GameData::kCoinCap, "\"coin\"", error) ||
      !inRange(ints[1], 0, GameData::kLastTutoStep, "\"tutoStep\"", error))
    return false;
  // Indexes 2 to 4 are the three levels. The ids at 5 to 9 have no range of their own; they are
  // checked further down against the owned furniture.
  for (std::size_t i = 2; i <= 4; ++i)
    if (!inRange(ints[i], 1, GameData::kLevelCap, std::string("\"") + kIntFields[i] + "\"", error))
      return false;

  // A game from a phone whose tables had fewer seed kinds holds none of the kinds added since.
  const std::string seedShape =
      "\"seedNum\" must be an array of 1 to " + std::to_string(GameData::kSeedKinds) + " integers";
  auto seeds = doc.FindMember("seedNum");
  // The upper limit on the size also keeps the index into the fixed seedNum array below within
  // bounds.
  if (seeds == doc.MemberEnd() || !seeds->value.IsArray() || seeds->value.Empty() ||
      seeds->value.Size() > GameData::kSeedKinds) {
    error = seedShape;
    return false;
  }
  // Starts as zeros, so a shorter list leaves the remaining kinds at 0: [4, 2] fills the first two
  // entries only.
  std::array<std::int32_t, GameData::kSeedKinds> seedNum{};
  for (rapidjson::SizeType i = 0; i < seeds->value.Size(); ++i) {
    if (!seeds->value[i].IsInt()) {
      error = seedShape;
      return false;
    }
    seedNum[i] = seeds->value[i].GetInt();
    if (!inRange(seedNum[i], 0, kLargest, "\"seedNum\"[" + std::to_string(i) + "]", error)) return false;
  }

  auto unitList = doc.FindMember("units");
  if (unitList == doc.MemberEnd() || !unitList->value.IsArray()) {
    error = "\"units\" must be an array";
    return false;
  }
  std::vector<SavedUnit> unitFields;
  for (rapidjson::SizeType n = 0; n < unitList->value.Size(); ++n) {
    const rapidjson::Value& u = unitList->value[n];
    const std::string where = "units[" + std::to_string(n) + "]: ";
    if (!u.IsObject()) {
      error = where + "must be an object";
      return false;
    }
    SavedUnit fields;
    // Pointers in the order of kUnitIntFields, so that one loop can fill the differently named
    // members.
    int* targets[] = {&fields.madIndex, &fields.nowGrowStep, &fields.nextGrowStep,
                      &fields.nowUnitGrow, &fields.seedType,    &fields.growType,
                      &fields.unitPrice};
    for (std::size_t i = 0; i < std::size(kUnitIntFields); ++i) {
      if (!readInt(u, kUnitIntFields[i], *targets[i], error, where)) return false;
    }
    auto growUp = u.FindMember("growUp");
    if (growUp == u.MemberEnd() || !growUp->value.IsBool()) {
      error = where + "\"growUp\" must be true or false";
      return false;
    }
    fields.growUp = growUp->value.GetBool();
    if (fields.nowUnitGrow < UNIT_GROW_SEED || fields.nowUnitGrow > UNIT_GROW_WITHERED) {
      error = where + "\"nowUnitGrow\" must be a stage from " + std::to_string(UNIT_GROW_SEED) + " to " +
              std::to_string(UNIT_GROW_WITHERED);
      return false;
    }
    if (kinds->unitKinds.count(fields.growType) == 0) {
      error = where + "\"growType\" " + std::to_string(fields.growType) + " is no unit kind of the tables";
      return false;
    }
    if (!inRange(fields.madIndex, 0, GameData::kSlots - 1, where + "\"madIndex\"", error) ||
        !inRange(fields.seedType, 1, GameData::kSeedKinds, where + "\"seedType\"", error) ||
        !inRange(fields.nowGrowStep, 0, kLargest, where + "\"nowGrowStep\"", error) ||
        !inRange(fields.nextGrowStep, 0, kLargest, where + "\"nextGrowStep\"", error) ||
        !inRange(fields.unitPrice, 0, kLargest, where + "\"unitPrice\"", error))
      return false;
    // Slots are already known to lie in 0 to kSlots - 1, so refusing a repeated slot also limits
    // the list to kSlots units and keeps this scan short.
    for (const SavedUnit& other : unitFields) {
      if (other.madIndex == fields.madIndex) {
        error = where + "slot " + std::to_string(fields.madIndex) + " holds another unit already";
        return false;
      }
    }
    unitFields.push_back(fields);
  }

  auto bookMember = doc.FindMember("book");
  if (bookMember == doc.MemberEnd() || !bookMember->value.IsObject()) {
    error = "\"book\" must be an object of kind -> count";
    return false;
  }
  std::map<std::int32_t, std::int32_t> book;
  for (const auto& entry : bookMember->value.GetObject()) {
    int kind = 0;
    if (!intKey(entry.name, kind) || !entry.value.IsInt()) {
      error = "\"book\" must be an object of kind -> count";
      return false;
    }
    if (kinds->unitKinds.count(kind) == 0) {
      error = "\"book\" kind " + std::to_string(kind) + " is no unit kind of the tables";
      return false;
    }
    // Stored before its range is checked, which does no harm: book is a local map and is dropped
    // on failure.
    book[kind] = entry.value.GetInt();
    if (!inRange(book[kind], 0, kLargest, "\"book\"[" + std::to_string(kind) + "]", error)) return false;
  }

  auto furnitureMember = doc.FindMember("furniture");
  if (furnitureMember == doc.MemberEnd() || !furnitureMember->value.IsObject()) {
    error = "\"furniture\" must be an object of type -> array of ids";
    return false;
  }
  // One (type, id) pair per piece, in the order of the text. The list serves three purposes:
  // finding repeated ids, checking the pieces in use, and filling the game state at the end.
  std::vector<std::pair<int, int>> owned;
  for (const auto& entry : furnitureMember->value.GetObject()) {
    int type = 0;
    if (!intKey(entry.name, type) || !entry.value.IsArray()) {
      error = "\"furniture\" must be an object of type -> array of ids";
      return false;
    }
    for (const auto& id : entry.value.GetArray()) {
      if (!id.IsInt()) {
        error = "\"furniture\" ids must be integers";
        return false;
      }
      // The tables give each id its type, so an id they list as type 2 is refused under the key
      // "1" even though the id itself exists.
      const auto known = kinds->furnitureTypes.find(id.GetInt());
      if (known == kinds->furnitureTypes.end() || known->second != type) {
        error = "\"furniture\" holds id " + std::to_string(id.GetInt()) + " under type " +
                std::to_string(type) + ", which the tables do not name";
        return false;
      }
      // Comparing the id alone is enough, because its type has just been matched with the tables.
      for (const auto& [otherType, otherId] : owned) {
        if (otherId == id.GetInt()) {
          error = "\"furniture\" holds id " + std::to_string(otherId) + " twice";
          return false;
        }
      }
      owned.emplace_back(type, id.GetInt());
    }
  }
  // Each piece in use is one the player owns, of its own type.
  const std::pair<int, std::size_t> inUse[] = {
      {kFloor, 5}, {kWall, 6}, {kChest, 7}, {kAttachment, 8}, {kTable, 9}};
  for (const auto& [type, field] : inUse) {
    // Looks for the exact pair: a floorId of 12 needs {1, 12} in the list. An empty "furniture"
    // object therefore fails here, at the floor.
    if (std::find(owned.begin(), owned.end(), std::pair{type, ints[field]}) == owned.end()) {
      error = std::string("\"") + kIntFields[field] + "\" " + std::to_string(ints[field]) +
              " is no owned piece of furniture type " + std::to_string(type);
      return false;
    }
  }

  engine::Vec2 chestPos, attachmentPos, tablePos;
  if (!readPoint(doc, "chestPos", chestPos, error) ||
      !readPoint(doc, "attachmentPos", attachmentPos, error) ||
      !readPoint(doc, "tablePos", tablePos, error)) {
    return false;
  }

  // Nothing below returns false. A new check belongs above this point, or a refused state would
  // leave data half replaced.
  data.setCoin(ints[0]);
  data.setTutoStep(ints[1]);
  data.setShineLevel(ints[2]);
  data.setWaterLevel(ints[3]);
  data.setMadLevel(ints[4]);
  data.setFloorId(ints[5]);
  data.setWallId(ints[6]);
  data.setChestId(ints[7]);
  data.setAttachmentId(ints[8]);
  data.setTableId(ints[9]);
  data.seedNum = seedNum;
  // Units and furniture are emptied first because both are refilled by adding; without this the
  // old entries would stay beside the loaded ones.
  data.units.clear();
  for (const SavedUnit& saved : unitFields) {
    // An entry for which restoreUnit gives no unit is left out of the list.
    if (auto unit = restoreUnit(saved)) data.units.push_back(unit);
  }
  data.book = std::move(book);
  data.furniture.clear();
  for (const auto& [type, id] : owned) data.addFurniture(type, id);
  data.setChestPos(chestPos);
  data.setAttachmentPos(attachmentPos);
  data.setTablePos(tablePos);
  return true;
}

std::string firstDifference(const std::string& wantedJson, const std::string& gotJson) {
  rapidjson::Document wanted, got;
  // Text that does not parse or is not an object has no key to name, so a general phrase is
  // returned instead.
  if (!json::parse(wanted, wantedJson).empty() || !json::parse(got, gotJson).empty() || !wanted.IsObject() ||
      !got.IsObject()) {
    return "the state";
  }
  for (const auto& member : wanted.GetObject()) {
    auto other = got.FindMember(member.name);
    // Covers keys that are missing as well as changed ones. RapidJSON compares objects without
    // regard to member order, but arrays element by element, so a different order of units counts
    // as a difference.
    if (other == got.MemberEnd() || other->value != member.value) return member.name.GetString();
  }
  // Finds keys that only the second state has. It runs last, so a changed or missing key is
  // reported before an extra one.
  for (const auto& member : got.GetObject()) {
    if (!wanted.HasMember(member.name)) return member.name.GetString();
  }
  return {};
}

}  // namespace velmora::save
