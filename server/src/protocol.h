// The game's exchanges (the rows of routes.h that are not for operators: sign-up, version check,
// ad settings, registration, transfer issue and redeem), independent of the HTTP library: a
// request (method, path, body) goes in, an answer (HTTP status, error code, LZ4-compressed JSON
// body) comes out. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hash_pool.h"
#include "secret.h"
#include "storage.h"
#include "token_buckets.h"

namespace velmora::server {

// "error_cd" values; docs/server.md lists them.
namespace error_code {
inline constexpr int kSuccess = 100000;
inline constexpr int kMalformedBody = 200100;
inline constexpr int kMissingField = 200101;
inline constexpr int kBadLdata = 200200;
inline constexpr int kForgedLdata = 200201;
inline constexpr int kUnknownMember = 200202;
inline constexpr int kRetiredMember = 200203;
inline constexpr int kBodyTooLarge = 200300;
inline constexpr int kBadRequest = 200400;
inline constexpr int kUnsupportedCoding = 200501;
inline constexpr int kTooManySignups = 200429;
inline constexpr int kSignupsBusy = 200430;
inline constexpr int kUnknownPath = 200404;
inline constexpr int kMethodNotAllowed = 200405;
inline constexpr int kTransferPasswordRefused = 200600;
inline constexpr int kTransferStateRefused = 200601;
inline constexpr int kTransferCodeUnknown = 200602;
inline constexpr int kTransferCodeUsed = 200603;
inline constexpr int kTransferCodeExpired = 200604;
inline constexpr int kTransferWrongPassword = 200605;
inline constexpr int kTransferCodeLocked = 200606;
inline constexpr int kTooManyTransferFailures = 200607;
inline constexpr int kTooManyTransferIssues = 200608;
inline constexpr int kTransferBusy = 200609;
inline constexpr int kTransferNotRedeemed = 200610;
inline constexpr int kStoreFailure = 300000;
}  // namespace error_code

struct ProtocolRequest {
  std::string_view method;
  std::string_view path;  // without query, e.g. "/ver/cf"
  std::string_view body;
};

struct ProtocolAnswer {
  int httpStatus = 200;
  int errorCode = error_code::kSuccess;
  // Shared so that constant answers are built once; holds the length-prefixed LZ4 block.
  std::shared_ptr<const std::string> body;
};

struct AdSettings {
  int defaultFrequency = 3;
  int movieRewardPer = 25;
};

struct TransferSettings {
  std::int64_t lifetimeSeconds = 90 * 24 * 3600;  // a code expires this long after it was issued
  unsigned kdfIterations = 600'000;               // PBKDF2-HMAC-SHA256 rounds for a new code's password
  int maxFailures = 5;                            // password tries after which a code is locked
  // A used or expired code is kept this long (the store's sweeper deletes it then), so that a late
  // redeem still hears "used" or "expired" rather than "unknown" and a repeat of the redeem that
  // used it is answered again.
  std::int64_t keepEndedSeconds = 30 * 24 * 3600;
  // The password hashes run on hashThreads threads of their own, with at most hashQueue waiting;
  // 0 threads: on the calling thread (handle() always hashes there).
  unsigned hashThreads = 0;
  std::size_t hashQueue = 32;
  // Hashes a second this instance starts at most (burst: the same number); 0: no budget.
  double hashesPerSecond = 0;
  // Redeems of unknown codes a second this instance answers at most, from every address together
  // (burst: ten times as many); once spent, redeems are refused (200607) until it refills. A guess
  // at an unknown code costs no hash, so without it only the per-address budgets limit guessing.
  // 0: no budget.
  double unknownCodesPerSecond = 0;
  // The clock of that budget, in seconds; empty: the steady clock. Tests put a virtual one here.
  std::function<double()> hashClock;
  // Runs on a hash thread before each job; empty: nothing (tests hold the hashes here).
  std::function<void()> beforeHash;
  // Runs after a redeem's change is committed and before its answer is made; empty: nothing
  // (tests end the instance here).
  std::function<void()> afterRedeemCommit;
};

class Protocol {
 public:
  Protocol(Storage& storage, std::string secret, AdSettings ads, TransferSettings transfers = {});
  ~Protocol();

