/*
 * Passes two native calls from the Java activity to the handlers set at the time, so this code
 * need not know the application class. With no handler set, a call does nothing.
 */
#include "app/RewardEntryPoints.h"

#include <atomic>

#include <velmora/build_settings.h>

#include "engine/jni.h"

namespace velmora::app {

namespace {
std::atomic<RewardHandler> g_feaver{nullptr};
std::atomic<RewardHandler> g_feavercancel{nullptr};
}  // namespace

void setRewardHandlers(RewardHandler feaver, RewardHandler feavercancel) {
  g_feaver.store(feaver);
  g_feavercancel.store(feavercancel);
}

void runFeaver() {
  // Loaded once, so clearing the handler after the test cannot cause a null call.
  if (RewardHandler handler = g_feaver.load()) handler();
}

void runFeaverCancel() {
  if (RewardHandler handler = g_feavercancel.load()) handler();
}

bool bindRewardEntryPoints() {
  return engine::jni::bindActionNatives(velmora::build::kJavaActivityClass,
                                        {{"feaver", &runFeaver}, {"feavercancel", &runFeaverCancel}}) ==
         engine::jni::Status::kOk;
}

}  // namespace velmora::app
