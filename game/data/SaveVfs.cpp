#include "data/SaveVfs.h"

#include "data/SaveCipher.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace velmora::save {
namespace {

struct CipherVfs {
  sqlite3_vfs vfs{};
  sqlite3_vfs* real = nullptr;
  std::string name;
  // Shared by every file of this VFS: the files are used from the main thread only.
  std::unique_ptr<PageCipher> cipher;
};

enum class FileKind { Plain, MainDb, Journal, StatementJournal, Wal };

// What SQLite sees as the open file; the real file's structure follows it in the same allocation.
struct CipherFile {
  sqlite3_file base;
  sqlite3_file* real;
  FileKind kind;
  PageCipher* cipher;
  std::uint32_t pageSize;      // 0 until known
  sqlite3_int64 lastWordOff;   // journals: offset of the last 4-byte write
  std::uint32_t lastWord;
  bool lastWordIsPageNumber;   // false for the checksum that ends a record
  sqlite3_int64 lastImageEnd;  // journals: end of the last page image written
  std::vector<std::uint8_t>* buffer;
};

std::uint32_t getBe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool isPageSize(int n) { return n >= 512 && n <= 65536 && (n & (n - 1)) == 0; }

CipherFile* self(sqlite3_file* f) { return reinterpret_cast<CipherFile*>(f); }

std::uint8_t* scratch(CipherFile* f, std::size_t size) {
  if (f->buffer->size() < size) f->buffer->resize(size);
  return f->buffer->data();
}

// Main database file: the page size comes from the first full-page write of a new file or from the
// header of an existing one.
bool knowMainPageSize(CipherFile* f) {
  if (f->pageSize != 0) return true;
  std::uint8_t first[32];
  if (f->real->pMethods->xRead(f->real, first, sizeof first, 0) != SQLITE_OK) return false;
  auto size = f->cipher->pageSizeOf(first);
  if (!size) return false;
  f->pageSize = *size;
  return true;
}

int mainRead(CipherFile* f, void* out, int amount, sqlite3_int64 offset) {
  if (!knowMainPageSize(f)) {
    // Too short to hold a header, or not keyed with this passphrase: show no valid header.
    int rc = f->real->pMethods->xRead(f->real, out, amount, offset);
    std::memset(out, 0, std::size_t(amount));
    return rc;
  }
  const sqlite3_int64 ps = f->pageSize;
  std::uint8_t* page = scratch(f, std::size_t(ps));
  auto* dst = static_cast<std::uint8_t*>(out);
  sqlite3_int64 pos = offset;
  const sqlite3_int64 end = offset + amount;
  while (pos < end) {
    sqlite3_int64 pageNo = pos / ps;
    sqlite3_int64 inPage = pos - pageNo * ps;
    sqlite3_int64 n = std::min(end - pos, ps - inPage);
    int rc = f->real->pMethods->xRead(f->real, page, int(ps), pageNo * ps);
    if (rc == SQLITE_IOERR_SHORT_READ) {
      std::memset(dst + (pos - offset), 0, std::size_t(end - pos));
      return rc;
    }
    if (rc != SQLITE_OK) return rc;
    f->cipher->decryptPage(std::uint32_t(pageNo + 1), page, page, std::size_t(ps));
    std::memcpy(dst + (pos - offset), page + inPage, std::size_t(n));
    pos += n;
  }
  return SQLITE_OK;
}

int mainWrite(CipherFile* f, const void* data, int amount, sqlite3_int64 offset) {
  if (f->pageSize == 0 && offset == 0 && isPageSize(amount)) f->pageSize = std::uint32_t(amount);
  if (!knowMainPageSize(f)) return SQLITE_IOERR_WRITE;
  const sqlite3_int64 ps = f->pageSize;
  std::uint8_t* page = scratch(f, std::size_t(ps));
  auto* src = static_cast<const std::uint8_t*>(data);
  sqlite3_int64 pos = offset;
  const sqlite3_int64 end = offset + amount;
  while (pos < end) {
    sqlite3_int64 pageNo = pos / ps;
    sqlite3_int64 inPage = pos - pageNo * ps;
    sqlite3_int64 n = std::min(end - pos, ps - inPage);
    if (n != ps) {
      // A partial page: merge it into the page's current clear content first.
      int rc = f->real->pMethods->xRead(f->real, page, int(ps), pageNo * ps);
      if (rc == SQLITE_OK) {
        f->cipher->decryptPage(std::uint32_t(pageNo + 1), page, page, std::size_t(ps));
      } else if (rc == SQLITE_IOERR_SHORT_READ) {
        std::memset(page, 0, std::size_t(ps));
      } else {
        return rc;
      }
    }
    std::memcpy(page + inPage, src + (pos - offset), std::size_t(n));
    f->cipher->encryptPage(std::uint32_t(pageNo + 1), page, page, std::size_t(ps));
    int rc = f->real->pMethods->xWrite(f->real, page, int(ps), pageNo * ps);
    if (rc != SQLITE_OK) return rc;
    pos += n;
  }
  return SQLITE_OK;
}

// Journals: a record is a 4-byte page number, the page image and a checksum, each written by its
// own call; the image is the write of one page that follows the page number directly (a journal
// header written right after a record's checksum is told apart by the checksum's position). The rollback
// journal's header (offset 0) names the page size; statement journals have no header.
std::uint32_t journalPageSize(CipherFile* f, int amount) {
  if (f->pageSize != 0) return f->pageSize;
  if (f->kind == FileKind::Journal) {
    std::uint8_t header[28];
    if (f->real->pMethods->xRead(f->real, header, sizeof header, 0) == SQLITE_OK &&
        isPageSize(int(getBe32(header + 24)))) {
      f->pageSize = getBe32(header + 24);
    }
    return f->pageSize;
  }
  return isPageSize(amount) ? std::uint32_t(amount) : 0;
}

int journalWrite(CipherFile* f, const void* data, int amount, sqlite3_int64 offset) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (f->kind == FileKind::Journal && offset == 0 && amount >= 28 &&
      isPageSize(int(getBe32(bytes + 24)))) {
    f->pageSize = getBe32(bytes + 24);
  }
  const bool image = offset >= 4 && f->lastWordOff == offset - 4 && f->lastWordIsPageNumber &&
                     amount > 4 && std::uint32_t(amount) == journalPageSize(f, amount);
  if (amount == 4) {
    // A 4-byte word right after a page image is that record's checksum; any other one is the
    // page number of the record that follows.
    f->lastWordIsPageNumber = f->lastImageEnd != offset;
    f->lastWordOff = offset;
    f->lastWord = getBe32(bytes);
  } else {
    f->lastWordOff = -1;
  }
  f->lastImageEnd = image ? offset + amount : -1;
  if (!image) return f->real->pMethods->xWrite(f->real, data, amount, offset);
  std::uint8_t* page = scratch(f, std::size_t(amount));
  f->cipher->encryptPage(f->lastWord, bytes, page, std::size_t(amount));
  return f->real->pMethods->xWrite(f->real, page, amount, offset);
}

