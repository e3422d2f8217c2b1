// The platform calls the application made, kept for the "bridge" section of the state dump.
// Calls may come from any thread (the observer runs where the call is made).
#pragma once

#include <mutex>
#include <string>

#include <rapidjson/document.h>

#include "engine/jni.h"

namespace host {

class BridgeLog {
 public:
  void add(const engine::jni::CallRecord& record);
  // The calls since the previous take, as a JSON array.
  std::string take();

 private:
  std::mutex mutex_;
  rapidjson::Document calls_{rapidjson::kArrayType};
};

}  // namespace host
