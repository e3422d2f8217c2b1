// The modal progress indicator shown while the game waits for its server. The indicator belongs
// to the Java side; each request shows it once and each answer dismisses it once, and nothing is
// counted here.
#pragma once

class Loading {
 public:
  static void show();
  static void dismiss();
};
