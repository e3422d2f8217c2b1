// The codecs of the game server's payloads: every answer body is an LZ4 block behind a 4-byte
// little-endian length prefix, and the client keeps the sign-up answer as Base64 text.
// Nothing here depends on the engine: the game and the server both link this library
// (velmora::codecs).
#pragma once

#include <string>
#include <string_view>

class DataConverter {
 public:
  // Decodes a length-prefixed LZ4 block into text. The text ends at the prefix's length or at the
  // first zero byte. Inputs too short to hold a prefix, negative lengths and damaged blocks give
  // what was decoded before the fault, which is often the empty string.
  // A block that decodes to more than maxDecodedBytes gives "" (refused); the buffer never grows
  // beyond that limit, whatever the prefix says.
  static std::string lz4_uncompress(const std::string& data, std::size_t maxDecodedBytes = kMaxDecodedBytes);
  static constexpr std::size_t kMaxDecodedBytes = 1 << 20;

  // Strict decoding of a whole payload, for input that must be one: true (the text in out) only
  // when data is a length prefix of 1 to maxDecodedBytes and one block that decodes, to its end,
  // to exactly that many bytes, none of them zero. False (out untouched) for anything else,
  // including the damaged or cut blocks that lz4_uncompress reads in part.
  static bool lz4_uncompress_whole(const std::string& data, std::string& out,
                                   std::size_t maxDecodedBytes = kMaxDecodedBytes);

  // The inverse of lz4_uncompress: the length prefix followed by one raw LZ4 block. Text longer
  // than LZ4 can take gives the empty string.
  static std::string lz4_compress(std::string_view text);

  // Base64 (standard alphabet, "=" padding) of the bytes in text, as a string.
  static std::string base64_encode_text(std::string_view bytes);

  // Strict Base64 decoding: the standard alphabet, length a multiple of four, padding only at the
  // end and zero bits in the padded group. Returns false (out untouched) for anything else.
  static bool base64_decode(std::string_view text, std::string& out);
};

// The number of Base64 characters for n input bytes; the output buffer needs one byte more for
// the terminating zero.
int base64_enc_len(int n);

// Writes the Base64 text of the n bytes at in to out, ends it with a zero byte and returns the
// number of characters written (without the zero).
int base64_encode(char* out, char* in, int n);
