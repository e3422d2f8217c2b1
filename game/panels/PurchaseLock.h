// A short lock of a panel's buy buttons after each purchase, so that one purchase is one act: the
// second tap of a double tap (or a tap on the row that slid under the finger) buys nothing. Runs
// on the frame's dt. Main thread only.
#pragma once

class PurchaseLock {
 public:
  // Long enough for the second tap of a double tap, short enough not to stand in the way of the
  // next deliberate purchase.
  static constexpr float kSeconds = 0.8f;

  void start() { left_ = kSeconds; }
  void update(float dt) {
    if (left_ > 0) left_ -= dt;
  }
  bool isLocked() const { return left_ > 0; }

 private:
  float left_ = 0;
};
