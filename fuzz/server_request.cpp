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

  StoreStatus createTransfer(const NewTransfer& transfer) override {
    std::lock_guard lock(mutex_);
    if (transfers_.count(transfer.codeDigest)) return StoreStatus::failed;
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
  StoreStatus countTransferFailure(const std::string& codeDigest, int* failures) override {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(codeDigest);
    if (it == transfers_.end()) return StoreStatus::notFound;
    *failures = ++it->second.failures;
    return StoreStatus::ok;
  }
  StoreStatus redeemTransfer(const std::string& codeDigest, std::int64_t now, int maxFailures, const NewMember& member,
                             std::int64_t* id) override {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(codeDigest);
    if (it == transfers_.end() || it->second.used || it->second.expiresAt <= now || it->second.failures >= maxFailures) {
      return StoreStatus::notFound;
    }
    it->second.used = true;
    usedAt_[codeDigest] = now;
    members_[it->second.memberId].retired = true;
    *id = ++last_;
    members_[*id] = MemberRecord{*id, member.keyDigest, false, false};
    return StoreStatus::ok;
  }
  StoreStatus purgeTransfers(std::int64_t endedBefore, int limit, int* removed) override {
    std::lock_guard lock(mutex_);
    *removed = 0;
    for (auto it = transfers_.begin(); it != transfers_.end() && *removed < limit;) {
      const std::int64_t ended = it->second.used ? usedAt_[it->first] : it->second.expiresAt;
      if (ended < endedBefore) {
        usedAt_.erase(it->first);
        it = transfers_.erase(it);
        ++*removed;
      } else {
        ++it;
      }
    }
    return StoreStatus::ok;
  }

 private:
  std::mutex mutex_;
  std::int64_t last_ = 0;
  std::map<std::int64_t, MemberRecord> members_;
  std::map<std::string, TransferRecord> transfers_;
  std::map<std::string, std::int64_t> usedAt_;  // when each used code was redeemed
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryStorage storage;
  static Protocol protocol(storage, "fuzzing-secret-0123456789abcdef", AdSettings{});
  const std::string body(reinterpret_cast<const char*>(data), size);
  if (auto form = FormFields::parse(body)) form->get("ldata");
  for (const Route& route : routes()) {
    if (route.forOperators) continue;  // answered by the HTTP layer, no body read
    ProtocolAnswer answer = protocol.handle({route.method, route.path, body});
    if (!answer.body || answer.body->empty()) __builtin_trap();
  }
  return 0;
}