int journalRead(CipherFile* f, void* out, int amount, sqlite3_int64 offset) {
  int rc = f->real->pMethods->xRead(f->real, out, amount, offset);
  if (rc != SQLITE_OK || offset < 4 || amount <= 4 ||
      std::uint32_t(amount) != journalPageSize(f, amount)) {
    return rc;
  }
  std::uint8_t word[4];
  rc = f->real->pMethods->xRead(f->real, word, 4, offset - 4);
  if (rc != SQLITE_OK) return rc;
  auto* page = static_cast<std::uint8_t*>(out);
  f->cipher->decryptPage(getBe32(word), page, page, std::size_t(amount));
  return SQLITE_OK;
}

// A write-ahead log (written by another tool; the game itself keeps a rollback journal): a 32-byte
// header naming the page size, then frames of a 24-byte header (the page number first) and a page
// image enciphered like the database's pages. The frame headers' checksums cover the images as
// stored, so whole frames (what SQLite reads to check them) are given as they are, and a page
// image read alone (to use or to fold it into the database) is deciphered.
constexpr sqlite3_int64 kWalHeaderSize = 32, kWalFrameHeaderSize = 24;

std::uint32_t walPageSize(CipherFile* f) {
  if (f->pageSize != 0) return f->pageSize;
  std::uint8_t header[kWalHeaderSize];
  if (f->real->pMethods->xRead(f->real, header, sizeof header, 0) == SQLITE_OK &&
      isPageSize(int(getBe32(header + 8)))) {
    f->pageSize = getBe32(header + 8);
  }
  return f->pageSize;
}

// True when `offset` and `amount` are one frame's page image.
bool isWalImage(CipherFile* f, int amount, sqlite3_int64 offset) {
  const sqlite3_int64 ps = walPageSize(f);
  return ps != 0 && amount == ps && offset >= kWalHeaderSize + kWalFrameHeaderSize &&
         (offset - kWalHeaderSize) % (kWalFrameHeaderSize + ps) == kWalFrameHeaderSize;
}

