// The server's reading of a request body: the form fields and the ldata sign-up answer inside
// them, and every exchange of the route table, through the protocol with an in-memory store.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "form.h"
#include "protocol.h"
#include "routes.h"

namespace {

using namespace velmora::server;

// Holds members and transfers in maps so that Protocol can run its exchanges in memory. Members
// are never erased, only marked retired, and redeemTransfer relies on that when it looks up a
// transfer's owner.
class MemoryStorage : public Storage {
 public:
  StoreStatus createMember(const NewMember& member, std::int64_t* id) override {
    std::lock_guard lock(mutex_);
    *id = ++last_;
    members_[*id] = MemberRecord{*id, member.keyDigest, false};
    return StoreStatus::ok;
  }
  StoreStatus findMember(std::int64_t id, MemberRecord* out) override {
    std::lock_guard lock(mutex_);
    auto it = members_.find(id);
    if (it == members_.end()) return StoreStatus::notFound;
    *out = it->second;
    return StoreStatus::ok;
  }
  StoreStatus markRegistered(std::int64_t id, std::int64_t) override {
    std::lock_guard lock(mutex_);
    auto it = members_.find(id);
    if (it == members_.end()) return StoreStatus::notFound;
    it->second.registered = true;
    return StoreStatus::ok;
  }
  std::int64_t countMembers() override { return std::int64_t(members_.size()); }

  StoreStatus createTransfer(const NewTransfer& transfer, std::int64_t* expiresAt) override {
    *expiresAt = transfer.expiresAt;
    std::lock_guard lock(mutex_);
    // A code that is already stored fails before anything changes, so the member's open transfer
    // survives the collision.
    if (transfers_.count(transfer.codeDigest)) return StoreStatus::failed;
    auto member = members_.find(transfer.memberId);
    if (member == members_.end() || member->second.retired) return StoreStatus::refused;
    // Must come before the insert: the new transfer is unused too and would be erased with the old
    // ones. A member so has at most one open transfer.
    dropOpenTransfers(transfer.memberId);
    transfers_[transfer.codeDigest] =
        TransferRecord{transfer.memberId, transfer.passwordDigest, transfer.state, transfer.expiresAt, 0, false};
    return StoreStatus::ok;
  }
  StoreStatus findTransfer(const std::string& codeDigest, TransferRecord* out) override {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(codeDigest);
    if (it == transfers_.end()) return StoreStatus::notFound;
    *out = it->second;
    return StoreStatus::ok;
  }
  StoreStatus reserveTransferTry(const std::string& codeDigest, std::int64_t now, int maxTries,
                                 TransferRecord* out) override {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(codeDigest);
    if (it == transfers_.end()) return StoreStatus::notFound;
    TransferRecord& t = it->second;
    // The try is charged here, and out gets the record with the new count. With maxTries 3 and
    // failures 2 the call succeeds and leaves 3; the next is refused and counts nothing. A
    // transfer is already closed in the second it expires.
    bool open = !t.used && t.expiresAt > now && t.failures < maxTries;
    if (open) ++t.failures;
    *out = t;
    return open ? StoreStatus::ok : StoreStatus::refused;
  }
  StoreStatus redeemTransfer(const std::string& codeDigest, std::int64_t now, const NewMember& member,
                             const std::string& redeemDigest, std::int64_t* id) override {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(codeDigest);
    if (it == transfers_.end()) return StoreStatus::notFound;
    TransferRecord& t = it->second;
    MemberRecord& old = members_[t.memberId];
    // A fence stops only the redeem carrying that digest; an empty digest never counts as fenced.
    const bool fenced = !redeemDigest.empty() && t.fencedDigest == redeemDigest;
    if (t.used || t.expiresAt <= now || old.retired || fenced) return StoreStatus::refused;
    // Set before dropOpenTransfers, which erases the member's unused transfers: otherwise this
    // entry would go too and t would dangle. Erasing other map entries leaves t valid for the
    // write of redeemedMember below.
    t.used = true;
    t.usedAt = now;
    t.redeemDigest = redeemDigest;
    usedAt_[codeDigest] = now;
    old.retired = true;
    dropOpenTransfers(old.id);
    *id = ++last_;
    t.redeemedMember = *id;
    members_[*id] = MemberRecord{*id, member.keyDigest, false, false};
    return StoreStatus::ok;
  }
  StoreStatus fenceRedeem(const std::string& codeDigest, const std::string& redeemDigest,
                          TransferRecord* out) override {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(codeDigest);
    if (it == transfers_.end()) return StoreStatus::notFound;
    *out = it->second;
    // The caller has its copy by now, so a refusal still shows who redeemed the code, and a
    // success shows the record as it was before the fence.
    if (it->second.used) return StoreStatus::refused;
    it->second.fencedDigest = redeemDigest;
    return StoreStatus::ok;
  }
  StoreStatus takeAddressToken(const std::string&, const std::string&, double, const BudgetRule&,
                               bool* taken) override {
    *taken = true;
    return StoreStatus::ok;
  }
  StoreStatus giveBackAddressToken(const std::string&, const std::string&, const BudgetRule&) override {
    return StoreStatus::ok;
  }
  StoreStatus purgeTransfers(std::int64_t now, std::int64_t keepSeconds, int limit, int* removed) override {
    const std::int64_t endedBefore = now - keepSeconds;
    std::lock_guard lock(mutex_);
    *removed = 0;
    for (auto it = transfers_.begin(); it != transfers_.end() && *removed < limit;) {
      // A used transfer ends when it was redeemed, an unused one when it expires. With now 1000
      // and keepSeconds 100, one that ended at 899 goes and one at 900 stays. The limit counts
      // removals, not entries looked at.
      const std::int64_t ended = it->second.used ? usedAt_[it->first] : it->second.expiresAt;
      if (ended < endedBefore) {
        // Erased first, because the key is read through the iterator that the next line
        // invalidates.
        usedAt_.erase(it->first);
        it = transfers_.erase(it);
        ++*removed;
      } else {
        ++it;
      }
    }
    return StoreStatus::ok;
  }

