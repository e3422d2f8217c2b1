#include <atomic>

#include "engine/jni.h"
#include "jni/jni_internal.h"

namespace engine::jni {

namespace {

std::atomic<JavaVM*> g_vm{nullptr};

// Detaches a thread that this file attached, when the thread ends.
struct AttachGuard {
  JavaVM* vm = nullptr;
  ~AttachGuard() {
    if (vm) vm->DetachCurrentThread();
  }
};
// vm stays null on threads that Java or other code attached, so those are not detached here.
thread_local AttachGuard t_attached;

}  // namespace

const char* toString(Status status) {
  switch (status) {
    case Status::kOk: return "ok";
    case Status::kNoJavaVM: return "no Java VM";
    case Status::kGetEnvFailed: return "GetEnv failed";
    case Status::kAttachFailed: return "AttachCurrentThread failed";
    case Status::kClassNotFound: return "class not found";
    case Status::kMethodNotFound: return "method not found";
    case Status::kConstructorNotFound: return "no-argument constructor not found";
    case Status::kBadArguments: return "arguments do not fit the signature";
    case Status::kJavaException: return "Java exception";
  }
  return "unknown";
}

void setJavaVM(JavaVM* vm) { g_vm.store(vm); }
JavaVM* getJavaVM() { return g_vm.load(); }

Status getEnv(JNIEnv** env) {
  *env = nullptr;
  JavaVM* vm = g_vm.load();
  if (!vm) return Status::kNoJavaVM;
  void* found = nullptr;
  jint rc = vm->GetEnv(&found, JNI_VERSION_1_6);
  if (rc == JNI_OK && found) {
    *env = static_cast<JNIEnv*>(found);
    return Status::kOk;
  }
  // Only a detached thread can be helped by attaching; another error, such as an unsupported
  // version, is returned.
  if (rc != JNI_EDETACHED) return Status::kGetEnvFailed;
  if (vm->AttachCurrentThread(&found, nullptr) != JNI_OK || !found) return Status::kAttachFailed;
  t_attached.vm = vm;
  *env = static_cast<JNIEnv*>(found);
  return Status::kOk;
}

// Most JNI calls are not allowed while an exception is pending, so callers run this after a failed
// lookup or a Java call.
bool clearException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

}  // namespace engine::jni