int walRead(CipherFile* f, void* out, int amount, sqlite3_int64 offset) {
  int rc = f->real->pMethods->xRead(f->real, out, amount, offset);
  if (rc != SQLITE_OK || !isWalImage(f, amount, offset)) return rc;
  std::uint8_t frameHeader[4];
  rc = f->real->pMethods->xRead(f->real, frameHeader, sizeof frameHeader, offset - kWalFrameHeaderSize);
  if (rc != SQLITE_OK) return rc;
  auto* page = static_cast<std::uint8_t*>(out);
  f->cipher->decryptPage(getBe32(frameHeader), page, page, std::size_t(amount));
  return SQLITE_OK;
}

// The game only folds a log into the database and never adds a frame: SQLite would checksum the
// clear image, which no reader of the enciphered log could check.
int walWrite(CipherFile* f, const void* data, int amount, sqlite3_int64 offset) {
  if (isWalImage(f, amount, offset)) return SQLITE_IOERR_WRITE;
  return f->real->pMethods->xWrite(f->real, data, amount, offset);
}

int xClose(sqlite3_file* file) {
  CipherFile* f = self(file);
  int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  delete f->buffer;
  f->buffer = nullptr;
  return rc;
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  CipherFile* f = self(file);
  switch (f->kind) {
    case FileKind::MainDb: return mainRead(f, out, amount, offset);
    case FileKind::Journal:
    case FileKind::StatementJournal: return journalRead(f, out, amount, offset);
    case FileKind::Wal: return walRead(f, out, amount, offset);
    case FileKind::Plain: break;
  }
  return f->real->pMethods->xRead(f->real, out, amount, offset);
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  CipherFile* f = self(file);
  switch (f->kind) {
    case FileKind::MainDb: return mainWrite(f, data, amount, offset);
    case FileKind::Journal:
    case FileKind::StatementJournal: return journalWrite(f, data, amount, offset);
    case FileKind::Wal: return walWrite(f, data, amount, offset);
    case FileKind::Plain: break;
  }
  return f->real->pMethods->xWrite(f->real, data, amount, offset);
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
  CipherFile* f = self(file);
  if (size == 0 && f->kind == FileKind::MainDb) f->pageSize = 0;
  return f->real->pMethods->xTruncate(f->real, size);
}
int xSync(sqlite3_file* file, int flags) {
  return self(file)->real->pMethods->xSync(self(file)->real, flags);
}
int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return self(file)->real->pMethods->xFileSize(self(file)->real, size);
}
int xLock(sqlite3_file* file, int level) {
  return self(file)->real->pMethods->xLock(self(file)->real, level);
}
int xUnlock(sqlite3_file* file, int level) {
  return self(file)->real->pMethods->xUnlock(self(file)->real, level);
}
int xCheckReservedLock(sqlite3_file* file, int* out) {
  return self(file)->real->pMethods->xCheckReservedLock(self(file)->real, out);
}
int xFileControl(sqlite3_file* file, int op, void* arg) {
  // Memory mapping would hand SQLite the encrypted bytes directly.
  if (op == SQLITE_FCNTL_MMAP_SIZE) return SQLITE_NOTFOUND;
  return self(file)->real->pMethods->xFileControl(self(file)->real, op, arg);
}
int xSectorSize(sqlite3_file* file) {
  return self(file)->real->pMethods->xSectorSize(self(file)->real);
}
int xDeviceCharacteristics(sqlite3_file* file) {
  // Never claim atomic or safe-append writes: the journal's record layout is relied upon above.
  int flags = self(file)->real->pMethods->xDeviceCharacteristics(self(file)->real);
  return flags & ~(SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_ATOMIC512 | SQLITE_IOCAP_ATOMIC1K |
                   SQLITE_IOCAP_ATOMIC2K | SQLITE_IOCAP_ATOMIC4K | SQLITE_IOCAP_ATOMIC8K |
                   SQLITE_IOCAP_ATOMIC16K | SQLITE_IOCAP_ATOMIC32K | SQLITE_IOCAP_ATOMIC64K |
                   SQLITE_IOCAP_SAFE_APPEND | SQLITE_IOCAP_BATCH_ATOMIC);
}

