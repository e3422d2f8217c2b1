/*
 * Turns each platform call into an object in one shared JSON array, under a mutex that take also
 * holds while it writes the array out and empties it, so a call lands in exactly one dump.
 */
#include "bridge_log.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <variant>

namespace host {

void BridgeLog::add(const engine::jni::CallRecord& r) {
  std::lock_guard lock(mutex_);
  // Strings are copied with the document's own allocator, because the record may be gone by the
  // time the array is written out.
  auto& a = calls_.GetAllocator();
  rapidjson::Value args(rapidjson::kArrayType);
  for (const auto& arg : r.args) {
    rapidjson::Value v;
    if (auto* i = std::get_if<std::int32_t>(&arg.value())) v.SetInt(*i);
    else if (auto* b = std::get_if<bool>(&arg.value())) v.SetBool(*b);
    else v.SetString(std::get<std::string>(arg.value()).c_str(), a);
    args.PushBack(v, a);
  }
  rapidjson::Value item(rapidjson::kObjectType);
  item.AddMember("class", rapidjson::Value(r.classPath.c_str(), a), a);
  item.AddMember("method", rapidjson::Value(r.method.c_str(), a), a);
  item.AddMember("signature", rapidjson::Value(r.signature.c_str(), a), a);
  item.AddMember("args", args, a);
  item.AddMember("status", rapidjson::Value(engine::jni::toString(r.status), a), a);
  calls_.PushBack(item, a);
}

std::string BridgeLog::take() {
  std::lock_guard lock(mutex_);
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  calls_.Accept(writer);
  calls_.SetArray();
  return out.GetString();
}

}  // namespace host
