/*
 * Passes two analytics calls, the start and a numbered event, to Java through
 * engine::jni::callOnNewObject. The status each call returns goes straight to report, which turns
 * some failures into log lines. Callers get no result, so a failed call shows only in the log.
 */
#include "platform/PartyTrackSupport.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include <velmora/build_settings.h>

#include "engine/jni.h"
#include "engine/log.h"

namespace brask::plugin {

namespace {

constexpr const char* kLogTag = "PartyTrackSupportJni";

void logError(const char* message) { engine::log(engine::LogLevel::Error, kLogTag, "%s", message); }

// Reports the failures that the analytics bridge logs; a missing class or constructor, or a Java
// exception, passes silently.
void report(engine::jni::Status status, const char* method) {
  using engine::jni::Status;
  // Both missing-VM and GetEnv failures share one message, so the log does not tell them apart.
  switch (status) {
    case Status::kNoJavaVM:
    case Status::kGetEnvFailed:
      logError("Failed to get the environment using GetEnv()");
      break;
    case Status::kAttachFailed:
      logError("Failed to get the environment using AttachCurrentThread()");
      break;
    case Status::kMethodNotFound: {
      char line[160];
      // snprintf cuts a long method name to fit the buffer instead of overrunning it.
      std::snprintf(line, sizeof line, "Failed to get method id of %s", method);
      logError(line);
      break;
    }
    default:
      break;
  }
}

// Reads leading decimal digits: "12ab" gives 12. Text without a leading number, or a number too
// large for int, leaves 0.
int analyticsAppId() {
  const char* text = velmora::build::kAnalyticsAppId;
  int id = 0;
  std::from_chars(text, text + std::strlen(text), id);
  return id;
}

}  // namespace

void PartyTrackSupport::start() {
  report(engine::jni::callOnNewObject(velmora::build::kJavaAnalyticsClass, "start", "(ILjava/lang/String;)V",
                                      {analyticsAppId(), velmora::build::kAnalyticsAppKey}),
         "start");
}

void PartyTrackSupport::sendEventWithID(int id) {
  report(engine::jni::callOnNewObject(velmora::build::kJavaAnalyticsClass, "sendEventWithID", "(I)V", {id}),
         "sendEventWithID");
}

}  // namespace brask::plugin
