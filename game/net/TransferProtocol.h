// Moving a game to a new phone with a transfer code.
//
// The old device sends its stored sign-up answer, a password the player chose and its game state,
// and gets back a 10-character code and the code's expiry. The new device sends the code and the
// password and gets back the state and a sign-up answer of its own; the server retires the old
// device's member at that moment, so one game is never played on two phones.
//
// A redeem is exactly-once end to end: before it is sent, the code and a random request id (never
// the password) are kept in the preferences as the pending redeem. The server keeps that id with
// the used code and answers a repeat of the same redeem with the same success; so when the answer
// is lost (no connection, a killed app, a server that died after its commit), the phone asks again
// with the id alone (resumePendingRedeem) at its next start or the player's next touch, and either
// gets its game or learns that the code was not taken (then the old phone still has the game). The
// pending redeem is forgotten in the same write that keeps the received game, or once the server's
// answer says the redeem can no longer take the game.
//
// A redeemed game is kept in the preferences at once (the new sign-up answer as "preRequestData"
// and the state as "transferState"), so that nothing is lost if the app ends before it is used;
// the title screen then makes it the save file (applyPendingTransfer), when no game screen holds
// the old state any more. Main thread only; answers arrive on the main thread during a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class GameData;

namespace velmora::net {

// Why a transfer exchange did not succeed. The server's error codes map onto these.
enum class TransferError {
  None,
  Network,        // no usable answer: no connection, a server fault, an answer that is not ours
  NotSignedUp,    // this device has no sign-up answer yet (nothing to move)
  BadPassword,    // 200600: not 4 to 32 letters and digits
  UnknownCode,    // 200602
  UsedCode,       // 200603
  ExpiredCode,    // 200604
  WrongPassword,  // 200605
  LockedCode,     // 200606
  TooManyTries,   // 200607, 200608
  NotRedeemed,    // 200610: a resumed redeem had not taken the code (the old phone keeps the game)
  MovedAway,      // 200203: this device's game was already moved to another phone
  BadState,       // the received state is not a game this version can read
  SaveFailed,     // the received game could not be kept on this device
};

// The message the transfer panel shows for an error, in the game's voice.
std::string transferErrorText(TransferError error);

// A password the server accepts: 4 to 32 ASCII letters and digits.
bool isValidTransferPassword(const std::string& password);
// The code alphabet: digits 2-9 and capital letters without I, L and O.
bool isTransferCodeCharacter(char32_t c);
inline constexpr int kTransferCodeLength = 10;

// The saved part of the game state as the server keeps it: Base64 of the compressed JSON text.
std::string encodeGameState(const GameData& data);
// The longest encoded state taken: a played game is a few kilobytes, and a received one waits in
// the preferences file (whose reader takes at most 1 MiB) until the title makes it the save file.
inline constexpr std::size_t kLongestEncodedState = 256 * 1024;
// Replaces the saved part of `data` with an encoded state; false (data unchanged) when the text is
// not one or is longer than kLongestEncodedState.
bool decodeGameState(const std::string& encoded, GameData& data, std::string& error);

struct TransferIssued {
  TransferError error = TransferError::Network;
  std::string code;
  std::int64_t expiresAt = 0;  // seconds since the epoch
};

struct TransferRedeemed {
  TransferError error = TransferError::Network;
  bool resumed = false;  // the answer to a pending redeem asked again without its password
};

// POST "transfer/issue" with the stored sign-up answer, the password and the current game state,
// behind the loading overlay. done runs with the outcome; NotSignedUp at once (no request) when
// the device has never signed up.
void requestTransferIssue(const std::string& password, std::function<void(const TransferIssued&)> done);

// POST "transfer/redeem" with the code and the password, behind the loading overlay. On success
// the new sign-up answer and the received state are stored in the preferences (flushed) before
// done runs; the save file is replaced later by applyPendingTransfer. A received state that does
// not decode is refused (BadState) and nothing is stored.
//
// The pending redeem is written (and flushed) before the request goes out; a redeem of the code that
// is pending already carries the same request id, so it is the same redeem asked again. Nothing is
// sent (Network) when the pending redeem cannot be written.
void requestTransferRedeem(const std::string& code, const std::string& password,
                           std::function<void(const TransferRedeemed&)> done);

// True when a redeem was sent and its outcome is not known yet.
bool hasPendingRedeem();
// The pending redeem's code ("" when there is none).
std::string pendingRedeemCode();
// Asks the server what became of the pending redeem, with its code and request id only. On success
// the game is kept as after requestTransferRedeem; NotRedeemed, UsedCode, UnknownCode and
// ExpiredCode end the pending redeem (the game is then on another phone); anything else keeps it
// for the next try.
void resumePendingRedeem(std::function<void(const TransferRedeemed&)> done);
// A start asks for the pending redeem by itself once, at its first title (resumeRedeemAtStart at
// launch; takeResumeAtStart says whether it is still to do and marks it done).
void resumeRedeemAtStart();
bool takeResumeAtStart();
// The message for the outcome of a resumed redeem, in the game's voice ("" for none).
std::string resumedRedeemText(const TransferRedeemed& redeemed);

// True when a redeemed game waits to become the save file.
bool hasPendingTransfer();
// Makes a waiting redeemed game the game state and the save file, then forgets it. Call it where
// no screen holds the old state (the title). Returns false, and keeps it waiting, when it could not
// be written; a waiting state that does not decode is dropped (and reported on standard error).
bool applyPendingTransfer(GameData& data);

// "2027年3月24日" in the device's time zone.
std::string formatTransferExpiry(std::int64_t secondsSinceEpoch);

}  // namespace velmora::net
