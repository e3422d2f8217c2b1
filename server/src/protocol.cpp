/*
 * Turns a parsed game request into an HTTP status, an error code and an LZ4-compressed JSON body.
 * handle() does the whole exchange on the calling thread; dispatch() runs the same helpers but may
 * leave a password hash or a store call to other threads, which finish through a callback. To make
 * that split possible, sign-ups and transfers have a prepare step that checks the form and a later
 * step that reaches a final answer. A member proves itself with ldata, a signed text holding its
 * id and two keys, while the store is given only a digest of those keys.
 */
#include "protocol.h"

#include <velmora/json_limits.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>

#include "codecs/DataConverter.h"
#include "form.h"
#include "routes.h"
#include "secret.h"
#include "transfer_secret.h"

namespace velmora::server {
namespace {

// Length of num_key in characters, for random keys and for those redeemKeys() derives.
constexpr std::size_t kNumKeyDigits = 16;
// Counted in bytes and written as hex: redeemKeys() keeps 2 * 16 = 32 characters.
constexpr std::size_t kStrKeyBytes = 16;
// Longest ver_app taken, in bytes: 64 passes and 65 is refused, at sign-up and at redeem alike.
constexpr std::size_t kMaxAppVersion = 64;
constexpr std::size_t kRequestIdLength = 32;  // 128 random bits as lowercase hex
// The hash threads' nice value: on a processor that is short, the password hashes of a transfer
// flood wait for the request threads, the lookups and the database rather than delaying them.
constexpr int kHashNiceness = 10;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes error_cd first, then lets fill add its members to the same open object, so fill must not
// start or end the object itself. The compressed result is shared and const, which lets one body
// serve many answers without a copy.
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

// Text for the "error" member of a refusal. A code without a case still gets a well-formed body,
// with the general text.
const char* errorMessage(int code) {
  switch (code) {
    case error_code::kMalformedBody: return "request body is not form text";
    case error_code::kMissingField: return "a required field is missing or invalid";
    case error_code::kBadLdata: return "ldata is not a sign-up answer";
    case error_code::kForgedLdata: return "ldata signature does not match";
    case error_code::kUnknownMember: return "member unknown";
    case error_code::kRetiredMember: return "member moved to another device";
    case error_code::kTransferPasswordRefused: return "transfer password must be 4 to 32 letters and digits";
    case error_code::kTransferStateRefused: return "game state is not a compressed payload";
    case error_code::kTransferCodeUnknown: return "transfer code unknown";
    case error_code::kTransferCodeUsed: return "transfer code already used";
    case error_code::kTransferCodeExpired: return "transfer code expired";
    case error_code::kTransferWrongPassword: return "wrong transfer password";
    case error_code::kTransferCodeLocked: return "transfer code locked after too many wrong passwords";
    case error_code::kTooManyTransferFailures: return "too many failed transfers from this address";
    case error_code::kTooManyTransferIssues: return "too many transfer codes issued from this address";
    case error_code::kTransferBusy: return "too many transfers under way; try again shortly";
    case error_code::kTransferNotRedeemed: return "no redeem with this request id used the code";
    case error_code::kBodyTooLarge: return "request body too large";
    case error_code::kBadRequest: return "request framing refused";
    case error_code::kUnsupportedCoding: return "transfer coding not implemented";
    case error_code::kTooManySignups: return "too many sign-ups from this address";
    case error_code::kSignupsBusy: return "too many sign-ups under way; try again shortly";
    case error_code::kUnknownPath: return "unknown path";
    case error_code::kMethodNotAllowed: return "method not allowed";
    case error_code::kStoreFailure: return "store unavailable";
    default: return "error";
  }
}

// Gives the status where a helper returned only an error code, as verifyLdata() does. A code not
// listed becomes 400, so a new code that is not the client's mistake needs its own case. The
// redeem path passes its statuses itself: 410 for a used code comes from there, not from this
// table.
int httpStatusFor(int code) {
  switch (code) {
    case error_code::kForgedLdata:
    case error_code::kUnknownMember:
    case error_code::kRetiredMember: return 403;
    case error_code::kBodyTooLarge: return 413;
    case error_code::kTooManySignups: return 429;
    case error_code::kSignupsBusy: return 503;
    case error_code::kUnknownPath: return 404;
    case error_code::kMethodNotAllowed: return 405;
    case error_code::kStoreFailure: return 500;
    case error_code::kTransferBusy: return 503;
    case error_code::kTransferNotRedeemed: return 409;
    default: return 400;
  }
}

// Bytes of 0x80 and above are refused whether char is signed (negative, so below 0x20) or unsigned
// (above 0x7e). Empty text passes; a caller that needs content tests for it separately.
bool isPrintableAscii(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// At most nine digits, so the largest value, 999999999, fits a 32-bit int. Signs, spaces and empty
// text are refused.
bool isDecimal(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Upper-case hex is refused so that an id has a single spelling: its text goes unchanged into the
// redeem digest and the derived keys, where "AB" and "ab" would give different results.
bool isRequestId(std::string_view text) {
  if (text.size() != kRequestIdLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Wall-clock time in whole seconds since the Unix epoch, for times that are stored or compared
// with stored ones. It may jump when the system clock is set, so the budgets use budgetNow()
// instead.
std::int64_t nowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The clock a code's times are compared with: the store's when it said (a store that instances
// share), else this process's `now`.
std::int64_t storeClock(const TransferRecord& transfer, std::int64_t now) {
  // A readAt of 0 stands for a store that gave no time.
  return transfer.readAt ? transfer.readAt : now;
}

}  // namespace

Protocol::~Protocol() = default;

// Builds the two bodies that do not depend on a request once, for all later answers. With
// hashThreads at 0 hashPool_ stays null, and dispatch() then runs transfers through handle() on
// the request thread.
Protocol::Protocol(Storage& storage, std::string secret, AdSettings ads, TransferSettings transfers)
    : storage_(storage), signer_(secret), transfers_(std::move(transfers)) {
  if (transfers_.hashThreads > 0) {
    // Below the request threads: a hash waits a moment for the processor, an answer does not.
    hashPool_ = std::make_unique<HashPool>(transfers_.hashThreads, transfers_.hashQueue, kHashNiceness);
  }
  successBody_ = jsonBody(error_code::kSuccess, [](JsonWriter&) {});
  adSettingsBody_ = jsonBody(error_code::kSuccess, [&](JsonWriter& w) {
    w.Key("default_frequency");
    w.Int(ads.defaultFrequency);
    w.Key("movie_reward_per");
    w.Int(ads.movieRewardPer);
  });
}

// The text a member's signature covers: member 7 with keys "12" and "ab" gives
// "velmora-member-v1", "7", "12" and "ab" on four lines. The first line keeps it apart from the
// transfer texts signed with the same secret. Any change to this layout makes the ldata that
// players already hold fail its check.
std::string Protocol::signedText(std::int64_t memberId, std::string_view numKey, std::string_view strKey) {
  std::string text = "velmora-member-v1\n" + std::to_string(memberId);
  text.append("\n").append(numKey).append("\n").append(strKey);
  return text;
}

// The error code goes both into the answer's own field and into the body, so the caller can read
// it without decompressing anything.
ProtocolAnswer Protocol::errorAnswer(int httpStatus, int errorCode) const {
  return {httpStatus, errorCode, jsonBody(errorCode, [&](JsonWriter& w) {
            w.Key("error");
            w.String(errorMessage(errorCode));
          })};
}

// The path is judged before the method, so an unknown path is a 404 whatever the method. A route
// for operators gets that same 404, as if it did not exist here.
ProtocolAnswer Protocol::handle(const ProtocolRequest& request) const {
  const Route* route = findRoute(request.path);
  if (!route || route->forOperators) return errorAnswer(404, error_code::kUnknownPath);
  if (!allowsMethod(*route, request.method)) return errorAnswer(405, error_code::kMethodNotAllowed);
  switch (route->endpoint) {
    case Endpoint::signup: return signup(request);
    case Endpoint::versionCheck: return versionCheck(request);
    case Endpoint::adSettings: return adSettings(request);
    case Endpoint::registration: return registration(request);
    case Endpoint::transferIssue: return issueTransfer(request);
    case Endpoint::transferRedeem: return redeemTransfer(request);
    case Endpoint::health:
    case Endpoint::readiness:
    case Endpoint::metrics: break;  // answered by the HTTP layer
  }
  // Reached by the three endpoints that break out of the switch.
  return errorAnswer(404, error_code::kUnknownPath);
}

ProtocolAnswer Protocol::adSettings(const ProtocolRequest&) const {
  return {200, error_code::kSuccess, adSettingsBody_};
}

// The part of a sign-up that needs no store, shared by signup() and dispatch(). An empty result
// means *refused holds the answer to send.
std::optional<Protocol::NewKeys> Protocol::prepareSignup(const ProtocolRequest& request,
                                                         ProtocolAnswer* refused) const {
  auto form = FormFields::parse(request.body);
  if (!form) {
    *refused = errorAnswer(400, error_code::kMalformedBody);
    return std::nullopt;
  }
  auto version = form->get("ver_app");
  auto type = form->get("type");
  // An empty version is refused here, whereas a redeem accepts a missing or empty one.
  if (!version || version->empty() || version->size() > kMaxAppVersion || !isPrintableAscii(*version) ||
      !type || !isDecimal(*type)) {
    *refused = errorAnswer(400, error_code::kMissingField);
    return std::nullopt;
  }
  auto keys = newKeys(*version);
  // No keys means the random source failed, which is the server's fault and so a 500.
  if (!keys) *refused = errorAnswer(500, error_code::kStoreFailure);
  return keys;
}

// Final step for both the blocking and the queued sign-up; id counts only when status is ok. An
// empty text means signing failed, and is answered as a failure rather than sent as keys without a
// signature.
ProtocolAnswer Protocol::signupAnswer(StoreStatus status, std::int64_t id, const NewKeys& keys) const {
  if (status != StoreStatus::ok) return errorAnswer(500, error_code::kStoreFailure);
  std::string text = signupText(id, keys);
  if (text.empty()) return errorAnswer(500, error_code::kStoreFailure);
  return {200, error_code::kSuccess, std::make_shared<const std::string>(DataConverter::lz4_compress(text))};
}

// Blocking form: the request thread waits for the store to create the member. dispatch() avoids
// that wait on a store that can create members later.
ProtocolAnswer Protocol::signup(const ProtocolRequest& request) const {
  ProtocolAnswer refused;
  auto keys = prepareSignup(request, &refused);
  if (!keys) return refused;
  std::int64_t id = 0;
  StoreStatus status = storage_.createMember(keys->member, &id);
  return signupAnswer(status, id, *keys);
}

// Draws random keys and pairs them with the record to store, which holds only their digest, so the
// answer is the one chance to hand the keys over.
std::optional<Protocol::NewKeys> Protocol::newKeys(std::string_view appVersion) const {
  auto numKey = randomDigits(kNumKeyDigits);
  auto strKey = randomHex(kStrKeyBytes);
  if (!numKey || !strKey) return std::nullopt;
  // The digest is taken over num_key, a newline and str_key. verifySignature() and redeemKeys()
  // use the same form; if one of them differed, checkMember() would report its members as unknown.
  // It is computed before the keys are moved away on the next line.
  NewMember member{sha256(*numKey + "\n" + *strKey), std::string(appVersion), nowSeconds()};
  return NewKeys{std::move(member), std::move(*numKey), std::move(*strKey)};
}

// Signs the keys and writes the sign-up JSON, not yet compressed: signupAnswer() compresses it,
// redeemedAnswer() encodes it as ldata. The member names must match those verifySignature() looks
// up. Returns an empty string when signing fails.
std::string Protocol::signupText(std::int64_t id, const NewKeys& keys) const {
  std::string signature = signer_.hex(signedText(id, keys.numKey, keys.strKey));
  if (signature.empty()) return {};
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("error_cd");
  w.Int(error_code::kSuccess);
  w.Key("member_id");
  w.Int64(id);
  w.Key("num_key");
  w.String(keys.numKey.c_str());
  w.Key("str_key");
  w.String(keys.strKey.c_str());
  w.Key("signature");
  w.String(signature.c_str());
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Checks ldata without the store: decodes it, signs its id and keys again and compares. It returns
// 0 or an error code, and *memberId is written only on success. A 0 shows that this secret signed
// the text, not that the member still exists, which is left to checkMember().
int Protocol::verifySignature(std::string_view ldata, std::int64_t* memberId, std::string* keyDigest) const {
  std::string text;
  if (ldata.empty() || !DataConverter::base64_decode(ldata, text)) return error_code::kBadLdata;
  rapidjson::Document doc;
  if (!velmora::json::parse(doc, text).empty() || !doc.IsObject()) return error_code::kBadLdata;
  auto id = doc.FindMember("member_id");
  auto num = doc.FindMember("num_key");
  auto str = doc.FindMember("str_key");
  auto sig = doc.FindMember("signature");
  // The end test comes before the type test for each member, since the end iterator has no value
  // to look at. IsInt64() also refuses an id written as a fraction or as a string.
  if (id == doc.MemberEnd() || !id->value.IsInt64() || num == doc.MemberEnd() || !num->value.IsString() ||
      str == doc.MemberEnd() || !str->value.IsString() || sig == doc.MemberEnd() || !sig->value.IsString()) {
    return error_code::kBadLdata;
  }
  // These views point into doc, which must stay alive and unchanged while they are used.
  std::string_view numKey(num->value.GetString(), num->value.GetStringLength());
  std::string_view strKey(str->value.GetString(), str->value.GetStringLength());
  std::string_view signature(sig->value.GetString(), sig->value.GetStringLength());
  std::int64_t member = id->value.GetInt64();
  std::string expected = signer_.hex(signedText(member, numKey, strKey));
  // Must come before the comparison: if signing failed, an empty signature in the ldata would
  // equal the empty expected one.
  if (expected.empty()) return error_code::kStoreFailure;
  // Compared in constant time, so that the response time does not tell how much of a wrong
  // signature was right.
  if (!constantTimeEquals(expected, signature)) return error_code::kForgedLdata;
  *keyDigest = sha256(std::string(numKey) + "\n" + std::string(strKey));
  if (keyDigest->empty()) return error_code::kStoreFailure;
  *memberId = member;
  return 0;
}

// Judges the result of a lookup, whether it came at once or through a callback. A wrong key digest
// gets the same code as a missing member. The retired flag is looked at only after the digest
// matches, so only a holder of the keys learns that the member moved.
int Protocol::checkMember(StoreStatus status, const MemberRecord& record, const std::string& keyDigest) {
  switch (status) {
    case StoreStatus::notFound: return error_code::kUnknownMember;
    case StoreStatus::refused:
    case StoreStatus::busy:
    case StoreStatus::failed: return error_code::kStoreFailure;
    case StoreStatus::ok: break;
  }
  if (!constantTimeEquals(record.keyDigest, keyDigest)) return error_code::kUnknownMember;
  if (record.retired) return error_code::kRetiredMember;
  return 0;
}

// The signature is checked first, so forged or broken ldata costs no store lookup.
int Protocol::verifyLdata(std::string_view ldata, std::int64_t* memberId) const {
  std::int64_t member = 0;
  std::string digest;
  if (int code = verifySignature(ldata, &member, &digest)) return code;
  // A store that keeps members in memory does so only where no change can pass it by (see
  // member_cache.h).
  MemberRecord record;
  StoreStatus status = storage_.findMember(member, &record);
  if (int code = checkMember(status, record, digest)) return code;
  *memberId = member;
  return 0;
}

// Either fills *now and returns Dispatch::now, or returns Dispatch::later and leaves the answer to
// done, which may run on another thread. Cases that gain nothing from waiting elsewhere fall back
// to handle().
Protocol::Dispatch Protocol::dispatch(const ProtocolRequest& request, const std::function<void()>& suspend,
                                      Answered done, ProtocolAnswer* now) const {
  auto answerNow = [&](ProtocolAnswer answer) {
    *now = std::move(answer);
    return Dispatch::now;
  };
  const Route* route = findRoute(request.path);
  // handle() repeats the route checks and words the 404 or 405, so those refusals are made in one
  // place.
  if (!route || !allowsMethod(*route, request.method)) return answerNow(handle(request));
  // The transfer exchanges hand their password hash to the hash threads; a full queue is refused
  // at once, so that no request ever waits behind hashes.
  auto later = [&](std::function<ProtocolAnswer()> work) {
    // StoreDeadline::current() is read as the capture is built, still on the request thread; read
    // inside the lambda it would be the hash thread's own.
    bool queued = hashPool_->trySubmit(
        [this, work = std::move(work), done, deadline = StoreDeadline::current()] {
          if (transfers_.beforeHash) transfers_.beforeHash();
          // The request's deadline goes with its work to the hash thread.
          StoreDeadline scope(deadline);
          done(work());
        },
        suspend);
    return queued ? Dispatch::later : answerNow(errorAnswer(503, error_code::kTransferBusy));
  };
  // The form, the member and the state are checked on this thread, so a request that would be
  // refused anyway takes no place in the hash queue.
  if (hashPool_ && route->endpoint == Endpoint::transferIssue) {
    IssueWork work;
    ProtocolAnswer refused;
    if (!prepareIssue(request, &work, &refused)) return answerNow(std::move(refused));
    return later([this, work = std::move(work)] { return completeIssue(work); });
  }
  // Here too the form is checked first; the store is reached only in completeRedeem().
  if (hashPool_ && route->endpoint == Endpoint::transferRedeem) {
    RedeemWork work;
    ProtocolAnswer refused;
    if (!prepareRedeem(request, &work, &refused)) return answerNow(std::move(refused));
    // A resume hashes no password.
    if (work.resume()) return answerNow(completeRedeem(work));
    return later([this, work = std::move(work)] { return completeRedeem(work); });
  }
  // On a store with a sign-up writer the request thread makes the keys and leaves the commit to
  // it; a full queue is answered at once, so a flood of sign-ups never holds the request threads.
  if (storage_.createsLater() && route->endpoint == Endpoint::signup) {
    ProtocolAnswer refused;
    auto keys = prepareSignup(request, &refused);
    if (!keys) return answerNow(std::move(refused));
    // The keys must outlive this function, because the callback signs them into the answer once
    // the store has an id. Shared ownership also keeps the member record alive until then.
    auto shared = std::make_shared<NewKeys>(std::move(*keys));
    bool queued = storage_.createMemberLater(
        shared->member,
        [this, shared, done](StoreStatus status, std::int64_t id) {
          done(signupAnswer(status, id, *shared));
        },
        suspend);
    return queued ? Dispatch::later : answerNow(errorAnswer(503, error_code::kSignupsBusy));
  }
  // What remains is done on this thread, unless it is a version check on a store that can answer
  // lookups later.
  if (!storage_.answersLater() || route->endpoint != Endpoint::versionCheck) return answerNow(handle(request));
  auto form = FormFields::parse(request.body);
  if (!form) return answerNow(handle(request));
  auto ldata = form->get("ldata");
  std::int64_t member = 0;
  std::string digest;
  // Anything wrong with the ldata goes to handle(), which checks it again and builds the refusal.
  // Only genuine ldata reaches the deferred lookup.
  if (!ldata || verifySignature(*ldata, &member, &digest) != 0) return answerNow(handle(request));
  // Suspended before the lookup starts, in case done runs before this function returns.
  suspend();
  // The digest is captured by value, as the locals are gone when the callback runs. From here the
  // steps must give the same answers as versionCheck().
  storage_.findMemberLater(member, [this, digest, done = std::move(done)](StoreStatus status, const MemberRecord& record) {
    int code = checkMember(status, record, digest);
    done(code ? errorAnswer(httpStatusFor(code), code) : ProtocolAnswer{200, error_code::kSuccess, successBody_});
  });
  return Dispatch::later;
}

// Drops the pool, after which dispatch() would hash on the request thread. No lock guards the
// pointer, so nothing may be inside dispatch() or hashesWaiting() at that moment.
void Protocol::stopHashing() { hashPool_.reset(); }

// Read by the metrics, which stop before stopHashing() runs.
std::size_t Protocol::hashesWaiting() const { return hashPool_ ? hashPool_->waiting() : 0; }

// No version is compared: success means that the ldata is genuine and its member is known and not
// retired.
ProtocolAnswer Protocol::versionCheck(const ProtocolRequest& request) const {
  auto form = FormFields::parse(request.body);
  if (!form) return errorAnswer(400, error_code::kMalformedBody);
  auto ldata = form->get("ldata");
  if (!ldata) return errorAnswer(400, error_code::kMissingField);
  std::int64_t member = 0;
  if (int code = verifyLdata(*ldata, &member)) return errorAnswer(httpStatusFor(code), code);
  return {200, error_code::kSuccess, successBody_};
}

// Passes the same ldata checks as versionCheck() before it writes, so a retired or unknown member
// is never marked. The time recorded is this server's, not the phone's.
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

namespace velmora::server {
namespace {

// The game state of a transfer: Base64 of one whole length-prefixed LZ4 block, like the server's
// answers, holding a non-empty text. Decoded in full, so that text that merely decodes in part
// (Base64 of any text at all, read as a prefix and a damaged block) is refused.
bool isCompressedPayload(std::string_view state) {
  // Both buffers serve the check only; the state is stored and returned in its original Base64
  // form.
  std::string block, text;
  if (state.empty() || !DataConverter::base64_decode(state, block)) return false;
  return DataConverter::lz4_uncompress_whole(block, text);
}

}  // namespace

// Keyed with the signing secret, so that the store alone does not let anyone try codes offline;
// every instance sharing the secret finds the same code.
std::string Protocol::codeDigest(std::string_view code) const {
  // The code must be in its normalised spelling, since another spelling of the same code would
  // give a digest that finds nothing.
  return signer_.hex("velmora-transfer-v1\n" + std::string(code));
}

// Runs both halves on the calling thread; dispatch() runs the same two with the hash queue between
// them.
ProtocolAnswer Protocol::issueTransfer(const ProtocolRequest& request) const {
  IssueWork work;
  ProtocolAnswer refused;
  return prepareIssue(request, &work, &refused) ? completeIssue(work) : refused;
}

// Serves resumes as well, which completeRedeem() tells apart.
ProtocolAnswer Protocol::redeemTransfer(const ProtocolRequest& request) const {
  RedeemWork work;
  ProtocolAnswer refused;
  return prepareRedeem(request, &work, &refused) ? completeRedeem(work) : refused;
}

// Seconds for the hash and unknown-code budgets. The steady clock keeps a change of the system
// time from filling or draining them; hashClock replaces it when set.
double Protocol::budgetNow() const {
  return transfers_.hashClock
             ? transfers_.hashClock()
             : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes one password hash from a budget that the whole instance shares, hence the empty key. A
// rate of 0 or less means no limit. The rule's second number never falls below 1: a rate of 20
// gives {20, 20}, a rate of 0.5 gives {0.5, 1}.
bool Protocol::takeHash() const {
  if (transfers_.hashesPerSecond <= 0) return true;
  return hashBudget_.take("", budgetNow(),
                          BudgetRule{transfers_.hashesPerSecond, std::max(1.0, transfers_.hashesPerSecond)});
}

// Used both for looking at the budget and for charging it, so the two agree. A rate of 2 gives {2,
// 20}; a rate of 0.05 gives {0.05, 1}, as ten times the rate would be only 0.5.
BudgetRule Protocol::unknownCodeRule() const {
  return {transfers_.unknownCodesPerSecond, std::max(1.0, 10 * transfers_.unknownCodesPerSecond)};
}

// Checks everything that needs no hash. The member comes before the password and the state, so a
// state is decompressed only for a genuine, active member.
bool Protocol::prepareIssue(const ProtocolRequest& request, IssueWork* work, ProtocolAnswer* refused) const {
  auto refuse = [&](int code) {
    *refused = errorAnswer(httpStatusFor(code), code);
    return false;
  };
  auto form = FormFields::parse(request.body);
  if (!form) return refuse(error_code::kMalformedBody);
  auto ldata = form->get("ldata");
  auto password = form->get("password");
  auto state = form->get("state");
  if (!ldata || !password || !state) return refuse(error_code::kMissingField);
  if (int code = verifyLdata(*ldata, &work->member)) return refuse(code);
  if (!isTransferPassword(*password)) return refuse(error_code::kTransferPasswordRefused);
  if (!isCompressedPayload(*state)) return refuse(error_code::kTransferStateRefused);
  // Copied into the work, which may run on a hash thread after the request thread has moved on.
  work->password = std::string(*password);
  work->state = std::string(*state);
  return true;
}

// Hashes the password, then draws a code and stores its digest. The code itself leaves only in the
// answer and cannot be read back from the stored digest. The hash is taken from the budget first,
// so a busy instance refuses before the costly step.
ProtocolAnswer Protocol::completeIssue(const IssueWork& work) const {
  if (!takeHash()) return errorAnswer(503, error_code::kTransferBusy);
  std::string passwordHash = passwordDigest(work.password, transfers_.kdfIterations);
  if (passwordHash.empty()) return errorAnswer(500, error_code::kStoreFailure);
  std::int64_t now = nowSeconds();
  // The code digest starts empty and is filled in for each draw. With now at 1000 and a lifetime
  // of 600, the code is proposed to expire at 1600.
  NewTransfer transfer{{}, work.member, passwordHash, work.state, now, now + transfers_.lifetimeSeconds};
  std::int64_t expiresAt = transfer.expiresAt;  // as the store kept it
  // A new code meets a stored one's digest about never (31^10 codes); one more draw covers it.
  std::optional<std::string> code;
  // Ends as soon as a code is stored. A failing store also uses up the two attempts, and then
  // leads to the 500 below.
  for (int attempt = 0; attempt < 2 && !code; ++attempt) {
    code = newTransferCode();
    if (!code) return errorAnswer(500, error_code::kStoreFailure);
    transfer.codeDigest = codeDigest(*code);
    StoreStatus stored = transfer.codeDigest.empty() ? StoreStatus::failed
                                                     : storage_.createTransfer(transfer, &expiresAt);
    // The game moved away (a redeem of the member's code) while this password was hashed.
    if (stored == StoreStatus::refused) return errorAnswer(403, error_code::kRetiredMember);
    // Clearing the code sends the loop round again, and after the last attempt marks that nothing
    // was stored.
    if (stored != StoreStatus::ok) code.reset();
  }
  if (!code) return errorAnswer(500, error_code::kStoreFailure);
  return {200, error_code::kSuccess, jsonBody(error_code::kSuccess, [&](JsonWriter& w) {
            w.Key("transfer_code");
            w.String(code->c_str());
            w.Key("expires_at");
            w.Int64(expiresAt);
          })};
}

// Checks the form and derives the digests without calling the store, so it can run on the request
// thread. The fields of work are complete only when it returns true.
bool Protocol::prepareRedeem(const ProtocolRequest& request, RedeemWork* work,
                             ProtocolAnswer* refused) const {
  auto refuse = [&](int httpStatus, int code) {
    *refused = errorAnswer(httpStatus, code);
    return false;
  };
  auto form = FormFields::parse(request.body);
  if (!form) return refuse(400, error_code::kMalformedBody);
  auto codeText = form->get("code");
  auto password = form->get("password");
  auto requestId = form->get("request_id");
  if (requestId && !isRequestId(*requestId)) return refuse(400, error_code::kMissingField);
  // Without a password only a resume of a redeem with a request id.
  if (!codeText || (!requestId && !password) || (password && password->empty())) {
    return refuse(400, error_code::kMissingField);
  }
  auto version = form->get("ver_app");
  if (version && (version->size() > kMaxAppVersion || !isPrintableAscii(*version))) {
    return refuse(400, error_code::kMissingField);
  }
  auto code = normalisedTransferCode(*codeText);
  // A text that cannot be a code gets the same answer as an unknown one, and costs nothing from
  // the unknown-code budget.
  if (!code) return refuse(404, error_code::kTransferCodeUnknown);
  // While this instance's budget of unknown codes is spent, no redeem reaches the store.
  if (!unknownCodes_.hasToken("", budgetNow(), unknownCodeRule())) {
    return refuse(429, error_code::kTooManyTransferFailures);
  }
  work->codeDigest = codeDigest(*code);
  if (work->codeDigest.empty()) return refuse(500, error_code::kStoreFailure);
  work->password = password ? std::string(*password) : std::string();
  work->appVersion = version ? std::string(*version) : std::string();
  if (requestId) {
    work->requestId = std::string(*requestId);
    // The store is given this digest rather than the id. Without a request id both fields stay
    // empty and redeemedBy() is false.
    work->redeemDigest = signer_.hex("velmora-redeem-v1\n" + work->requestId);
    if (work->redeemDigest.empty()) return refuse(500, error_code::kStoreFailure);
  }
  return true;
}

// Tells whether this very redeem, known by its request id, is the one that used the code. An empty
// digest must not count, or redeems without an id could match each other. The answer can be had
// again for a limited time: with usedAt 1000 and keepEndedSeconds 3600, up to 4599 but not at
// 4600.
bool Protocol::redeemedBy(const TransferRecord& transfer, const RedeemWork& work, std::int64_t now) const {
  return transfer.used && !work.redeemDigest.empty() && transfer.redeemedMember > 0 &&
         constantTimeEquals(transfer.redeemDigest, work.redeemDigest) &&
         storeClock(transfer, now) < transfer.usedAt + transfers_.keepEndedSeconds;
}

// What became of a redeem whose answer the phone never had: used by it (its answer again), used by
// another (200603), or still unused, and then that redeem is shut out of the code before the
// answer says so (200610), so that it cannot take the game once the phone has let it go.
ProtocolAnswer Protocol::resumeRedeem(const RedeemWork& work, const TransferRecord& transfer,
                                      std::int64_t now) const {
  // completeRedeem() has already ruled out redeemedBy(), so a used code here is not one whose
  // answer can be given again.
  if (transfer.used) return errorAnswer(410, error_code::kTransferCodeUsed);
  if (transfer.expiresAt <= storeClock(transfer, now)) return errorAnswer(410, error_code::kTransferCodeExpired);
  TransferRecord after;
  switch (storage_.fenceRedeem(work.codeDigest, work.redeemDigest, &after)) {
    case StoreStatus::ok: return errorAnswer(409, error_code::kTransferNotRedeemed);
    case StoreStatus::notFound: return errorAnswer(404, error_code::kTransferCodeUnknown);
    case StoreStatus::refused: break;  // used meanwhile
    default: return errorAnswer(500, error_code::kStoreFailure);
  }
  // Judged on the record that fenceRedeem() was given to fill, as the one passed in was read while
  // the code was still unused.
  if (!redeemedBy(after, work, now)) return errorAnswer(410, error_code::kTransferCodeUsed);
  auto keys = redeemKeys(work);
  if (!keys) return errorAnswer(500, error_code::kStoreFailure);
  return redeemedAnswer(after.redeemedMember, *keys, after.state);
}

// With a request id the keys are derived from the signing secret, the code and the id, so a
// repeated redeem gets the same keys although the store holds only their digest. Without one they
// are random and cannot be given again. Changing a seed text would give repeats keys that no
// longer match the stored member.
std::optional<Protocol::NewKeys> Protocol::redeemKeys(const RedeemWork& work) const {
  if (work.requestId.empty()) return newKeys(work.appVersion);
  const std::string seed = "velmora-redeem-keys-v1\n" + work.codeDigest + "\n" + work.requestId;
  std::string strKey = signer_.hex(seed + "\nstr");
  // Also catches a failed signing, which gives an empty string.
  if (strKey.size() < 2 * kStrKeyBytes) return std::nullopt;
  strKey.resize(2 * kStrKeyBytes);
  // Decimal digits from the MAC's bytes below 250, so that each digit is equally likely.
  std::string numKey;
  // Each round signs a different text, so further rounds bring new bytes if one yields too few
  // digits.
  for (int round = 0; numKey.size() < kNumKeyDigits; ++round) {
    const std::string mac = signer_.hex(seed + "\nnum" + std::to_string(round));
    if (mac.empty()) return std::nullopt;
    for (std::size_t i = 0; i + 1 < mac.size() && numKey.size() < kNumKeyDigits; i += 2) {
      const int byte = std::stoi(mac.substr(i, 2), nullptr, 16);
      // Hex "2a" is 42 and gives '2', "f9" is 249 and gives '9', "fa" is 250 and is skipped. The
      // values 0 to 249 hold each last digit 25 times; 250 to 255 would favour 0 to 5.
      if (byte < 250) numKey.push_back(char('0' + byte % 10));
    }
  }
  NewMember member{sha256(numKey + "\n" + strKey), work.appVersion, nowSeconds()};
  if (member.keyDigest.empty()) return std::nullopt;
  return NewKeys{std::move(member), std::move(numKey), std::move(strKey)};
}

// Gives the phone its new identity and the game together. The signature is made afresh from the id
// and keys, so a repeated redeem needs nothing stored beyond the member id and the state.
ProtocolAnswer Protocol::redeemedAnswer(std::int64_t memberId, const NewKeys& keys,
                                        const std::string& state) const {
  std::string signup = signupText(memberId, keys);
  if (signup.empty()) return errorAnswer(500, error_code::kStoreFailure);
  // This is the form verifySignature() decodes, so the phone can send it back unchanged.
  std::string ldata = DataConverter::base64_encode_text(signup);
  return {200, error_code::kSuccess, jsonBody(error_code::kSuccess, [&](JsonWriter& w) {
            w.Key("member_id");
            w.Int64(memberId);
            w.Key("ldata");
            w.String(ldata.c_str());
            w.Key("state");
            w.String(state.c_str(), rapidjson::SizeType(state.size()));
          })};
}

// Names the first reason that holds, so a code both used and expired is reported as used. Locked
// is what remains, so callers must already know that the code is refused.
ProtocolAnswer Protocol::transferRefusal(const TransferRecord& transfer, std::int64_t now) const {
  if (transfer.used) return errorAnswer(410, error_code::kTransferCodeUsed);
  if (transfer.expiresAt <= storeClock(transfer, now)) return errorAnswer(410, error_code::kTransferCodeExpired);
  return errorAnswer(423, error_code::kTransferCodeLocked);
}

// Reads the transfer, takes a try, checks the password and then commits. The store may refuse
// again at each later step, because other redeems of the same code can run in between.
ProtocolAnswer Protocol::completeRedeem(const RedeemWork& work) const {
  std::int64_t now = nowSeconds();
  TransferRecord transfer;
  switch (storage_.findTransfer(work.codeDigest, &transfer)) {
    case StoreStatus::notFound:
      // The result is not needed: this only charges the budget that prepareRedeem() looks at.
      unknownCodes_.take("", budgetNow(), unknownCodeRule());
      return errorAnswer(404, error_code::kTransferCodeUnknown);
    case StoreStatus::ok: break;
    default: return errorAnswer(500, error_code::kStoreFailure);
  }
  // Comes before the used and expired tests, since a repeat of the successful redeem finds its
  // code used. The request id identifies it, so no password is hashed.
  if (redeemedBy(transfer, work, now)) {
    auto keys = redeemKeys(work);
    return keys ? redeemedAnswer(transfer.redeemedMember, *keys, transfer.state)
                : errorAnswer(500, error_code::kStoreFailure);
  }
  if (work.resume()) return resumeRedeem(work, transfer, now);
  // Refuses from the record just read, before any hash is paid for. With maxFailures at 5, a code
  // with 4 failures goes on and one with 5 is locked.
  if (transfer.used || transfer.expiresAt <= storeClock(transfer, now) ||
      transfer.failures >= transfers_.maxFailures) {
    return transferRefusal(transfer, now);
  }
  // The budget first, so that a refusal for lack of it costs the code none of its tries.
  if (!takeHash()) return errorAnswer(503, error_code::kTransferBusy);
  // The try is taken in the store before the password is hashed: however many arrive at once, on
  // any number of instances, no more than maxFailures passwords are ever checked.
  switch (storage_.reserveTransferTry(work.codeDigest, now, transfers_.maxFailures, &transfer)) {
    case StoreStatus::notFound: return errorAnswer(404, error_code::kTransferCodeUnknown);
    case StoreStatus::refused: return transferRefusal(transfer, now);
    case StoreStatus::ok: break;
    default: return errorAnswer(500, error_code::kStoreFailure);
  }
  // A wrong password leaves the try taken above as it is; nothing here gives it back.
  if (!passwordMatches(work.password, transfer.passwordDigest)) {
    return errorAnswer(403, error_code::kTransferWrongPassword);
  }

  auto keys = redeemKeys(work);
  if (!keys) return errorAnswer(500, error_code::kStoreFailure);
  // The new member counts as registered from the redeem on, without a registration request.
  keys->member.registeredAt = now;
  std::int64_t id = 0;
  switch (storage_.redeemTransfer(work.codeDigest, now, keys->member, work.redeemDigest, &id)) {
    // Since it was read a newer code replaced this one: the player's code is not "used".
    case StoreStatus::notFound: return errorAnswer(404, error_code::kTransferCodeUnknown);
    // Another redeem of the same code came first (or it expired meanwhile).
    case StoreStatus::refused: {
      TransferRecord after;
      // Read again to learn why the store refused, since the earlier record shows the code as
      // still usable.
      if (storage_.findTransfer(work.codeDigest, &after) != StoreStatus::ok) {
        return errorAnswer(404, error_code::kTransferCodeUnknown);
      }
      // The same redeem sent twice at once (a phone that sent it again): the first one's answer.
      if (redeemedBy(after, work, now)) return redeemedAnswer(after.redeemedMember, *keys, after.state);
      // A resume with this request id fenced the code while the password was being checked, so
      // this redeem must give the answer that the resume gave.
      if (!after.used && !work.redeemDigest.empty() && after.fencedDigest == work.redeemDigest) {
        return errorAnswer(409, error_code::kTransferNotRedeemed);
      }
      // A code neither used nor expired was refused for its member, who has moved to another
      // device.
      return after.used || after.expiresAt <= storeClock(after, now) ? transferRefusal(after, now)
                                                                     : errorAnswer(403, error_code::kRetiredMember);
    }
    case StoreStatus::ok: break;
    default: return errorAnswer(500, error_code::kStoreFailure);
  }
  // Runs when the move is stored but not yet answered, the state in which a lost answer has to be
  // fetched by a resume.
  if (transfers_.afterRedeemCommit) transfers_.afterRedeemCommit();
  return redeemedAnswer(id, *keys, transfer.state);
}

}  // namespace velmora::server
