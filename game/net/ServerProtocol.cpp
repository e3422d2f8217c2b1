/*
 * Builds and sends the game's HTTP requests, turns the compressed JSON answers into checked
 * values, and keeps the sign-up in the preferences. A response goes through answerOf or
 * usableText, which decompress the body; Answer then gives typed access to its members, and
 * readSignUp accepts them as a sign-up or refuses them. storeSignUp writes the answer and its keys
 * to four preferences, signUpOf reads such a stored answer back, and startAfresh deletes all four.
 * Failures come back as an empty optional, so callers must test before use.
 */
#include "net/ServerProtocol.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <velmora/json_limits.h>

#include <velmora/build_settings.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "app/Loading.h"
#include "app/TitleScene.h"
#include "codecs/DataConverter.h"
#include "data/GameData.h"
#include "engine/director.h"
#include "engine/overlays.h"
#include "engine/preferences.h"
#include "platform/PartyTrackSupport.h"

namespace velmora::net {

namespace {
constexpr int kSuccessCode = 100000;
constexpr int kRegistrationEvent = 50574;
constexpr long kStatusOk = 200;
constexpr const char* kErrorTitle = "通信エラー";
constexpr const char* kErrorText = "通信エラーが発生しました。\n電波の良い場所で再度お試しください。";
constexpr const char* kUnreadableTitle = "登録のやりなおし";
constexpr const char* kUnreadableText =
    "この端末の登録データが\n読みこめなかったよ。\nタッチすると、もう一度登録するね。\nセーブデータはそのまま"
    "だよ。";
constexpr const char* kMovedAwayTitle = "データひきつぎ";
constexpr const char* kMovedAwayText =
    "このゲームは、別の端末に\nひきつがれたよ。\nこの端末では、タッチすると\n新しいゲームをはじめられるよ。";
constexpr std::size_t kLongestKey = 64;
// The server's signature is 64 hexadecimal digits; anything far longer is no sign-up of ours, and
// every later request would carry it.
constexpr std::size_t kLongestSignature = 512;
// What the server reads back from the stored sign-up; other members are not kept.
constexpr const char* kSignUpMembers[] = {"error_cd", "member_id", "num_key", "str_key", "signature"};

// Accepts 1 to 64 characters that all pass the given test. The length is checked first, so an
// overlong key is refused without being scanned.
bool isKeyOf(const std::string& key, bool (*allowed)(char)) {
  if (key.empty() || key.size() > kLongestKey) return false;
  for (char c : key)
    if (!allowed(c)) return false;
  return true;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The static lives inside the function, so it is constructed on first use whatever the order of
// start-up. The setter writes through the returned reference.
std::string& baseUrlOverride() {
  static std::string url;
  return url;
}
}  // namespace

// sendRequest joins base and path with no separator, so the override is given its closing slash
// here; one that already has it is left alone. An empty url drops the override and brings back the
// build's address.
void setServerBaseUrl(const std::string& url) {
  baseUrlOverride() = url;
  if (!url.empty() && url.back() != '/') baseUrlOverride() += '/';
}

std::string serverBaseUrl() {
  return baseUrlOverride().empty() ? std::string(velmora::build::kServerUrl) : baseUrlOverride();
}

std::string storedAnswer() { return engine::Preferences::instance().getStringForKey("preRequestData", ""); }

// The path follows the base directly and so is written without a leading slash, as in
// "entry/regist". Headers, body and handler are taken by value and moved into the request.
void sendRequest(engine::HttpMethod method, const std::string& path, const std::string& tag,
                 std::vector<std::string> headers, std::string body, engine::HttpCallback handler) {
  engine::HttpRequest request;
  request.url = serverBaseUrl() + path;
  request.method = method;
  request.headers = std::move(headers);
  request.body = std::move(body);
  request.tag = tag;
  request.callback = std::move(handler);
  // The same limit is passed to the decompression in usableText and answerOf, as a small body can
  // unpack to a far larger text.
  request.maxBodyBytes = velmora::build::kMaxAnswerBytes;
  engine::HttpClient::instance().send(std::move(request));
}

// Stricter than answerOf: a status other than 200 gives nothing, even if the body could be read.
// An empty decompressed text counts as a failure too.
std::optional<std::string> usableText(const engine::HttpResponse& response) {
  if (!response.succeeded || response.statusCode != kStatusOk) return std::nullopt;
  std::string text = DataConverter::lz4_uncompress(response.body, velmora::build::kMaxAnswerBytes);
  if (text.empty()) return std::nullopt;
  return text;
}

struct Answer::Members {
  rapidjson::Document document;
};

std::optional<Answer> Answer::parse(const std::string& text) {
  auto members = std::make_shared<Members>();
  // The parser's empty result means no error. The root must also be an object, because the member
  // lookups in the other methods are valid on nothing else.
  if (!velmora::json::parse(members->document, text).empty() || !members->document.IsObject()) return std::nullopt;
  return Answer(std::move(members));
}

// A missing or non-integer error_cd gives an empty optional, which never equals the code, so such
// an answer counts as not succeeded.
bool Answer::succeeded() const { return integer("error_cd") == kSuccessCode; }

std::optional<int> Answer::integer(const char* member) const {
  const auto it = members_->document.FindMember(member);
  // IsInt refuses a number in quotes, a fraction and a value outside the int range, so GetInt
  // below is valid.
  if (it == members_->document.MemberEnd() || !it->value.IsInt()) return std::nullopt;
  return it->value.GetInt();
}

std::optional<std::string> Answer::text(const char* member) const {
  const auto it = members_->document.FindMember(member);
  if (it == members_->document.MemberEnd() || !it->value.IsString()) return std::nullopt;
  // Built with the explicit length, so a zero character inside the JSON string does not cut it
  // short.
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

std::optional<Answer> answerOf(const engine::HttpResponse& response) {
  // Statuses 200 to 499 pass, so a refusal sent as 403 with a JSON body can still be read for its
  // error_cd, while a 500 is dropped unread.
  if (!response.succeeded || response.statusCode < 200 || response.statusCode >= 500) return std::nullopt;
  const std::string text = DataConverter::lz4_uncompress(response.body, velmora::build::kMaxAnswerBytes);
  return text.empty() ? std::nullopt : Answer::parse(text);
}

std::optional<SignUp> readSignUp(const Answer& answer) {
  const auto memberId = answer.integer("member_id");
  const auto numKey = answer.text("num_key");
  const auto strKey = answer.text("str_key");
  if (!memberId || *memberId <= 0 || !numKey || !isKeyOf(*numKey, isDigit) || !strKey ||
      !isKeyOf(*strKey, isHexDigit))
    return std::nullopt;
  // The signature may be absent, but one that is present must be a string of at most 512 bytes, or
  // the whole sign-up is refused.
  if (answer.has("signature")) {
    const auto signature = answer.text("signature");
    if (!signature || signature->size() > kLongestSignature) return std::nullopt;
  }
  return SignUp{*memberId, *numKey, *strKey};
}

bool Answer::has(const char* member) const { return members_->document.HasMember(member); }

// The answer as the server wrote it when it holds only the members the server reads back; else
// those members alone, so that an answer with more in it (a large unknown member) never grows the
// preferences file.
std::string Answer::signUpText(const std::string& text) const {
  const rapidjson::Document& document = members_->document;
  bool onlyKnown = true;
  for (const auto& member : document.GetObject()) {
    const std::string_view name(member.name.GetString(), member.name.GetStringLength());
    // One unknown name turns the flag off for good: with member_id, num_key and "extra" it ends
    // false, and the text is rebuilt without "extra".
    onlyKnown = onlyKnown && std::find(std::begin(kSignUpMembers), std::end(kSignUpMembers), name) !=
                                 std::end(kSignUpMembers);
  }
  if (onlyKnown) return text;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  for (const char* name : kSignUpMembers) {
    const auto it = document.FindMember(name);
    // A known member the answer lacks is left out rather than written as null.
    if (it == document.MemberEnd()) continue;
    writer.Key(name);
    it->value.Accept(writer);
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Undoes the base64 step of storeSignUp and applies the same checks as for a fresh answer. Bad
// base64, bad JSON or a refused member all give an empty optional.
std::optional<SignUp> signUpOf(const std::string& base64Answer) {
  std::string text;
  if (!DataConverter::base64_decode(base64Answer, text)) return std::nullopt;
  const std::optional<Answer> answer = Answer::parse(text);
  return answer ? readSignUp(*answer) : std::nullopt;
}

void storeSignUp(const std::string& answerText, const SignUp& signUp) {
  auto& prefs = engine::Preferences::instance();
  const std::optional<Answer> answer = Answer::parse(answerText);
  // Text that does not parse is stored unchanged, since there are no members to pick from.
  prefs.setStringForKey("preRequestData", DataConverter::base64_encode_text(
                                              answer ? answer->signUpText(answerText) : answerText));
  prefs.setStringForKey("numKey", signUp.numKey);
  prefs.setStringForKey("strKey", signUp.strKey);
  prefs.setIntegerForKey("userId", signUp.memberId);
}

// Three codes share one outcome, so 200201 gives Unreadable and 200203 gives MovedAway. Any other
// code gives an empty optional: the stored sign-up is not to be dropped for it.
std::optional<StaleSignUp> staleSignUpFor(int errorCode) {
  switch (errorCode) {
    case 200200:
    case 200201:
    case 200202: return StaleSignUp::Unreadable;
    case 200203: return StaleSignUp::MovedAway;
    default: return std::nullopt;
  }
}

void startAfresh(StaleSignUp why) {
  // Picks the message and also decides the erasing below: an unreadable sign-up keeps the game
  // data, as its text promises the player.
  const bool moved = why == StaleSignUp::MovedAway;
  engine::overlays().showMessageBox(moved ? kMovedAwayTitle : kUnreadableTitle,
                                    moved ? kMovedAwayText : kUnreadableText);
  // The moved game is erased before the sign-up that names it is forgotten: a kill between the two
  // then leaves the new game with the retired sign-up, which the next start is refused again and
  // forgets, never the moved game with no sign-up, which would sign up anew and play it on.
  if (moved) GameData::getInstance()->reset();
  auto& prefs = engine::Preferences::instance();
  for (const char* key : {"preRequestData", "numKey", "strKey", "userId"}) prefs.deleteValueForKey(key);
  prefs.flush();
  goToTitle();
}

void goToTitle() {
  // If the title scene cannot be created, the current scene stays.
  if (TitleScene* title = TitleScene::create())
    engine::Director::instance().replaceSceneWithFade(title, 1.0f, engine::Color3B::white());
}

void showCommunicationError() {
  engine::overlays().showMessageBox(kErrorTitle, kErrorText);
  goToTitle();
}

void requestRegist() {
  Loading::show();
  sendRequest(engine::HttpMethod::Post, "entry/regist", "", {}, "ldata=" + storedAnswer(), &responseRegist);
}

void responseRegist(const engine::HttpResponse& response) {
  // Takes down the indicator raised by requestRegist before the outcome is looked at, so both the
  // failure and the success path leave it closed.
  Loading::dismiss();
  if (!usableText(response)) {
    engine::overlays().showMessageBox(kErrorTitle, kErrorText);
    GameData::getInstance()->reset();
    goToTitle();
    return;
  }
  GameData::getInstance()->save_regist_db();
  brask::plugin::PartyTrackSupport::sendEventWithID(kRegistrationEvent);
}

}  // namespace velmora::net
