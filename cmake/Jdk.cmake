# Locates the JDK that provides javac (JAVA_HOME is the folder two levels above javac's real path,
# so an alternatives symlink in the PATH picks the same JDK for headers, libjvm and javac) and
# loads FindJNI and FindJava against it. Included once, by cmake/Dependencies.cmake.

if(NOT DEFINED ENV{JAVA_HOME} OR "$ENV{JAVA_HOME}" STREQUAL "")
  find_program(VELMORA_JAVAC javac REQUIRED)
  file(REAL_PATH "${VELMORA_JAVAC}" velmora_javac_real)
  get_filename_component(velmora_jdk_bin "${velmora_javac_real}" DIRECTORY)
  get_filename_component(velmora_jdk_home "${velmora_jdk_bin}" DIRECTORY)
  set(ENV{JAVA_HOME} "${velmora_jdk_home}")
endif()

if(VELMORA_EMBEDDED_JVM)
  find_package(JNI REQUIRED COMPONENTS JVM)
else()
  # Only the headers: what the target runs gets its VM from the runtime that loads it.
  find_path(VELMORA_JNI_INCLUDE jni.h PATHS $ENV{JAVA_HOME}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_library(JNI::JNI IMPORTED INTERFACE)
  set_property(TARGET JNI::JNI PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_JNI_INCLUDE} ${VELMORA_JNI_INCLUDE}/linux)
endif()
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
