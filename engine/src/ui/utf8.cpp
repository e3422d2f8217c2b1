/*
 * Converts between UTF-8 bytes and code points and finds character boundaries. Decoding and
 * encoding meet in valid, which feeds what next accepts to append. length and lastStart do not
 * decode: they look for bytes that are not continuation bytes (10xxxxxx), which is why they need
 * well-formed text.
 */
#include "ui/utf8.h"

namespace engine::utf8 {

// Reads text[i] without a check, so i must be less than text.size().
std::optional<char32_t> next(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t size = 0;
  char32_t value = 0, minimum = 0;
  if ((lead & 0xE0) == 0xC0) size = 2, value = lead & 0x1F, minimum = 0x80;
  else if ((lead & 0xF0) == 0xE0) size = 3, value = lead & 0x0F, minimum = 0x800;
  else if ((lead & 0xF8) == 0xF0) size = 4, value = lead & 0x07, minimum = 0x10000;
  // Size 0 means a stray continuation byte or a lead of 0xF8 and above. The second test keeps the
  // loop below inside the text when a sequence is cut off.
  if (size == 0 || i + size > text.size()) {
    ++i;
    return std::nullopt;
  }
  for (std::size_t k = 1; k < size; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    // E2 97 8F goes 0x2, 0x97, 0x25CF.
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is refused as overlong.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += size;
  return value;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

int length(std::string_view text) {
  int n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::size_t lastStart(std::string_view text) {
  std::size_t at = text.size();
  while (at > 0) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) break;
  }
  return at;
}

std::string valid(std::string_view text) {
  std::string out;
  // No step here: next advances i even when it fails, so the loop ends.
  for (std::size_t i = 0; i < text.size();)
    if (auto c = next(text, i)) append(out, *c);
  return out;
}

}  // namespace engine::utf8
