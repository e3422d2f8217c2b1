/*
 * Gathers what the embedded JVM prints in one process-wide string and judges each test by the part
 * added while it ran. SetUp notes the string's length, and TearDown searches only the text after
 * that mark.
 */
#include "support/jvm_support.h"

#include <mutex>
#include <sstream>
#include <vector>

namespace velmora::testing {

namespace {

std::mutex g_outputMutex;
std::string g_output;

std::vector<std::string> classPath() {
  std::vector<std::string> parts;
  std::stringstream in(testClassPath());
  // Empty parts are skipped, so "a.jar::b.jar" gives two entries.
  for (std::string part; std::getline(in, part, ':');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

}  // namespace

JavaVM_* sharedJvm() {
  engine::jni::JvmConfig config;
  config.classPath = classPath();
  config.options = {"-Xcheck:jni", "-Djava.awt.headless=true", "-Xrs"};
  config.onOutput = [](std::string_view text) {
    std::lock_guard lock(g_outputMutex);
    g_output += text;
  };
  return engine::jni::startEmbeddedJavaVM(config);
}

std::string jvmOutput() {
  // The copy is made under the lock, so callers can search it while the JVM goes on printing.
  std::lock_guard lock(g_outputMutex);
  return g_output;
}

void JvmTest::SetUp() {
  JavaVM_* vm = sharedJvm();
  ASSERT_NE(vm, nullptr) << "the embedded JVM could not be created";
  engine::jni::setJavaVM(vm);
  outputMark_ = jvmOutput().size();
}

void JvmTest::TearDown() {
  std::string printed = jvmOutput().substr(outputMark_);
  EXPECT_EQ(printed.find("WARNING"), std::string::npos) << "the JVM reported: " << printed;
  EXPECT_EQ(printed.find("FATAL ERROR"), std::string::npos) << "the JVM reported: " << printed;
}

}  // namespace velmora::testing
