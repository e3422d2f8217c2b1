// The payload codecs over arbitrary bytes: the LZ4 block with its length prefix and Base64.
#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/DataConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text = DataConverter::lz4_uncompress(bytes);
  if (text.size() > DataConverter::kMaxDecodedBytes) __builtin_trap();
  std::string decoded;
  if (DataConverter::base64_decode(bytes, decoded)) {
    // What decodes must encode back to text that decodes to the same bytes.
    std::string again;
    if (!DataConverter::base64_decode(DataConverter::base64_encode_text(decoded), again) || again != decoded) {
      __builtin_trap();
    }
  }
  return 0;
}
