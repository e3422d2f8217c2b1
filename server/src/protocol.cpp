#include "protocol.h"

#include <velmora/json_limits.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "codecs/DataConverter.h"
#include "form.h"
#include "secret.h"

namespace velmora::server {
namespace {

constexpr std::size_t kNumKeyDigits = 16;
constexpr std::size_t kStrKeyBytes = 16;
constexpr std::size_t kMaxAppVersion = 64;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

template <typename Fill>
std::shared_ptr<const std::string> jsonBody(int errorCode, Fill&& fill) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("error_cd");
  writer.Int(errorCode);
  fill(writer);
  writer.EndObject();
  return std::make_shared<const std::string>(
      DataConverter::lz4_compress(std::string_view(buffer.GetString(), buffer.GetSize())));
}

const char* errorMessage(int code) {
  switch (code) {
    case error_code::kMalformedBody: return "request body is not form text";
    case error_code::kMissingField: return "a required field is missing or invalid";
    case error_code::kBadLdata: return "ldata is not a sign-up answer";
    case error_code::kForgedLdata: return "ldata signature does not match";
    case error_code::kUnknownMember: return "member unknown";
    case error_code::kBodyTooLarge: return "request body too large";
    case error_code::kBadRequest: return "request framing refused";
    case error_code::kTooManySignups: return "too many sign-ups from this address";
    case error_code::kUnknownPath: return "unknown path";
    case error_code::kMethodNotAllowed: return "method not allowed";
    case error_code::kStoreFailure: return "store unavailable";
    default: return "error";
  }
}

int httpStatusFor(int code) {
  switch (code) {
    case error_code::kForgedLdata:
    case error_code::kUnknownMember: return 403;
    case error_code::kBodyTooLarge: return 413;
    case error_code::kTooManySignups: return 429;
    case error_code::kUnknownPath: return 404;
    case error_code::kMethodNotAllowed: return 405;
    case error_code::kStoreFailure: return 500;
    default: return 400;
  }
}

bool isPrintableAscii(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

bool isDecimal(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::int64_t nowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The key digests of members seen, so that a version check needs no read of the store. A member's
// digest never changes and members are never removed while the server runs. Sharded so that
// request threads rarely meet on a lock; a full shard is emptied and fills again from the store.
class Protocol::DigestCache {
 public:
  bool find(std::int64_t id, std::string* digest) {
    Shard& s = shard(id);
    std::lock_guard lock(s.mutex);
    auto it = s.digests.find(id);
    if (it == s.digests.end()) return false;
    *digest = it->second;
    return true;
  }

  void insert(std::int64_t id, const std::string& digest) {
    Shard& s = shard(id);
    std::lock_guard lock(s.mutex);
    if (s.digests.size() >= kPerShard) s.digests.clear();
    s.digests.emplace(id, digest);
  }

 private:
  static constexpr std::size_t kShards = 64;
  static constexpr std::size_t kPerShard = 16384;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::int64_t, std::string> digests;
  };
  Shard& shard(std::int64_t id) { return shards_[std::size_t(id) % kShards]; }
  std::array<Shard, kShards> shards_;
};

Protocol::~Protocol() = default;

Protocol::Protocol(Storage& storage, std::string secret, AdSettings ads)
    : storage_(storage), signer_(secret), digests_(std::make_unique<DigestCache>()) {
  successBody_ = jsonBody(error_code::kSuccess, [](JsonWriter&) {});
  adSettingsBody_ = jsonBody(error_code::kSuccess, [&](JsonWriter& w) {
    w.Key("default_frequency");
    w.Int(ads.defaultFrequency);
    w.Key("movie_reward_per");
    w.Int(ads.movieRewardPer);
  });
}

std::string Protocol::signedText(std::int64_t memberId, std::string_view numKey, std::string_view strKey) {
  std::string text = "velmora-member-v1\n" + std::to_string(memberId);
  text.append("\n").append(numKey).append("\n").append(strKey);
  return text;
}

ProtocolAnswer Protocol::errorAnswer(int httpStatus, int errorCode) const {
  return {httpStatus, errorCode, jsonBody(errorCode, [&](JsonWriter& w) {
            w.Key("error");
            w.String(errorMessage(errorCode));
          })};
}

ProtocolAnswer Protocol::handle(const ProtocolRequest& request) const {
  struct Route {
    std::string_view path;
    std::string_view method;
    ProtocolAnswer (Protocol::*run)(const ProtocolRequest&) const;
  };
  static const Route routes[] = {
      {"/entry/pre_entry", "POST", &Protocol::signup},
      {"/ver/cf", "POST", &Protocol::versionCheck},
      {"/ddd/aaa", "GET", nullptr},
      {"/entry/regist", "POST", &Protocol::registration},
  };
  for (const Route& route : routes) {
    if (route.path != request.path) continue;
    if (route.method != request.method && !(route.method == "GET" && request.method == "HEAD")) {
      return errorAnswer(405, error_code::kMethodNotAllowed);
    }
    if (!route.run) return {200, error_code::kSuccess, adSettingsBody_};
    return (this->*route.run)(request);
  }
  return errorAnswer(404, error_code::kUnknownPath);
}

ProtocolAnswer Protocol::signup(const ProtocolRequest& request) const {
  auto form = FormFields::parse(request.body);
  if (!form) return errorAnswer(400, error_code::kMalformedBody);
  auto version = form->get("ver_app");
  auto type = form->get("type");
  if (!version || version->empty() || version->size() > kMaxAppVersion || !isPrintableAscii(*version) ||
      !type || !isDecimal(*type)) {
    return errorAnswer(400, error_code::kMissingField);
  }
  auto numKey = randomDigits(kNumKeyDigits);
  auto strKey = randomHex(kStrKeyBytes);
  if (!numKey || !strKey) return errorAnswer(500, error_code::kStoreFailure);

  NewMember member{sha256(*numKey + "\n" + *strKey), std::string(*version), nowSeconds()};
  std::int64_t id = 0;
  if (storage_.createMember(member, &id) != StoreStatus::ok) return errorAnswer(500, error_code::kStoreFailure);

  digests_->insert(id, member.keyDigest);
  std::string signature = signer_.hex(signedText(id, *numKey, *strKey));
  if (signature.empty()) return errorAnswer(500, error_code::kStoreFailure);
  return {200, error_code::kSuccess, jsonBody(error_code::kSuccess, [&](JsonWriter& w) {
            w.Key("member_id");
            w.Int64(id);
            w.Key("num_key");
            w.String(numKey->c_str());
            w.Key("str_key");
            w.String(strKey->c_str());
            w.Key("signature");
            w.String(signature.c_str());
          })};
}

int Protocol::verifyLdata(std::string_view ldata, std::int64_t* memberId) const {
  std::string text;
  if (ldata.empty() || !DataConverter::base64_decode(ldata, text)) return error_code::kBadLdata;
  rapidjson::Document doc;
  if (!velmora::json::parse(doc, text).empty() || !doc.IsObject()) return error_code::kBadLdata;
  auto id = doc.FindMember("member_id");
  auto num = doc.FindMember("num_key");
  auto str = doc.FindMember("str_key");
  auto sig = doc.FindMember("signature");
  if (id == doc.MemberEnd() || !id->value.IsInt64() || num == doc.MemberEnd() || !num->value.IsString() ||
      str == doc.MemberEnd() || !str->value.IsString() || sig == doc.MemberEnd() || !sig->value.IsString()) {
    return error_code::kBadLdata;
  }
  std::string_view numKey(num->value.GetString(), num->value.GetStringLength());
  std::string_view strKey(str->value.GetString(), str->value.GetStringLength());
  std::string_view signature(sig->value.GetString(), sig->value.GetStringLength());
  std::int64_t member = id->value.GetInt64();
  std::string expected = signer_.hex(signedText(member, numKey, strKey));
  if (expected.empty()) return error_code::kStoreFailure;
  if (!constantTimeEquals(expected, signature)) return error_code::kForgedLdata;
  std::string stored;
  if (!digests_->find(member, &stored)) {
    MemberRecord record;
    switch (storage_.findMember(member, &record)) {
      case StoreStatus::notFound: return error_code::kUnknownMember;
      case StoreStatus::failed: return error_code::kStoreFailure;
      case StoreStatus::ok: break;
    }
    stored = record.keyDigest;
    digests_->insert(member, stored);
  }
  std::string digest = sha256(std::string(numKey) + "\n" + std::string(strKey));
  if (digest.empty() || !constantTimeEquals(stored, digest)) return error_code::kUnknownMember;
  *memberId = member;
  return 0;
}

ProtocolAnswer Protocol::versionCheck(const ProtocolRequest& request) const {
  auto form = FormFields::parse(request.body);
  if (!form) return errorAnswer(400, error_code::kMalformedBody);
  auto ldata = form->get("ldata");
  if (!ldata) return errorAnswer(400, error_code::kMissingField);
  std::int64_t member = 0;
  if (int code = verifyLdata(*ldata, &member)) return errorAnswer(httpStatusFor(code), code);
  return {200, error_code::kSuccess, successBody_};
}

ProtocolAnswer Protocol::registration(const ProtocolRequest& request) const {
  auto form = FormFields::parse(request.body);
  if (!form) return errorAnswer(400, error_code::kMalformedBody);
  auto ldata = form->get("ldata");
  if (!ldata) return errorAnswer(400, error_code::kMissingField);
  std::int64_t member = 0;
  if (int code = verifyLdata(*ldata, &member)) return errorAnswer(httpStatusFor(code), code);
  if (storage_.markRegistered(member, nowSeconds()) != StoreStatus::ok) {
    return errorAnswer(500, error_code::kStoreFailure);
  }
  return {200, error_code::kSuccess, successBody_};
}

}  // namespace velmora::server