  // Answers on the calling thread, password hashes included.
  ProtocolAnswer handle(const ProtocolRequest& request) const;
  // Answers at once (Dispatch::now, *now set) or later (Dispatch::later: `done` runs with the
  // answer on another thread). Later are the transfer exchanges, whose password hashes run on the
  // hash threads (when the settings give some; with their queue full they are refused at once),
  // and, on a store that answers later, version checks whose ldata is well signed, whose member is
  // looked up without holding the thread. `suspend` runs before the work goes out, so that the
  // answer can never come first.
  using Answered = std::function<void(ProtocolAnswer)>;
  enum class Dispatch { now, later };
  Dispatch dispatch(const ProtocolRequest& request, const std::function<void()>& suspend, Answered done,
                    ProtocolAnswer* now) const;
  // Waits for the hashes under way and refuses new ones; called before the store closes.
  void stopHashing();
  // Transfer exchanges waiting for a hash thread (for metrics).
  std::size_t hashesWaiting() const;
  // An error answer for failures found before the protocol sees the request (body too large).
  // Its status is the one a client sees, whatever httpStatusFor() would say.
  ProtocolAnswer errorAnswer(int httpStatus, int errorCode) const;

  // The text a sign-up answer signs: the member's id and keys.
  static std::string signedText(std::int64_t memberId, std::string_view numKey, std::string_view strKey);

 private:
  ProtocolAnswer signup(const ProtocolRequest& request) const;
  ProtocolAnswer adSettings(const ProtocolRequest& request) const;
  ProtocolAnswer versionCheck(const ProtocolRequest& request) const;
  ProtocolAnswer registration(const ProtocolRequest& request) const;
  ProtocolAnswer issueTransfer(const ProtocolRequest& request) const;
  ProtocolAnswer redeemTransfer(const ProtocolRequest& request) const;
  // The transfer exchanges in two steps: what the request thread checks (nothing slow), then the
  // part with the password hash, which may run on a hash thread.
  struct IssueWork {
    std::int64_t member = 0;
    std::string password, state;
  };
  // A redeem with a request id can be answered again (the same success, keys included) when its
  // answer was lost; without a password it is a resume, which only asks what became of that redeem.
  struct RedeemWork {
    std::string codeDigest, password, appVersion;
    std::string requestId, redeemDigest;  // both "" for a redeem without a request id
    bool resume() const { return password.empty(); }
  };
  bool prepareIssue(const ProtocolRequest& request, IssueWork* work, ProtocolAnswer* refused) const;
  ProtocolAnswer completeIssue(const IssueWork& work) const;
  bool prepareRedeem(const ProtocolRequest& request, RedeemWork* work, ProtocolAnswer* refused) const;
  ProtocolAnswer completeRedeem(const RedeemWork& work) const;
  ProtocolAnswer resumeRedeem(const RedeemWork& work, const TransferRecord& transfer, std::int64_t now) const;
  // Whether `transfer` was used by this very redeem, recently enough to be answered again.
  bool redeemedBy(const TransferRecord& transfer, const RedeemWork& work, std::int64_t now) const;
  // Takes one hash from this instance's budget; false when it is spent.
  bool takeHash() const;
  // The answer for a code the store says cannot be redeemed now (used, expired or out of tries).
  ProtocolAnswer transferRefusal(const TransferRecord& transfer, std::int64_t now) const;
  // A new member's keys and signed sign-up answer text; empty text on failure.
  struct NewKeys {
    NewMember member;
    std::string numKey, strKey;
  };
  std::optional<NewKeys> newKeys(std::string_view appVersion) const;
  // The keys of the member a redeem makes: drawn at random, or for a redeem with a request id
  // derived from the secret, the code and that id, so that its answer can be made again without
  // the store holding the keys.
  std::optional<NewKeys> redeemKeys(const RedeemWork& work) const;
  ProtocolAnswer redeemedAnswer(std::int64_t memberId, const NewKeys& keys, const std::string& state) const;
  // A sign-up in two steps: its checks and new keys (else *refused), then its answer once the
  // store has made the member.
  std::optional<NewKeys> prepareSignup(const ProtocolRequest& request, ProtocolAnswer* refused) const;
  ProtocolAnswer signupAnswer(StoreStatus status, std::int64_t id, const NewKeys& keys) const;
  std::string signupText(std::int64_t id, const NewKeys& keys) const;
  std::string codeDigest(std::string_view code) const;
  // Checks ldata and sets *memberId; returns 0 or an error code.
  int verifyLdata(std::string_view ldata, std::int64_t* memberId) const;
  // The part of verifyLdata before the store: the signature; sets *memberId and *keyDigest.
  int verifySignature(std::string_view ldata, std::int64_t* memberId, std::string* keyDigest) const;
  // The part after it: the member as the store holds it against the keys' digest.
  static int checkMember(StoreStatus status, const MemberRecord& record, const std::string& keyDigest);

  Storage& storage_;
  HmacSha256 signer_;
  TransferSettings transfers_;
  std::shared_ptr<const std::string> successBody_;
  std::shared_ptr<const std::string> adSettingsBody_;
  std::unique_ptr<HashPool> hashPool_;
  mutable TokenBuckets hashBudget_;
  mutable TokenBuckets unknownCodes_;
  double budgetNow() const;
  BudgetRule unknownCodeRule() const;
};

}  // namespace velmora::server
