// A server answer as the game reads it: the compressed body, then the JSON object.
#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/DataConverter.h"
#include "net/ServerProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& text : {bytes, DataConverter::lz4_uncompress(bytes)}) {
    if (auto answer = velmora::net::Answer::parse(text)) {
      answer->succeeded();
      answer->integer("member_id");
      answer->text("num_key");
    }
  }
  return 0;
}
