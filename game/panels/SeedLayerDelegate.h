// What the seed panel reports to the screen that opened it. Both operations run on the main
// thread; the default bodies do nothing.
#pragma once

class SeedLayerDelegate {
 public:
  virtual ~SeedLayerDelegate() = default;
  // In choose mode a seed picture on the current page was touched; its seed kind (1 … 10).
  virtual void seedLayerSelect(int) {}
  // The closing animation reached its "close" event; the panel removes itself right after.
  virtual void seedLayerClose() {}
};
