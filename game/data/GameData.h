// The game state: coins, facility levels, seed stock, the field's units, the collection book, the
// furniture, the tutorial step and a few flags shared between screens. One object for the whole
// process (getInstance); its save database "hdb" in the writable folder is its persistent image.
// Main thread only.
#pragma once

#include "data/AwayReport.h"
#include "data/ContentCounts.h"
#include "units/TumbitUnit.h"

#include <engine/geometry.h>
#include <engine/ref.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::save {
struct Database;
}

class GameData : public engine::Ref {
 public:
  // Where the save operations read and write. The game uses the defaults (the file "hdb" in the
  // writable folder, the build's passphrase); tools point an object at another file.
  struct SaveFile {
    std::string path;        // empty: "<writable folder>hdb"
    std::string passphrase;  // empty: the build's passphrase
    // Unencrypted SQLite, for measuring the cipher's cost against the same statements.
    bool plainForComparison = false;
    // The registered SQLite VFS the cipher stores through; empty: the system's default. Crash
    // simulations put a fault-injecting layer here.
    std::string baseVfs = {};
  };

  // The largest coin count, and the highest level of the light, the water and the machine.
  static constexpr int kCoinCap = 999'999'999;
  static constexpr int kLevelCap = 10;
  // The field's slots and the seed kinds.
  static constexpr int kSlots = 25;
  static constexpr int kSeedKinds = content::kSeedKinds;
  // The last tutorial step; a step above 14 means the tutorial is complete.
  static constexpr int kLastTutoStep = 15;

  // The process-wide state; the first call creates the save file if needed and loads it.
  static GameData* getInstance();

  GameData();
  ~GameData() override;

  virtual float getPastTime() const { return pastTime; }
  virtual float getSaveSycle() const { return saveSycle; }
  virtual int getCoin() const { return coin; }
  virtual void setCoin(int value) { coin = value; }
  virtual int getGetTumbitNum() const { return getTumbitNum; }
  virtual void setGetTumbitNum(int value) { getTumbitNum = value; }
  virtual int getShineLevel() const { return shineLevel; }
  virtual void setShineLevel(int value) { shineLevel = value; }
  virtual int getWaterLevel() const { return waterLevel; }
  virtual void setWaterLevel(int value) { waterLevel = value; }
  virtual int getMadLevel() const { return madLevel; }
  virtual void setMadLevel(int value) { madLevel = value; }
  virtual int getSeedOffset() const { return seedOffset; }
  virtual void setSeedOffset(int value) { seedOffset = value; }
  virtual int getAlterUnitStep() const { return alterUnitStep; }
  virtual void setAlterUnitStep(int value) { alterUnitStep = value; }
  virtual int getAlterUnitTap() const { return alterUnitTap; }
  virtual void setAlterUnitTap(int value) { alterUnitTap = value; }
  virtual bool getShowFirstTime() const { return showFirstTime; }
  virtual void setShowFirstTime(bool value) { showFirstTime = value; }
  virtual bool getBgmCheckFlg() const { return bgmCheckFlg; }
  virtual void setBgmCheckFlg(bool value) { bgmCheckFlg = value; }
  virtual std::string getUuid() const { return uuid; }
  virtual void setUuid(std::string value) { uuid = std::move(value); }
  virtual int getPass() const { return pass; }
  virtual void setPass(int value) { pass = value; }
  virtual std::string getToken() const { return token; }
  virtual void setToken(std::string value) { token = std::move(value); }
  virtual int getTutoStep() const { return tutoStep; }
  virtual void setTutoStep(int value) { tutoStep = value; }
  virtual bool getFeaver() const { return feaver; }
  virtual void setFeaver(bool value) { feaver = value; }
  virtual int getWallId() const { return wallId; }
  virtual void setWallId(int value) { wallId = value; }
  virtual int getFloorId() const { return floorId; }
  virtual void setFloorId(int value) { floorId = value; }
  virtual int getChestId() const { return chestId; }
  virtual void setChestId(int value) { chestId = value; }
  virtual int getTableId() const { return tableId; }
  virtual void setTableId(int value) { tableId = value; }
  virtual int getAttachmentId() const { return attachmentId; }
  virtual void setAttachmentId(int value) { attachmentId = value; }
  virtual engine::Vec2 getChestPos() const { return chestPos; }
  virtual void setChestPos(engine::Vec2 value) { chestPos = value; }
  virtual engine::Vec2 getTablePos() const { return tablePos; }
  virtual void setTablePos(engine::Vec2 value) { tablePos = value; }
  virtual engine::Vec2 getAttachmentPos() const { return attachmentPos; }
  virtual void setAttachmentPos(engine::Vec2 value) { attachmentPos = value; }
  virtual bool getGravityFlg() const { return gravityFlg; }
  virtual void setGravityFlg(bool value) { gravityFlg = value; }

