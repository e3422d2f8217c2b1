/*
 * Fans each acceleration reading out to the listeners it holds by reference. A binding with a node
 * hears readings only while that node is running.
 */
#include "engine/accelerometer.h"

#include <algorithm>

#include "engine/node.h"

namespace engine {

AccelerationListener* AccelerationListener::create(std::function<void(const Acceleration&)> fn) {
  return engine::create<AccelerationListener>(std::move(fn));
}

void AccelerometerDispatcher::addListener(AccelerationListener* listener, Node* node) {
  if (listener) bindings_.push_back({RefPtr<AccelerationListener>(listener), node});
}

void AccelerometerDispatcher::removeListener(AccelerationListener* listener) {
  std::erase_if(bindings_, [&](const Binding& b) { return b.listener.get() == listener; });
}

void AccelerometerDispatcher::removeListenersForNode(const Node* node) {
  std::erase_if(bindings_, [&](const Binding& b) { return b.node == node; });
}

void AccelerometerDispatcher::dispatch(const Acceleration& a) {
  if (!enabled_) return;
  // Looping over a copy lets a callback add or remove bindings; a listener removed midway stays
  // alive through the copy and still gets this reading.
  auto copy = bindings_;
  for (auto& b : copy)
    if (!b.node || b.node->isRunning()) b.listener->call(a);
}

}  // namespace engine
