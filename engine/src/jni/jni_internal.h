// Pieces of the JNI access shared by its source files and its tests; these need <jni.h>.
#pragma once

#include <jni.h>

#include <string>
#include <string_view>

namespace engine::jni {

// A new local Java string holding the UTF-8 text; nullptr (with no exception pending) when the
// JVM cannot allocate it.
jstring newJavaString(JNIEnv* env, std::string_view utf8);
// The UTF-8 text of a Java string; "" for a null reference.
std::string fromJavaString(JNIEnv* env, jstring text);

// Clears a pending Java exception; true when there was one.
bool clearException(JNIEnv* env);

// Deletes a local reference when it goes out of scope.
class LocalRef {
 public:
  LocalRef(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  ~LocalRef() {
    if (ref_) env_->DeleteLocalRef(ref_);
  }
  jobject get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }

 private:
  JNIEnv* env_;
  jobject ref_;
};

}  // namespace engine::jni