// Version 1 of the methods: no shared memory (a log is read only in exclusive locking mode, with
// SQLite's index of it in the heap) and no memory mapping.
const sqlite3_io_methods kMethods = {
    1,           xClose,    xRead,           xWrite,       xTruncate,
    xSync,       xFileSize, xLock,           xUnlock,      xCheckReservedLock,
    xFileControl, xSectorSize, xDeviceCharacteristics, nullptr, nullptr,
    nullptr,     nullptr,   nullptr,         nullptr};

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* owner = static_cast<CipherVfs*>(vfs->pAppData);
  CipherFile* f = self(file);
  std::memset(f, 0, sizeof *f);
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(CipherFile));
  int rc = owner->real->xOpen(owner->real, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    return rc;
  }
  if (flags & SQLITE_OPEN_MAIN_DB) {
    f->kind = FileKind::MainDb;
  } else if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
    f->kind = FileKind::Journal;
  } else if (flags & SQLITE_OPEN_SUBJOURNAL) {
    f->kind = FileKind::StatementJournal;
  } else if (flags & SQLITE_OPEN_WAL) {
    f->kind = FileKind::Wal;
  } else {
    f->kind = FileKind::Plain;
  }
  f->lastWordOff = -1;
  f->lastImageEnd = -1;
  f->cipher = owner->cipher.get();
  f->buffer = new (std::nothrow) std::vector<std::uint8_t>();
  if (f->buffer == nullptr) {
    f->real->pMethods->xClose(f->real);
    return SQLITE_NOMEM;
  }
  file->pMethods = &kMethods;
  return SQLITE_OK;
}

int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  auto* real = static_cast<CipherVfs*>(vfs->pAppData)->real;
  return real->xDelete(real, name, syncDir);
}
int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  auto* real = static_cast<CipherVfs*>(vfs->pAppData)->real;
  return real->xAccess(real, name, flags, out);
}
int xFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  auto* real = static_cast<CipherVfs*>(vfs->pAppData)->real;
  return real->xFullPathname(real, name, n, out);
}
int xRandomness(sqlite3_vfs* vfs, int n, char* out) {
  auto* real = static_cast<CipherVfs*>(vfs->pAppData)->real;
  return real->xRandomness(real, n, out);
}
int xSleep(sqlite3_vfs* vfs, int micros) {
  auto* real = static_cast<CipherVfs*>(vfs->pAppData)->real;
  return real->xSleep(real, micros);
}
int xCurrentTime(sqlite3_vfs* vfs, double* out) {
  auto* real = static_cast<CipherVfs*>(vfs->pAppData)->real;
  return real->xCurrentTime(real, out);
}
int xGetLastError(sqlite3_vfs* vfs, int n, char* out) {
  auto* real = static_cast<CipherVfs*>(vfs->pAppData)->real;
  return real->xGetLastError ? real->xGetLastError(real, n, out) : 0;
}

std::map<std::string, std::unique_ptr<CipherVfs>, std::less<>>& registry() {
  static std::map<std::string, std::unique_ptr<CipherVfs>, std::less<>> vfsByPassphrase;
  return vfsByPassphrase;
}

}  // namespace

std::string cipherVfsName(std::string_view passphrase, std::string_view baseVfs) {
  auto& vfsByKey = registry();
  // Keyed by base and passphrase; a NUL cannot occur in a VFS name.
  std::string key = std::string(baseVfs) + '\0' + std::string(passphrase);
  auto found = vfsByKey.find(key);
  if (found != vfsByKey.end()) return found->second->name;

  sqlite3_initialize();
  auto entry = std::make_unique<CipherVfs>();
  entry->real = sqlite3_vfs_find(baseVfs.empty() ? nullptr : std::string(baseVfs).c_str());
  if (entry->real == nullptr) return std::string();
  try {
    entry->cipher = std::make_unique<PageCipher>(deriveKey(passphrase));
  } catch (const std::exception&) {
    return std::string();
  }
  entry->name = "velmora-aes128-" + std::to_string(vfsByKey.size() + 1);
  sqlite3_vfs& v = entry->vfs;
  v.iVersion = 1;
  v.szOsFile = int(sizeof(CipherFile)) + entry->real->szOsFile;
  v.mxPathname = entry->real->mxPathname;
  v.zName = entry->name.c_str();
  v.pAppData = entry.get();
  v.xOpen = xOpen;
  v.xDelete = xDelete;
  v.xAccess = xAccess;
  v.xFullPathname = xFullPathname;
  v.xRandomness = xRandomness;
  v.xSleep = xSleep;
  v.xCurrentTime = xCurrentTime;
  v.xGetLastError = xGetLastError;
  if (sqlite3_vfs_register(&v, 0) != SQLITE_OK) return std::string();
  std::string name = entry->name;
  vfsByKey.emplace(std::move(key), std::move(entry));
  return name;
}

}  // namespace velmora::save
