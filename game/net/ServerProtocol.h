// What the four server exchanges share: the base URL, sending a request behind the loading
// overlay, telling a usable answer from a failed one, reading the JSON answer, and the
// communication error that ends every failed exchange on a new title screen.
// Main thread only; answers arrive on the main thread during a frame.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/http.h"

namespace velmora::net {

// The base URL every request path is appended to. Starts as the build setting; the desktop host
// points it at the game server it runs in-process. A URL without a trailing "/" gets one.
void setServerBaseUrl(const std::string& url);
std::string serverBaseUrl();

// The preference "preRequestData": the stored sign-up answer as Base64 text, "" before sign-up.
std::string storedAnswer();

// Sends a request to base URL + path; handler runs with the answer. Each request shows the
// loading overlay itself, before it builds the request.
void sendRequest(engine::HttpMethod method, const std::string& path, const std::string& tag,
                 std::vector<std::string> headers, std::string body, engine::HttpCallback handler);

// The decoded text of a usable answer (it succeeded, its status is 200 and its body decodes to a
// non-empty text); nothing for a failed answer.
std::optional<std::string> usableText(const engine::HttpResponse& response);

// The members of a JSON answer that the client reads.
class Answer {
 public:
  // Nothing when the text is not a JSON object.
  static std::optional<Answer> parse(const std::string& text);
  // "error_cd" is 100000; a missing or non-integer code is not.
  bool succeeded() const;
  std::optional<int> integer(const char* member) const;
  std::optional<std::string> text(const char* member) const;

 private:
  struct Members;
  explicit Answer(std::shared_ptr<const Members> members) : members_(std::move(members)) {}
  std::shared_ptr<const Members> members_;
};

// The message box "通信エラー", then a new title scene through a 1 s fade through white.
void showCommunicationError();
// Replaces the running scene with a new title scene through a 1 s fade through white.
void goToTitle();

// The registration the field sends when the tutorial ends: POST "entry/regist" with the stored
// answer. A failed answer shows the communication message and starts a new game on the title; a
// usable one writes the finished tutorial and the whole state to the save file.
void requestRegist();
void responseRegist(const engine::HttpResponse& response);

}  // namespace velmora::net
