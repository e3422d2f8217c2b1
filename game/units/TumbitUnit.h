// The field's unit: a BaseUnit standing in a slot, with its kind's catalogue data and picture.
#pragma once

#include "units/BaseUnit.h"

#include <string>

class TumbitUnit : public BaseUnit {
 public:
  // A new unit with its creation reference handed to the autorelease pool; null on failure.
  static TumbitUnit* create();

  bool init() override;
  virtual int getMadIndex() const { return madIndex; }
  virtual void setMadIndex(int value) { madIndex = value; }

  // Loads a unit kind's name, price and explanation from the unit catalogue; sets growType.
  void setDataFromPlist(int kind);
  void setKareDataFromPlist(int kind) { setDataFromPlist(kind); }
  // setDataFromPlist with entry `index` of the seed's kind list.
  void choiceGrowType(int index);
  // Shortens the first three stages by water / 3 grow steps each.
  void minusGrowStep(int water);
  // The picture of the current stage (a frame name under the layout directory).
  std::string getGrowImage() const;

 private:
  std::int32_t madIndex = 0;
};
