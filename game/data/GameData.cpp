/*
 * Keeps the game state in memory: defaults, time accounting, capped counters and collections. The
 * first getInstance call makes sure of the save file, sets the defaults and then loads, in that
 * order, so that stored rows replace defaults and not the reverse. addSecond grows the units
 * during play, and addPastSecond does so for time away.
 */
#include "data/GameData.h"

#include <engine/clock.h>
#include <engine/files.h>
#include <engine/preferences.h>

#include <velmora/build_settings.h>

#include <algorithm>

namespace {
constexpr int kCoinCap = GameData::kCoinCap;
constexpr int kLevelCap = GameData::kLevelCap;

// Adds in a wider type, so the sum cannot overflow before the cap applies: 999,999,990 + 20 gives
// 999,999,999.
int capped(int value, int delta, int cap) {
  long long sum = static_cast<long long>(value) + delta;
  return sum > cap ? cap : static_cast<int>(sum);
}
}  // namespace

GameData* GameData::getInstance() {
  static GameData* instance = nullptr;
  if (instance == nullptr) {
    instance = new GameData();
    instance->setWritesInBackground(true);
    instance->init_db();
    instance->init();
    instance->load_db();
  }
  return instance;
}

GameData::GameData() = default;

GameData::~GameData() = default;

bool GameData::init() {
  pastTime = 0;
  saveSycle = 0;
  coin = 0;
  getTumbitNum = 0;
  shineLevel = 1;
  waterLevel = 1;
  madLevel = 1;
  seedOffset = 0;
  alterUnitStep = 0;
  alterUnitTap = 0;
  showFirstTime = true;
  awayReport.reset();
  engine::Preferences& preferences = engine::Preferences::instance();
  uuid = preferences.getStringForKey("UUID", "");
  pass = preferences.getIntegerForKey("PASS", 0);
  token.clear();
  tutoStep = 0;
  feaver = false;
  // The same pieces that a new save file puts in use; load_db replaces them and sets the
  // positions.
  wallId = 11;
  floorId = 1;
  chestId = 21;
  tableId = 41;
  attachmentId = 31;
  chestPos = engine::Vec2(0, 0);
  tablePos = engine::Vec2(0, 0);
  attachmentPos = engine::Vec2(0, 0);
  gravityFlg = false;
  return true;
}

void GameData::addSecond(float dt) {
  pastTime += dt;
  saveSycle += dt;
  if (pastTime > 1.0f) {
    pastTime = 0;
    for (const auto& unit : units) unit->addStep(1);
  }
  if (saveSycle > 1.0f) {
    saveSycle = 0;
    engine::Preferences& preferences = engine::Preferences::instance();
    preferences.setIntegerForKey("saveTime", static_cast<int>(engine::wallClock().now()));
    preferences.flush();
  }
}

void GameData::addPastSecond(int n) {
  for (const auto& unit : units) unit->addStep(n);
}

void GameData::addCoin(int n) { coin = capped(coin, n, kCoinCap); }

void GameData::addShineLevel(int n) { shineLevel = capped(shineLevel, n, kLevelCap); }

void GameData::addWaterLevel(int n) { waterLevel = capped(waterLevel, n, kLevelCap); }

void GameData::addMadLevel(int n) { madLevel = capped(madLevel, n, kLevelCap); }

// A kind not yet in the book starts from 0, and from then on isNew is false for it.
void GameData::addUnit(int kind, int count) { book[kind] += count; }

void GameData::addFurniture(int type, int id) {
  std::vector<std::int32_t>& ids = furniture[type];
  // Keeps an id once per type; load_db also sends the stored pieces through here.
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

std::string GameData::saveFilePath() const {
  if (!saveFile.path.empty()) return saveFile.path;
  // The name is appended directly, so the folder must end in a separator.
  return engine::Files::instance().getWritablePath() + "hdb";
}
