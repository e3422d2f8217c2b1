/*
 * Carries an exchange from request to outcome: sendRequest addresses it to the base URL,
 * usableText turns the response into decoded text or nothing, and Answer reads typed members out
 * of such text. Registration runs at the end of the file as a pair, requestRegist raising the
 * loading overlay and responseRegist dropping it before judging the result. The one piece of state
 * kept here is the base URL override, read anew for each request.
 */
#include "net/ServerProtocol.h"

#include <velmora/json_limits.h>
#include <rapidjson/document.h>

#include <velmora/build_settings.h>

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

// An empty string means no override, so serverBaseUrl falls back to the build setting.
std::string& baseUrlOverride() {
  static std::string url;
  return url;
}
}  // namespace

void setServerBaseUrl(const std::string& url) {
  baseUrlOverride() = url;
  // Request paths such as "entry/regist" have no leading slash, so the base must end in one.
  if (!url.empty() && url.back() != '/') baseUrlOverride() += '/';
}

std::string serverBaseUrl() {
  return baseUrlOverride().empty() ? std::string(velmora::build::kServerUrl) : baseUrlOverride();
}

std::string storedAnswer() { return engine::Preferences::instance().getStringForKey("preRequestData", ""); }

void sendRequest(engine::HttpMethod method, const std::string& path, const std::string& tag,
                 std::vector<std::string> headers, std::string body, engine::HttpCallback handler) {
  engine::HttpRequest request;
  request.url = serverBaseUrl() + path;
  request.method = method;
  request.headers = std::move(headers);
  request.body = std::move(body);
  request.tag = tag;
  request.callback = std::move(handler);
  // usableText passes the same limit to the decompressor.
  request.maxBodyBytes = velmora::build::kMaxAnswerBytes;
  engine::HttpClient::instance().send(std::move(request));
}

std::optional<std::string> usableText(const engine::HttpResponse& response) {
  if (!response.succeeded || response.statusCode != kStatusOk) return std::nullopt;
  std::string text = DataConverter::lz4_uncompress(response.body, velmora::build::kMaxAnswerBytes);
  if (text.empty()) return std::nullopt;
  return text;
}

// Defined here so that the header needs no rapidjson; the shared pointer keeps Answer copyable
// although a Document is not.
struct Answer::Members {
  rapidjson::Document document;
};

std::optional<Answer> Answer::parse(const std::string& text) {
  auto members = std::make_shared<Members>();
  // An empty result from the parser means no error. FindMember requires an object, so arrays and
  // bare values are refused here.
  if (!velmora::json::parse(members->document, text).empty() || !members->document.IsObject()) return std::nullopt;
  return Answer(std::move(members));
}

// An empty optional never equals a number, so a missing code counts as failure.
bool Answer::succeeded() const { return integer("error_cd") == kSuccessCode; }

std::optional<int> Answer::integer(const char* member) const {
  const auto it = members_->document.FindMember(member);
  // No conversion is made: "100000" in quotes, 1.5 or 3000000000 all give nothing.
  if (it == members_->document.MemberEnd() || !it->value.IsInt()) return std::nullopt;
  return it->value.GetInt();
}

std::optional<std::string> Answer::text(const char* member) const {
  const auto it = members_->document.FindMember(member);
  if (it == members_->document.MemberEnd() || !it->value.IsString()) return std::nullopt;
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

void goToTitle() {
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
  Loading::dismiss();
  if (!usableText(response)) {
    engine::overlays().showMessageBox(kErrorTitle, kErrorText);
    // The state is reset before the title scene is created, so the new title never starts from the
    // old game.
    GameData::getInstance()->reset();
    goToTitle();
    return;
  }
  GameData* data = GameData::getInstance();
  data->save_tuto_db();
  data->save_db();
  brask::plugin::PartyTrackSupport::sendEventWithID(kRegistrationEvent);
}

}  // namespace velmora::net
