#include "codecs/DataConverter.h"

#include <lz4.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kPrefixSize = 4;

// One LZ4 input byte can expand to at most 255 output bytes, so a length prefix beyond this bound
// can never be filled; capping the buffer there keeps a forged prefix from forcing a huge allocation.
std::size_t maxDecodedSize(std::size_t blockSize) { return blockSize * 255 + 16; }

std::int32_t readLength(const std::string& data) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < kPrefixSize; ++i) {
    n |= std::uint32_t(static_cast<unsigned char>(data[i])) << (8 * i);
  }
  return static_cast<std::int32_t>(n);
}

void encodeGroup(const unsigned char* in, int count, char* out) {
  std::uint32_t bits = std::uint32_t(in[0]) << 16;
  if (count > 1) bits |= std::uint32_t(in[1]) << 8;
  if (count > 2) bits |= in[2];
  out[0] = kAlphabet[(bits >> 18) & 63];
  out[1] = kAlphabet[(bits >> 12) & 63];
  out[2] = count > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
  out[3] = count > 2 ? kAlphabet[bits & 63] : '=';
}

std::array<int, 256> decodeTable() {
  std::array<int, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

}  // namespace

std::string DataConverter::lz4_uncompress(const std::string& data, std::size_t maxDecodedBytes) {
  if (data.size() < kPrefixSize) return {};
  std::int32_t n = readLength(data);
  if (n < 0) return {};
  std::size_t blockSize = data.size() - kPrefixSize;
  if (blockSize > std::size_t(LZ4_MAX_INPUT_SIZE)) return {};
  std::size_t capacity = std::min<std::size_t>(std::size_t(n), maxDecodedSize(blockSize));
  // Above the limit the buffer holds one byte more than allowed, so that a block that really
  // decodes to more is seen and refused rather than cut short.
  const bool capped = capacity > maxDecodedBytes;
  if (capped) capacity = maxDecodedBytes + 1;
  std::vector<char> out(capacity + 1, 0);
  // A negative result marks a damaged block; the bytes decoded before the damage are kept.
  int decoded = LZ4_decompress_safe(data.data() + kPrefixSize, out.data(), static_cast<int>(blockSize),
                                    static_cast<int>(capacity));
  if (capped && (decoded < 0 || std::size_t(decoded) > maxDecodedBytes)) return {};
  out[capacity] = 0;
  return std::string(out.data());
}

bool DataConverter::lz4_uncompress_whole(const std::string& data, std::string& out,
                                         std::size_t maxDecodedBytes) {
  if (data.size() <= kPrefixSize) return false;
  std::int32_t n = readLength(data);
  std::size_t blockSize = data.size() - kPrefixSize;
  if (n <= 0 || std::size_t(n) > maxDecodedBytes || std::size_t(n) > maxDecodedSize(blockSize) ||
      blockSize > std::size_t(LZ4_MAX_INPUT_SIZE)) {
    return false;
  }
  std::string text(std::size_t(n), '\0');
  // The safe decoder reads exactly blockSize bytes and fails on a block that ends early, runs
  // past its end or would write past n.
  int decoded = LZ4_decompress_safe(data.data() + kPrefixSize, text.data(), static_cast<int>(blockSize), n);
  if (decoded != n || text.find('\0') != std::string::npos) return false;
  out = std::move(text);
  return true;
}

std::string DataConverter::lz4_compress(std::string_view text) {
  if (text.size() > std::size_t(LZ4_MAX_INPUT_SIZE)) return {};
  int n = static_cast<int>(text.size());
  std::string out(kPrefixSize + std::size_t(LZ4_compressBound(n)), '\0');
  for (std::size_t i = 0; i < kPrefixSize; ++i) {
    out[i] = static_cast<char>((std::uint32_t(n) >> (8 * i)) & 0xff);
  }
  int written = LZ4_compress_default(text.data(), out.data() + kPrefixSize, n,
                                     static_cast<int>(out.size() - kPrefixSize));
  if (written <= 0 && n > 0) return {};
  out.resize(kPrefixSize + std::size_t(std::max(written, 0)));
  return out;
}

std::string DataConverter::base64_encode_text(std::string_view bytes) {
  std::string out(std::size_t(base64_enc_len(static_cast<int>(bytes.size()))) + 1, '\0');
  int written = base64_encode(out.data(), const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(std::size_t(written));
  return out;
}

bool DataConverter::base64_decode(std::string_view text, std::string& out) {
  static const std::array<int, 256> table = decodeTable();
  if (text.size() % 4 != 0) return false;
  std::string decoded;
  decoded.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t bits = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      int value = j < std::size_t(4 - pad) ? table[static_cast<unsigned char>(text[i + j])] : 0;
      if (value < 0) return false;
      bits = (bits << 6) | std::uint32_t(value);
    }
    // Non-zero bits under the padding would let two texts decode to the same bytes.
    if ((pad == 1 && (bits & 0xff)) || (pad == 2 && (bits & 0xffff))) return false;
    decoded.push_back(static_cast<char>((bits >> 16) & 0xff));
    if (pad < 2) decoded.push_back(static_cast<char>((bits >> 8) & 0xff));
    if (pad < 1) decoded.push_back(static_cast<char>(bits & 0xff));
  }
  out = std::move(decoded);
  return true;
}

int base64_enc_len(int n) {
  if (n <= 0) return 0;
  return 4 * ((n + 2) / 3);
}

int base64_encode(char* out, char* in, int n) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  int written = 0;
  for (int i = 0; i < n; i += 3) {
    encodeGroup(bytes + i, std::min(3, n - i), out + written);
    written += 4;
  }
  out[written] = '\0';
  return written;
}
