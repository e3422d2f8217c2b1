#include <string>
#include <vector>

#include "engine/jni.h"
#include "host_main.h"

int main(int argc, char** argv) {
  // The program starts first and starts its own JVM for the Java side.
  return host::runHostMain("velmora", std::vector<std::string>(argv + 1, argv + argc),
                           &engine::jni::startEmbeddedJavaVM);
}