  // The in-memory defaults of a new game; reads "UUID" and "PASS" from the preferences.
  bool init();
  // Per-frame time accounting: one grow step per full second, "saveTime" refreshed each second.
  void addSecond(float dt);
  // Credits n grow steps to every unit (time the game was away).
  void addPastSecond(int n);
  // The last return from a while away that the player has not put away yet (AwayReport); the
  // field shows it and clears it when the welcome back is put away. Memory only: a new launch
  // makes its own.
  void setAwayReport(std::optional<AwayReport> report) { awayReport = std::move(report); }
  const std::optional<AwayReport>& getAwayReport() const { return awayReport; }
  void addCoin(int n);
  void addShineLevel(int n);
  void addWaterLevel(int n);
  void addMadLevel(int n);
  int getSeedNum(int kind) const { return seedNum[std::size_t(kind - 1)]; }
  void addSeedNum(int kind, int delta) { seedNum[std::size_t(kind - 1)] += delta; }
  bool isNew(int kind) const { return book.find(kind) == book.end(); }
  void addUnit(int kind, int count);
  void addFurniture(int type, int id);
  // A new game: the save file is rebuilt and loaded again.
  void reset();

  // Save database operations. Each copies what it writes from the state when called, then opens
  // the file, runs its statements as one transaction and closes it again; failures change nothing
  // and are not reported. For the process's game (getInstance) that file work runs on the save's
  // writer thread (data/SaveWriter.h), in the order the saves were called, so no frame waits for
  // the flash; other objects (tools, tests) write at once. Loading, init_db, a new file and reset
  // first wait for the saves handed over before.
  void init_db();
  void load_db();
  void save_db();
  void save_coin_db();
  void save_tuto_db();
  void save_sub_db();
  void save_seed_db();
  void save_unit_db();
  // The field's unit save: units rewritten and the seed stocks, in one transaction, so that seeds
  // spent on planting are saved together with the units they became.
  void save_field_db();
  void save_main_db();
  void save_book_db();
  // Coins and facility levels together, so that a purchase is kept whole or not at all.
  void save_powerup_db();
  // Coins and the owned furniture in one transaction: a purchase in the shop, so that a restart
  // never keeps the payment without the piece.
  void save_furniture_db();
  // The registration at the tutorial's end: the finished tutorial (save_tuto_db) and the whole
  // state (save_db) in one transaction, so that a restart never finds the tutorial finished
  // without the game played in it.
  void save_regist_db();

  // Writes a new save file (replacing the old one atomically) that holds exactly this state.
  // False when it could not be written; the old file then stays as it was.
  bool create_db_from_state();

  // Returns once every save handed to the writer thread so far is in the file (or has failed):
  // before the process may be ended, as when the game goes to the background.
  static void waitForSaves();
  // Whether saves run on the writer thread (the process's game) or at once.
  void setWritesInBackground(bool value) { writesInBackground = value; }

  void useSaveFile(SaveFile file) { saveFile = std::move(file); }
  const SaveFile& getSaveFile() const { return saveFile; }
  // The path of the save file in use.
  std::string saveFilePath() const;

 private:
  struct SaveState;
  SaveState copyForSave() const;
  // Runs body(connection, copied state), its statements one after another inside one transaction.
  template <class Body>
  void runSave(Body&& body);
  // The statements of save_db, inside a transaction runSave opened.
  static void writeWholeState(velmora::save::Database* db, const SaveState& state);

  velmora::save::Database* db = nullptr;
  float pastTime = 0;
  float saveSycle = 0;
  std::int32_t coin = 0;
  std::int32_t getTumbitNum = 0;
  std::int32_t shineLevel = 0;
  std::int32_t waterLevel = 0;
  std::int32_t madLevel = 0;
  std::int32_t seedOffset = 0;
  std::int32_t alterUnitStep = 0;
  std::int32_t alterUnitTap = 0;
  bool showFirstTime = true;
  bool bgmCheckFlg = true;
  std::string uuid;
  std::int32_t pass = 0;
  std::string token;
  std::int32_t tutoStep = 0;
  bool feaver = false;
  std::int32_t wallId = 0;
  std::int32_t floorId = 0;
  std::int32_t chestId = 0;
  std::int32_t tableId = 0;
  std::int32_t attachmentId = 0;
  engine::Vec2 chestPos;
  engine::Vec2 tablePos;
  engine::Vec2 attachmentPos;
  bool gravityFlg = false;
  std::optional<AwayReport> awayReport;
  bool writesInBackground = false;

 public:
  // Reached directly by the screens.
  std::array<std::int32_t, kSeedKinds> seedNum{};
  std::vector<engine::RefPtr<TumbitUnit>> units;
  std::map<std::int32_t, std::int32_t> book;
  std::map<std::int32_t, std::vector<std::int32_t>> furniture;

 private:
  SaveFile saveFile;
};
