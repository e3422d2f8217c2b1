// The secrets of a transfer code: the code itself (10 characters from an alphabet without
// look-alike characters) and the slow, salted digest of the player's password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

inline constexpr std::size_t kTransferCodeLength = 10;
// No 0/O, 1/I/L: a code read off one screen and typed into another survives the reading.
inline constexpr std::string_view kTransferCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

std::optional<std::string> newTransferCode();
// The code in upper case when it is one (players may type it in lower case), else nullopt.
std::optional<std::string> normalisedTransferCode(std::string_view text);

// A password the transfer accepts: 4 to 32 ASCII letters and digits.
bool isTransferPassword(std::string_view password);

// "pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>" with a fresh random salt; empty on failure.
std::string passwordDigest(std::string_view password, unsigned iterations);
// Whether `password` gives `stored` again (in constant time over the digest).
bool passwordMatches(std::string_view password, std::string_view stored);

}  // namespace velmora::server
