// One discovered unit shown large: number and name, price, explanation, picture and up to three
// seeds that grow it. "Button_Prev" and "Button_Next" step to the neighbouring kind of the book in
// number order, wrapping around at the ends; "Button_Back" closes the panel. The collection book
// opens it over itself, fills it with the kind's catalogue data and adds it; the panel has no
// delegate. Modal like the book. It reads GameData::book and changes nothing. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "data/ContentCounts.h"
#include "engine/scene.h"
#include "engine/touch.h"

class UnitDetailLayer : public engine::ModalLayer {
 public:
  // Entries in the book.
  static constexpr int kTotal = content::kBookEntries;
  // Seed pictures the panel can show.
  static constexpr int kShownSeeds = 3;

  static UnitDetailLayer* create();
  bool init() override;
  void onEnter() override;

  virtual int getUnitNo() const { return unitNo; }
  virtual void setUnitNo(int value) { unitNo = value; }
  virtual std::string getUnitName() const { return unitName; }
  virtual void setUnitName(std::string value) { unitName = std::move(value); }
  virtual std::string getUnitExplain() const { return unitExplain; }
  virtual void setUnitExplain(std::string value) { unitExplain = std::move(value); }
  virtual int getPrice() const { return price; }
  virtual void setPrice(int value) { price = value; }

  // Draws the current unit.
  void setData();
  // The seed kinds that can grow a unit kind, ascending.
  std::vector<int> getSeedIdByUnitId(int unitKind) const;

  // For tests.
  engine::Node* getRootNode() const { return rootNode.get(); }
  int getDiscoveredCount() const { return discoveredCount; }

 private:
  void wireButtons();
  void onBackButton();
  void onPrevButton();
  void onNextButton();
  // Shows the book entry of `unitKind` with its catalogue data.
  void showEntry(int unitKind);
  void showSeeds();

  int unitNo = 0;
  std::string unitName;
  std::string unitExplain;
  int price = 0;
  engine::RefPtr<engine::Node> rootNode;
  int discoveredCount = 0;
  int total = kTotal;
};
