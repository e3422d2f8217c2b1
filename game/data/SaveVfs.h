// An SQLite VFS that stores the save database encrypted page by page (see SaveCipher.h).
//
// It wraps the system's default VFS. Pages of the main database file are encrypted in xWrite and
// decrypted in xRead; the rollback journal and statement journals hold their page images
// encrypted the same way (each image under the page number stored in front of it), so no page of
// player data reaches the disk in clear. Memory mapping and WAL are not offered, because both
// would bypass the cipher. Other temporary files are passed through unchanged, so connections
// keep temporary data in memory (see SaveDatabase).
#pragma once

#include <string>
#include <string_view>

namespace velmora::save {

// The name of a registered VFS that encrypts with this passphrase; registered on first use and
// kept for the life of the process (the derived key stays in memory, never on disk or in logs).
// Main thread only.
// `baseVfs` names the registered VFS that the cipher stores through (empty: the default VFS at
// the first call); each base gets a cipher VFS of its own. "" when the base is not registered.
std::string cipherVfsName(std::string_view passphrase, std::string_view baseVfs = {});

}  // namespace velmora::save
