// What the furniture panel reports to the screen that opened it (the house).
#pragma once

class FurnitureLayerDelegate {
 public:
  virtual ~FurnitureLayerDelegate() = default;
  // The player tapped piece `id` of furniture type `type` (1 … 5) in the panel.
  virtual void furnitureLayerSelect(int type, int id) {}
  // The panel has finished its closing animation and is about to remove itself.
  virtual void furnitureLayerClose() {}
};