  // Members keep no creation time here and budgets are not kept, so neither purge finds anything.
  StoreStatus purgeUnregisteredMembers(std::int64_t, std::int64_t, int, int* removed) override {
    *removed = 0;
    return StoreStatus::ok;
  }
  StoreStatus purgeAddressBudgets(double, int, int* removed) override {
    *removed = 0;
    return StoreStatus::ok;
  }

 private:
  // mutex_ held.
  void dropOpenTransfers(std::int64_t memberId) {
    // Used transfers stay, so their codes can still be looked up. Unused ones have no usedAt_
    // entry to clean up.
    std::erase_if(transfers_, [&](const auto& t) { return t.second.memberId == memberId && !t.second.used; });
  }

  std::mutex mutex_;
  std::int64_t last_ = 0;
  std::map<std::int64_t, MemberRecord> members_;
  std::map<std::string, TransferRecord> transfers_;
  std::map<std::string, std::int64_t> usedAt_;  // when each used code was redeemed
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once per process, so members and transfers made by one input are still there for later
  // ones.
  static MemoryStorage storage;
  static Protocol protocol(storage, "fuzzing-secret-0123456789abcdef", AdSettings{});
  const std::string body(reinterpret_cast<const char*>(data), size);
  if (auto form = FormFields::parse(body)) form->get("ldata");
  for (const Route& route : routes()) {
    if (route.forOperators) continue;  // answered by the HTTP layer, no body read
    // The same body goes to each route in table order, so a later route sees what an earlier one
    // stored.
    ProtocolAnswer answer = protocol.handle({route.method, route.path, body});
    if (!answer.body || answer.body->empty()) __builtin_trap();
  }
  return 0;
}
