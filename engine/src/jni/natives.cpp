#include <array>
#include <atomic>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/jni.h"
#include "engine/overlays.h"
#include "jni/jni_internal.h"

namespace engine::jni {

namespace {

std::mutex g_overlayMutex;
std::string g_overlayClass;  // the class whose rewardVideoEnded hears a video's end

std::string overlayClass() {
  std::lock_guard lock(g_overlayMutex);
  return g_overlayClass;
}

void JNICALL nativeShowProgress(JNIEnv*, jclass, jboolean visible) {
  bool show = visible == JNI_TRUE;
  Director::instance().getTaskQueue().post([show] { overlays().showProgress(show); });
}

void JNICALL nativeShowInterstitial(JNIEnv*, jclass) {
  Director::instance().getTaskQueue().post([] { overlays().showInterstitial(); });
}

void JNICALL nativeShowToast(JNIEnv* env, jclass, jstring text) {
  std::string message = fromJavaString(env, text);
  Director::instance().getTaskQueue().post([message = std::move(message)] { overlays().showToast(message); });
}

void JNICALL nativeShowRewardVideo(JNIEnv*, jclass) {
  // The name is copied when the video is requested, so a later bindOverlayNatives does not
  // redirect this video's end, and the callback owns the text that c_str() points to.
  std::string cls = overlayClass();
  Director::instance().getTaskQueue().post([cls] {
    overlays().showRewardVideo([cls](bool completed) {
      callStatic(cls.c_str(), "rewardVideoEnded", "(Z)V", {completed});
    });
  });
}

// The functions of bindActionNatives: one JNI function per place, each calling what its place holds.
std::array<std::atomic<void (*)()>, kMaxActionNatives> g_actions{};

// A JNI function receives no user data, so the place is compiled in as a template argument:
// runAction<2> always runs what g_actions[2] holds.
template <std::size_t Place>
void JNICALL runAction(JNIEnv*, jclass) {
  if (auto run = g_actions[Place].load()) run();
}

template <std::size_t... Places>
constexpr std::array<void*, sizeof...(Places)> actionFunctions(std::index_sequence<Places...>) {
  // Expands in index order, so entry i is the function that reads g_actions[i]; bindActionNatives
  // relies on this match.
  return {reinterpret_cast<void*>(&runAction<Places>)...};
}
const std::array<void*, kMaxActionNatives> kActionFunctions =
    actionFunctions(std::make_index_sequence<kMaxActionNatives>());

// The place holding `run`, taking a free one the first time; -1 when every place is taken.
int placeOf(void (*run)()) {
  static std::mutex mutex;
  // Search and store must be one step, or two threads could take the same free place. The slots
  // are still atomic because runAction reads them without this mutex.
  std::lock_guard lock(mutex);
  // The whole array is searched for run first, so binding the same function again reuses its
  // place.
  for (int i = 0; i < kMaxActionNatives; ++i)
    if (g_actions[std::size_t(i)].load() == run) return i;
  for (int i = 0; i < kMaxActionNatives; ++i) {
    if (g_actions[std::size_t(i)].load() == nullptr) {
      g_actions[std::size_t(i)].store(run);
      return i;
    }
  }
  return -1;
}

}  // namespace

Status bindActionNatives(const char* classPath, std::initializer_list<ActionNative> natives) {
  JNIEnv* env = nullptr;
  if (Status s = getEnv(&env); s != Status::kOk) return s;
  if (!classPath) return Status::kBadArguments;
  std::vector<JNINativeMethod> table;
  for (const ActionNative& n : natives) {
    const int place = n.run ? placeOf(n.run) : -1;
    // Rejects a null function as well as a full table. Places taken for earlier entries of the
    // list stay taken, since nothing releases them.
    if (place < 0) return Status::kBadArguments;
    table.push_back(
        {const_cast<char*>(n.name), const_cast<char*>("()V"), kActionFunctions[std::size_t(place)]});
  }
  LocalRef cls(env, env->FindClass(classPath));
  if (!cls) {
    clearException(env);
    return Status::kClassNotFound;
  }
  if (env->RegisterNatives(static_cast<jclass>(cls.get()), table.data(), static_cast<jint>(table.size())) !=
      JNI_OK) {
    // RegisterNatives leaves a Java exception pending when the class does not declare a matching
    // native method.
    clearException(env);
    return Status::kMethodNotFound;
  }
  return Status::kOk;
}

Status registerNatives(const char* classPath, std::initializer_list<NativeMethod> methods) {
  JNIEnv* env = nullptr;
  if (Status s = getEnv(&env); s != Status::kOk) return s;
  if (!classPath) return Status::kBadArguments;
  LocalRef cls(env, env->FindClass(classPath));
  if (!cls) {
    clearException(env);
    return Status::kClassNotFound;
  }
  std::vector<JNINativeMethod> table;
  for (const NativeMethod& m : methods) {
    table.push_back({const_cast<char*>(m.name), const_cast<char*>(m.signature), m.function});
  }
  if (env->RegisterNatives(static_cast<jclass>(cls.get()), table.data(), static_cast<jint>(table.size())) != JNI_OK) {
    clearException(env);
    return Status::kMethodNotFound;
  }
  return Status::kOk;
}

Status unregisterNatives(const char* classPath) {
  JNIEnv* env = nullptr;
  if (Status s = getEnv(&env); s != Status::kOk) return s;
  if (!classPath) return Status::kBadArguments;
  LocalRef cls(env, env->FindClass(classPath));
  if (!cls) {
    clearException(env);
    return Status::kClassNotFound;
  }
  // Removes every native binding of the class, whichever bind function made it.
  if (env->UnregisterNatives(static_cast<jclass>(cls.get())) != JNI_OK) {
    clearException(env);
    return Status::kMethodNotFound;
  }
  return Status::kOk;
}

Status bindOverlayNatives(const char* classPath) {
  {
    std::lock_guard lock(g_overlayMutex);
    g_overlayClass = classPath ? classPath : "";
  }
  return registerNatives(classPath, {
      {"nativeShowProgress", "(Z)V", reinterpret_cast<void*>(&nativeShowProgress)},
      {"nativeShowInterstitial", "()V", reinterpret_cast<void*>(&nativeShowInterstitial)},
      {"nativeShowRewardVideo", "()V", reinterpret_cast<void*>(&nativeShowRewardVideo)},
      {"nativeShowToast", "(Ljava/lang/String;)V", reinterpret_cast<void*>(&nativeShowToast)},
  });
}

}  // namespace engine::jni
