// What the four server exchanges share: the base URL, sending a request behind the loading
// overlay, telling a usable answer from a failed one, reading the JSON answer, the stored sign-up
// answer, the communication error that ends every failed exchange on a new title screen, and the
// fresh start when the server no longer takes the stored sign-up.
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
  bool has(const char* member) const;
  // The sign-up answer `text` (this answer's own text) in the form that is stored: whole when it
  // holds only the members the server reads back (error_cd, member_id, num_key, str_key,
  // signature), else those members alone.
  std::string signUpText(const std::string& text) const;

 private:
  struct Members;
  explicit Answer(std::shared_ptr<const Members> members) : members_(std::move(members)) {}
  std::shared_ptr<const Members> members_;
};

// Any answer of ours below status 500 (the server's refusals come as 4xx with an "error_cd"):
// nothing when the exchange failed or the body is not a compressed JSON object.
std::optional<Answer> answerOf(const engine::HttpResponse& response);

// A sign-up answer's members, as the protocol defines them: a positive member id, a numeric key
// of decimal digits and a string key of hexadecimal digits (each 1 to 64 characters), and a
// signature, when there is one, of text of at most 512 characters.
struct SignUp {
  int memberId = 0;
  std::string numKey;
  std::string strKey;
};
// Nothing when a member is missing or not of its form; such an answer is never stored.
std::optional<SignUp> readSignUp(const Answer& answer);
// The sign-up inside Base64 text like "preRequestData"; nothing when it is not one.
std::optional<SignUp> signUpOf(const std::string& base64Answer);
// Writes "preRequestData" (the answer's text in its stored form, Answer::signUpText, as Base64)
// and its members "numKey", "strKey" and "userId"; the caller flushes.
void storeSignUp(const std::string& answerText, const SignUp& signUp);

// Why the stored sign-up can no longer be used: it cannot be read (not Base64 here; at the server
// 200200, 200201 or 200202), or its game moved to another phone (200203).
enum class StaleSignUp { Unreadable, MovedAway };
// The server's error code as a reason; nothing for any other code.
std::optional<StaleSignUp> staleSignUpFor(int errorCode);
// The way out: a message that says what happened, the stored sign-up forgotten (so the next touch
// on the title signs up afresh), and a new title. An unreadable sign-up keeps the save; a game that
// moved away is not this phone's any more, so a new game starts.
void startAfresh(StaleSignUp why);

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
