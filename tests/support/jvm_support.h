// The test process's embedded JVM and a fixture around it. The JVM runs with -Xcheck:jni; the
// fixture fails a test during which the JVM printed a JNI warning (a pending exception not
// cleared, a wrong reference, ...), since those show only as printed text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/jni.h"

namespace velmora::testing {

// The class path of this test program's JVM (':'-separated), defined in a source that
// velmora_test_class_path() in tests/support/CMakeLists.txt generates for each program.
const char* testClassPath();

// The one JVM of this process, created at the first call with testClassPath().
JavaVM_* sharedJvm();

// Everything the JVM printed so far.
std::string jvmOutput();

class JvmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::size_t outputMark_ = 0;
};

// Collects what the analytics bridge and others write to standard error during a scope.
class StderrCapture {
 public:
  StderrCapture() { ::testing::internal::CaptureStderr(); }
  std::string take() {
    taken_ = true;
    return ::testing::internal::GetCapturedStderr();
  }
  ~StderrCapture() {
    if (!taken_) ::testing::internal::GetCapturedStderr();
  }

 private:
  bool taken_ = false;
};

}  // namespace velmora::testing
