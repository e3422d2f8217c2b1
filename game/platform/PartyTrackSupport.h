// The analytics bridge: each call makes a new object of the Java analytics class and calls one
// method on it. Failures are written to the system log under the tag "PartyTrackSupportJni" (on
// the desktop, standard error).
#pragma once

namespace brask::plugin {

class PartyTrackSupport {
 public:
  // Starts the analytics service with the app id and key of the build.
  static void start();
  static void sendEventWithID(int id);
};

}  // namespace brask::plugin
