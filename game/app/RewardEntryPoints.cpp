#include "app/RewardEntryPoints.h"

#include <jni.h>

#include <atomic>

#include <velmora/build_settings.h>
#include <velmora/java_natives.h>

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
  if (RewardHandler handler = g_feaver.load()) handler();
}

void runFeaverCancel() {
  if (RewardHandler handler = g_feavercancel.load()) handler();
}

}  // namespace velmora::app

extern "C" JNIEXPORT void JNICALL VELMORA_JNI_ACTIVITY_NATIVE(feaver)(JNIEnv*, jclass) {
  velmora::app::runFeaver();
}

extern "C" JNIEXPORT void JNICALL VELMORA_JNI_ACTIVITY_NATIVE(feavercancel)(JNIEnv*, jclass) {
  velmora::app::runFeaverCancel();
}

namespace velmora::app {

bool bindRewardEntryPoints() {
  return engine::jni::registerNatives(
             velmora::build::kJavaActivityClass,
             {{"feaver", "()V", reinterpret_cast<void*>(&VELMORA_JNI_ACTIVITY_NATIVE(feaver))},
              {"feavercancel", "()V", reinterpret_cast<void*>(&VELMORA_JNI_ACTIVITY_NATIVE(feavercancel))}}) ==
         engine::jni::Status::kOk;
}

}  // namespace velmora::app
