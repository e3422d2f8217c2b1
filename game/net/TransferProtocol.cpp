/*
 * Moves a game between phones: one side posts the packed game state for a code, the other posts a
 * code and keeps what comes back. Both exchanges have one shape: a request function shows the
 * loading overlay and sends, an answer handler takes the overlay down and turns the answer into a
 * result for done. Redeeming is also a state machine in the preferences: code and request id go in
 * before the request, the received state replaces them on success, and applyPendingTransfer clears
 * that state once the save file is written. A restarted app resumes from the stored step.
 */
#include "net/TransferProtocol.h"

#include <velmora/build_settings.h>

#include <ctime>
#include <utility>

#include "app/Loading.h"
#include "codecs/DataConverter.h"
#include "data/GameData.h"
#include "data/GameDataJson.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "net/ServerProtocol.h"

namespace velmora::net {

namespace {

constexpr const char* kPendingStateKey = "transferState";
// The redeem sent and not yet settled: its code and its request id.
constexpr const char* kRedeemCodeKey = "transferRedeemCode";
constexpr const char* kRedeemIdKey = "transferRedeemId";
constexpr std::size_t kRequestIdBytes = 16;

// Leaves the flush to the caller, because keepRedeemedGame needs the removal in the same write as
// the stored game.
void forgetPendingRedeem(engine::Preferences& prefs) {
  prefs.deleteValueForKey(kRedeemCodeKey);
  prefs.deleteValueForKey(kRedeemIdKey);
}

// Answers after which the pending redeem can never take the game: the code is the other phone's
// (used by another redeem, replaced, expired), or this redeem was refused or shut out. A game this
// version cannot read stays pending, so that a newer version can still fetch it.
bool settlesRedeem(TransferError error) {
  switch (error) {
    case TransferError::UnknownCode:
    case TransferError::UsedCode:
    case TransferError::ExpiredCode:
    case TransferError::WrongPassword:
    case TransferError::LockedCode:
    case TransferError::NotRedeemed: return true;
    // None lands here too: keepRedeemedGame has already settled a success. Network and
    // TooManyTries keep the code and id, so the same redeem can be asked again.
    default: return false;
  }
}

TransferError errorForCode(int code) {
  switch (code) {
    case 100000: return TransferError::None;
    case 200203: return TransferError::MovedAway;
    case 200600: return TransferError::BadPassword;
    case 200602: return TransferError::UnknownCode;
    case 200603: return TransferError::UsedCode;
    case 200604: return TransferError::ExpiredCode;
    case 200605: return TransferError::WrongPassword;
    case 200606: return TransferError::LockedCode;
    case 200607:
    case 200608: return TransferError::TooManyTries;
    case 200610: return TransferError::NotRedeemed;
    // A code not listed counts as Network, which settles nothing: an unfamiliar refusal leaves a
    // pending redeem in place.
    default: return TransferError::Network;
  }
}

// The server answers its refusals with a 4xx status and an "error_cd"; those are read too, so the
// player learns why. Anything else that is not a decodable JSON object is a network failure.
std::optional<Answer> answerOf(const engine::HttpResponse& response, TransferError& error) {
  // Set first, so that both early returns below report Network.
  error = TransferError::Network;
  std::optional<Answer> answer = velmora::net::answerOf(response);
  if (!answer) return std::nullopt;
  const std::optional<int> code = answer->integer("error_cd");
  if (!code) return std::nullopt;
  error = errorForCode(*code);
  // Success needs the code and the status together: 100000 with status 201 becomes Network, while
  // 200605 with a 4xx status stays WrongPassword. The answer is returned in either case, so
  // callers test the error as well as the optional.
  if (error == TransferError::None && response.statusCode != 200) error = TransferError::Network;
  return answer;
}

// A scratch state that reads nothing from any file, to check a received state before keeping it.
engine::RefPtr<GameData> scratchState() {
  engine::RefPtr<GameData> data(new GameData());
  // Gives up the reference that came with new, which leaves the RefPtr as the only owner.
  data->release();
  data->init();
  return data;
}

// `ldata` has been checked to be a sign-up answer (signUpOf).
void keepRedeemedGame(const std::string& ldata, SignUp signUp, const Answer& answer,
                      const std::string& state) {
  std::string text;
  DataConverter::base64_decode(ldata, text);
  // A positive member id in the answer itself wins over the one inside ldata: with 12 in ldata and
  // 57 in the answer, 57 is passed on. A missing, zero or negative one changes nothing.
  if (const auto memberId = answer.integer("member_id"); memberId && *memberId > 0)
    signUp.memberId = *memberId;
  storeSignUp(text, signUp);
  auto& prefs = engine::Preferences::instance();
  prefs.setStringForKey(kPendingStateKey, state);
  // One write: the game is kept and the redeem settled together, so that a kill never leaves both
  // or neither.
  forgetPendingRedeem(prefs);
  prefs.flush();
}

void onIssueAnswer(const engine::HttpResponse& response, const std::function<void(const TransferIssued&)>& done) {
  Loading::dismiss();
  TransferIssued issued;
  const std::optional<Answer> answer = answerOf(response, issued.error);
  if (answer && issued.error == TransferError::None) {
    const auto code = answer->text("transfer_code");
    const auto expires = answer->integer("expires_at");
    // The order matters: expires is dereferenced only after it is known to be there. A missing
    // code makes the loop below run over an empty text, so wellFormed simply stays false.
    bool wellFormed = code && code->size() == std::size_t(kTransferCodeLength) && expires && *expires > 0;
    for (char c : code.value_or("")) wellFormed = wellFormed && isTransferCodeCharacter(char32_t(c));
    if (wellFormed) {
      issued.code = *code;
      issued.expiresAt = *expires;
    } else {
      // A success whose code or expiry is malformed is reported as Network, with the code left
      // empty, so the player is never shown a code that could not be typed in again.
      issued.error = TransferError::Network;
    }
  }
  if (done) done(issued);
}

// Checks everything before it stores anything: the sign-up must read, the state must be present,
// and it must decode into a scratch state. The running GameData is not touched here; it changes
// only in applyPendingTransfer.
void onRedeemAnswer(const engine::HttpResponse& response, bool resumed,
                    const std::function<void(const TransferRedeemed&)>& done) {
  Loading::dismiss();
  TransferRedeemed redeemed;
  redeemed.resumed = resumed;
  const std::optional<Answer> answer = answerOf(response, redeemed.error);
  if (answer && redeemed.error == TransferError::None) {
    const auto ldata = answer->text("ldata");
    const auto state = answer->text("state");
    const auto signUp = ldata ? signUpOf(*ldata) : std::nullopt;
    std::string why;
    if (!signUp || !state) {
      redeemed.error = TransferError::Network;
    } else if (!decodeGameState(*state, *scratchState(), why)) {
      engine::log(engine::LogLevel::Warning, "transfer", "the received game cannot be read: %s", why.c_str());
      redeemed.error = TransferError::BadState;
    } else {
      keepRedeemedGame(*ldata, *signUp, *answer, *state);
    }
  }
  if (settlesRedeem(redeemed.error)) {
    auto& prefs = engine::Preferences::instance();
    forgetPendingRedeem(prefs);
    prefs.flush();
  }
  if (done) done(redeemed);
}

// Shared by the first redeem and the repeat. The resumed flag is not sent; it travels in the
// handler to the result, so that done can tell which of the two was answered.
void sendRedeem(const std::string& body, bool resumed, std::function<void(const TransferRedeemed&)> done) {
  Loading::show();
  sendRequest(engine::HttpMethod::Post, "transfer/redeem", "transfer_redeem", {}, body,
              [resumed, done = std::move(done)](const engine::HttpResponse& response) {
                onRedeemAnswer(response, resumed, done);
              });
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points out a new
// error without a message. The return after it serves values outside the enumeration.
std::string transferErrorText(TransferError error) {
  switch (error) {
    case TransferError::None: return "";
    case TransferError::Network:
      return "通信エラーが発生しました。\n電波の良い場所で再度お試しください。";
    case TransferError::NotSignedUp:
      return "まだサーバーに登録されていないよ。\nゲームを始めてから、ためしてね。";
    case TransferError::BadPassword:
      return "パスワードは英数字\n4〜32文字で入れてね。";
    case TransferError::UnknownCode:
      return "そのコードは見つからなかったよ。\nもう一度たしかめてね。";
    case TransferError::UsedCode:
      return "そのコードはもう使われているよ。";
    case TransferError::ExpiredCode:
      return "そのコードは有効期限が切れているよ。\n前の端末で新しいコードを発行してね。";
    case TransferError::WrongPassword:
      return "パスワードがちがうよ。\n5回まちがえると\nコードが使えなくなるよ。";
    case TransferError::LockedCode:
      return "このコードはロックされたよ。\n前の端末で新しいコードを発行してね。";
    case TransferError::TooManyTries:
      return "ためした回数が多すぎるよ。\nしばらく待ってから、ためしてね。";
    case TransferError::NotRedeemed:
      return "ひきつぎは、まだできていなかったよ。\nもう一度コードとパスワードを\n入れてね。";
    case TransferError::MovedAway:
      return "このデータはもう\n別の端末にひきつがれているよ。";
    case TransferError::BadState:
      return "ひきつぐデータを読みこめなかったよ。\nアプリを最新にしてから\nためしてね。";
    case TransferError::SaveFailed:
      return "データを保存できなかったよ。\n端末の空き容量をたしかめてね。";
  }
  return "";
}

// Bytes are counted and only ASCII passes, so a multibyte character fails in the loop whatever the
// length. "ab12" passes, "abc" is too short. Letters and digits also need no escaping in the form
// body.
bool isValidTransferPassword(const std::string& password) {
  if (password.size() < 4 || password.size() > 32) return false;
  for (char c : password) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// Leaves 8 digits and 23 letters, 31 characters in all. A lower-case letter fails, so typed text
// must be in capitals before it is tested.
bool isTransferCodeCharacter(char32_t c) {
  if (c >= '2' && c <= '9') return true;
  return c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O';
}

std::string encodeGameState(const GameData& data) {
  return DataConverter::base64_encode_text(DataConverter::lz4_compress(save::gameDataToJson(data, false)));
}

bool decodeGameState(const std::string& encoded, GameData& data, std::string& error) {
  // Checked before any decoding, which bounds the work below: 262144 characters are still taken
  // and hold at most 196608 bytes of Base64 data. The decompression gets a limit of its own, since
  // a small LZ4 block can expand up to about 255 times.
  if (encoded.size() > kLongestEncodedState) {
    error = "the state is " + std::to_string(encoded.size()) + " characters long, more than the " +
            std::to_string(kLongestEncodedState) + " a game takes";
    return false;
  }
  std::string block;
  if (!DataConverter::base64_decode(encoded, block)) {
    error = "the state is not Base64";
    return false;
  }
  // One whole block of exactly its stated length, as the server reads what it is sent.
  std::string json;
  if (!DataConverter::lz4_uncompress_whole(block, json, velmora::build::kMaxAnswerBytes)) {
    error = "the state is not a compressed text";
    return false;
  }
  // The first step that is given data; each failure above returns before it.
  return save::gameDataFromJson(json, data, error);
}

void requestTransferIssue(const std::string& password, std::function<void(const TransferIssued&)> done) {
  const std::string ldata = storedAnswer();
  if (ldata.empty()) {
    TransferIssued issued;
    issued.error = TransferError::NotSignedUp;
    // Runs inside this call, before the overlay is shown, so there is nothing to dismiss.
    if (done) done(issued);
    return;
  }
  Loading::show();
  // The state is encoded at this moment; what changes in the game while the request is under way
  // is not part of the moved game.
  sendRequest(engine::HttpMethod::Post, "transfer/issue", "transfer_issue", {},
              "ldata=" + ldata + "&password=" + password + "&state=" + encodeGameState(*GameData::getInstance()),
              [done = std::move(done)](const engine::HttpResponse& response) { onIssueAnswer(response, done); });
}

void requestTransferRedeem(const std::string& code, const std::string& password,
                           std::function<void(const TransferRedeemed&)> done) {
  auto& prefs = engine::Preferences::instance();
  std::string requestId = prefs.getStringForKey(kRedeemIdKey, "");
  // The same code asked again, say after a lost connection, keeps its id. Another code overwrites
  // the stored pair, so at most one redeem is pending at a time.
  if (requestId.empty() || prefs.getStringForKey(kRedeemCodeKey, "") != code) {
    requestId = engine::unguessableHex(kRequestIdBytes);
    prefs.setStringForKey(kRedeemCodeKey, code);
    prefs.setStringForKey(kRedeemIdKey, requestId);
    // Sent only once it is kept: a redeem whose id were lost could take the game to no phone.
    if (!prefs.flush()) {
      // Otherwise hasPendingRedeem could report a redeem that was never sent. The default result
      // passed to done already says Network.
      forgetPendingRedeem(prefs);
      if (done) done(TransferRedeemed{});
      return;
    }
  }
  sendRedeem("code=" + code + "&password=" + password + "&request_id=" + requestId, false, std::move(done));
}

bool hasPendingRedeem() { return !pendingRedeemCode().empty(); }

std::string pendingRedeemCode() {
  auto& prefs = engine::Preferences::instance();
  // The id is tested first: a code without its id cannot be asked about again, so it does not
  // count as pending.
  if (prefs.getStringForKey(kRedeemIdKey, "").empty()) return "";
  return prefs.getStringForKey(kRedeemCodeKey, "");
}

// Call it only while hasPendingRedeem is true; the two values go into the body without a test.
void resumePendingRedeem(std::function<void(const TransferRedeemed&)> done) {
  auto& prefs = engine::Preferences::instance();
  const std::string code = prefs.getStringForKey(kRedeemCodeKey, "");
  const std::string requestId = prefs.getStringForKey(kRedeemIdKey, "");
  sendRedeem("code=" + code + "&request_id=" + requestId, true, std::move(done));
}

namespace {
// Kept in memory only, unlike the pending redeem, so each launch has to ask for it anew.
bool resumeAtStart = false;
}  // namespace

void resumeRedeemAtStart() { resumeAtStart = true; }

// Reads and clears in one step: after resumeRedeemAtStart the first call gives true and the next
// one false.
bool takeResumeAtStart() { return std::exchange(resumeAtStart, false); }

std::string resumedRedeemText(const TransferRedeemed& redeemed) {
  if (redeemed.error == TransferError::None)
    return "とちゅうだったひきつぎが\n完了したよ！\nネコたちといっしょに、また遊んでね。";
  return transferErrorText(redeemed.error);
}

bool hasPendingTransfer() { return !engine::Preferences::instance().getStringForKey(kPendingStateKey, "").empty(); }

// False covers three cases: nothing was waiting, the state was dropped, or the save file could not
// be written. Only in the last does hasPendingTransfer still hold afterwards.
bool applyPendingTransfer(GameData& data) {
  auto& prefs = engine::Preferences::instance();
  const std::string state = prefs.getStringForKey(kPendingStateKey, "");
  if (state.empty()) return false;
  std::string why;
  // A state that does not decode leaves `data` as it was.
  if (!decodeGameState(state, data, why)) {
    engine::log(engine::LogLevel::Warning, "transfer", "the waiting game cannot be read and is dropped: %s",
                why.c_str());
    // Kept, it would fail again in the same way at each later call.
    prefs.deleteValueForKey(kPendingStateKey);
    prefs.flush();
    return false;
  }
  // By now data holds the received game, even if this write fails; the next call decodes the
  // waiting state again and retries.
  if (!data.create_db_from_state()) {
    engine::log(engine::LogLevel::Warning, "transfer",
                "the received game could not be written to the save file; it stays waiting");
    return false;
  }
  // Forgotten only after the save file is written: if the app ends in between, the same state is
  // applied once more.
  prefs.deleteValueForKey(kPendingStateKey);
  prefs.flush();
  return true;
}

std::string formatTransferExpiry(std::int64_t secondsSinceEpoch) {
  const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  if (!localtime_r(&t, &local)) return "";
  // tm_year counts from 1900 and tm_mon from 0, so 127, 2 and 24 give 2027年3月24日.
  return std::to_string(local.tm_year + 1900) + "年" + std::to_string(local.tm_mon + 1) + "月" +
         std::to_string(local.tm_mday) + "日";
}

}  // namespace velmora::net
