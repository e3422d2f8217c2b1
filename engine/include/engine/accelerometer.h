// Device tilt: readings of the accelerometer handed to listeners bound to nodes.
//
// The host (or a test) calls AccelerometerDispatcher::dispatch with each reading; the dispatcher is
// the Director's (Director::getAccelerometer). Readings are dropped while the dispatcher is switched
// off, and a listener whose node is not running hears nothing. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/ref.h"

namespace engine {

class Node;

// Device tilt in g along x, y, z.
struct Acceleration {
  double x = 0, y = 0, z = 0;
  double timestamp = 0;
};

class AccelerationListener : public Ref {
 public:
  static AccelerationListener* create(std::function<void(const Acceleration&)> fn);
  bool init(std::function<void(const Acceleration&)> fn) { fn_ = std::move(fn); return true; }
  void call(const Acceleration& a) const { if (fn_) fn_(a); }

 private:
  std::function<void(const Acceleration&)> fn_;
};

// Listeners bound to nodes hear the device's tilt while the device switch is on and their node runs.
class AccelerometerDispatcher {
 public:
  void addListener(AccelerationListener* listener, Node* node);
  void removeListener(AccelerationListener* listener);
  void removeListenersForNode(const Node* node);
  void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled() const { return enabled_; }
  void setInterval(float seconds) { interval_ = seconds; }
  float getInterval() const { return interval_; }
  // Called by the host (or a test) with a device reading.
  void dispatch(const Acceleration& a);

 private:
  struct Binding {
    RefPtr<AccelerationListener> listener;
    Node* node;
  };
  std::vector<Binding> bindings_;
  bool enabled_ = false;
  float interval_ = 1.0f / 30;
};

}  // namespace engine
