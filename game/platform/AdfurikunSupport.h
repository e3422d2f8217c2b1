// Interstitial ads and reward videos of the application's Java side. After a reward video the Java
// side calls the native entry point feaver (watched to the end) or feavercancel (closed).
#pragma once

namespace brask::plugin {

class AdfurikunSupport {
 public:
  static void showIntersAdView();
  static void showMovieReward();
  // True when a reward video is ready; false also when the Java side cannot answer.
  static bool isPrepared();
};

}  // namespace brask::plugin
