// A unit: one creature in one field slot. BaseUnit holds what its seed decides (stage lengths,
// sprite scales, the kinds the seed can become) and its grow state; TumbitUnit adds the slot and
// the kind's catalogue data.
#pragma once

#include <engine/ref.h>

#include "data/ContentCounts.h"

#include <cstdint>
#include <string>
#include <vector>

// Grow stages, in the order a unit passes them.
enum S_UNIT_GROW : std::int32_t {
  UNIT_GROW_SEED = 0,
  UNIT_GROW_SPROUT = 1,
  UNIT_GROW_BUD = 2,
  UNIT_GROW_FULL = 3,
  UNIT_GROW_WITHER = 4,
  UNIT_GROW_WITHERED = 5,
};

// Stage lengths in grow steps and the sprite's pulse scales per scale index.
struct GrowStepData {
  std::int32_t stepLength[4] = {30, 30, 30, 120};
  float fromScale[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float toScale[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(GrowStepData) == 14 * 4, "fourteen 32-bit words");

class BaseUnit : public engine::Ref {
 public:
  // The unit kind every unit becomes when it withers.
  static constexpr int kWitheredKind = content::kWitheredKind;

  ~BaseUnit() override = default;

  virtual bool init();
  virtual GrowStepData getGrowStepData() const { return growStepData; }
  virtual void setGrowStepData(GrowStepData value) { growStepData = value; }
  virtual int getNowGrowStep() const { return nowGrowStep; }
  virtual void setNowGrowStep(int value) { nowGrowStep = value; }
  virtual int getNextGrowStep() const { return nextGrowStep; }
  virtual void setNextGrowStep(int value) { nextGrowStep = value; }
  virtual S_UNIT_GROW getNowUnitGrow() const { return nowUnitGrow; }
  virtual void setNowUnitGrow(S_UNIT_GROW value) { nowUnitGrow = value; }
  virtual std::string getSeedName() const { return seedName; }
  virtual void setSeedName(std::string value) { seedName = std::move(value); }
  virtual std::string getUnitName() const { return unitName; }
  virtual void setUnitName(std::string value) { unitName = std::move(value); }
  virtual std::string getUnitExplain() const { return unitExplain; }
  virtual void setUnitExplain(std::string value) { unitExplain = std::move(value); }
  virtual int getSeedType() const { return seedType; }
  virtual void setSeedType(int value) { seedType = value; }
  virtual int getGrowType() const { return growType; }
  virtual void setGrowType(int value) { growType = value; }
  virtual int getSeedPrice() const { return seedPrice; }
  virtual void setSeedPrice(int value) { seedPrice = value; }
  virtual int getUnitPrice() const { return unitPrice; }
  virtual void setUnitPrice(int value) { unitPrice = value; }
  virtual bool getGrowUp() const { return growUp; }
  virtual void setGrowUp(bool value) { growUp = value; }

  // Loads the seed's name, price, stage lengths, scales and kinds from the seed list.
  void setBaseDataFromPlist(int seedKind);
  // Adds n grow steps; passes at most one stage per call. Always returns 1.
  int addStep(int n);
  void goNextStep();
  // Passes every stage the grow steps already reach (addStep passes at most one a call), so a
  // long credit shows the stage it ends in at once.
  void settleStage();
  void randomGrow() {}
  float getGrowScaleFrom() const;
  float getGrowScaleTo() const;

  // The kinds this seed can become, in the seed list's order.
  const std::vector<int>& getGrowTypeList() const { return growTypeList; }

 protected:
  // Index into the scale arrays for the current stage.
  int scaleIndex() const;

  GrowStepData growStepData;
  std::int32_t nowGrowStep = 0;
  std::int32_t nextGrowStep = 0;
  S_UNIT_GROW nowUnitGrow = UNIT_GROW_SEED;
  std::string seedName;
  std::string unitName;
  std::string unitExplain;
  std::int32_t seedType = 0;
  std::int32_t growType = 0;
  std::int32_t seedPrice = 0;
  std::int32_t unitPrice = 0;
  bool growUp = true;
  std::vector<int> growTypeList;
};
