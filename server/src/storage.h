// The server's store of members behind a small interface, so that another database can replace
// SQLite without touching the protocol. Every operation is one transaction and may be called from
// any request thread at the same time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::server {

struct NewMember {
  std::string keyDigest;   // SHA-256 of the member's keys; the keys themselves are not kept
  std::string appVersion;  // "ver_app" of the sign-up
  std::int64_t createdAt = 0;
};

struct MemberRecord {
  std::int64_t id = 0;
  std::string keyDigest;
  bool registered = false;
};

enum class StoreStatus { ok, notFound, failed };

class Storage {
 public:
  virtual ~Storage() = default;
  // Adds a member and sets *id to its new, never reused member id.
  virtual StoreStatus createMember(const NewMember& member, std::int64_t* id) = 0;
  virtual StoreStatus findMember(std::int64_t id, MemberRecord* out) = 0;
  // Marks the member registered; a second call keeps the first registration time.
  virtual StoreStatus markRegistered(std::int64_t id, std::int64_t now) = 0;
  virtual std::int64_t countMembers() = 0;
};

// SQLite in WAL mode, file "members.db" in dir (created when absent).
std::unique_ptr<Storage> openSqliteStorage(const std::filesystem::path& dir, std::string* error);

// True for a PostgreSQL connection URL ("postgres://…" or "postgresql://…").
bool isPostgresStore(std::string_view store);

// PostgreSQL at `url` (libpq's connection URL), with a pool of `connections` connections. Creates
// the schema or brings it up to date. Several server processes may share one database.
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, unsigned connections, std::string* error);

}  // namespace velmora::server
