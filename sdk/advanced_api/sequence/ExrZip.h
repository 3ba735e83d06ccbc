// The ZIP coding of an OpenEXR chunk (ZIP and ZIPS compression), with
// libdeflate for the zlib stream: the chunk's bytes are split into the even
// and the odd bytes (low and high bytes of every half, in that order), each
// byte is replaced by its difference to the one before plus 128, and the
// result is a zlib stream. Any inflater gives the same bytes back, so files
// coded here read the same in every OpenEXR reader.
//
// An object holds its libdeflate state and a scratch area; one thread uses
// an object at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct libdeflate_compressor;
struct libdeflate_decompressor;

class CExrInflater {
 public:
  CExrInflater();
  ~CExrInflater();
  CExrInflater(const CExrInflater&) = delete;
  CExrInflater& operator=(const CExrInflater&) = delete;

  // Decodes `packedBytes` bytes of a chunk into exactly `rawBytes` bytes at
  // `raw`. False when the stream is damaged or does not hold exactly
  // `rawBytes` bytes.
  bool Decode(const std::uint8_t* packed, std::size_t packedBytes, std::uint8_t* raw, std::size_t rawBytes);

 private:
  struct Free {
    void operator()(libdeflate_decompressor* d) const;
  };
  std::unique_ptr<libdeflate_decompressor, Free> m_state;
  std::vector<std::uint8_t> m_scratch;
};

class CExrDeflater {
 public:
  // The OpenEXR library's own default ZIP level.
  static constexpr int kDefaultLevel = 4;

  explicit CExrDeflater(int level = kDefaultLevel);
  ~CExrDeflater();
  CExrDeflater(const CExrDeflater&) = delete;
  CExrDeflater& operator=(const CExrDeflater&) = delete;

  // Codes `rawBytes` bytes at `raw` into the first `*packedBytes` bytes of
  // `packed` (grown to at least `rawBytes`, never shrunk, so that it can be
  // used again). A chunk that does not get smaller is kept as it is, as
  // OpenEXR files store it: `packed` then holds the raw bytes and
  // `*packedBytes` is `rawBytes`. False only without memory.
  bool Encode(const std::uint8_t* raw, std::size_t rawBytes, std::vector<std::uint8_t>& packed,
              std::size_t* packedBytes);

 private:
  struct Free {
    void operator()(libdeflate_compressor* c) const;
  };
  std::unique_ptr<libdeflate_compressor, Free> m_state;
  std::vector<std::uint8_t> m_scratch;
};

namespace exrzip {

// The byte transforms on their own (tests and the two classes above).
// Splits and differences `n` bytes of `in` into `out`.
void Predict(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
// The inverse: sums `n` bytes of `in` in place, then interleaves them into
// `out`.
void Unpredict(std::uint8_t* in, std::size_t n, std::uint8_t* out);

// `n` little-endian halves at `in` as native floats at `out`, exactly as
// OpenEXR converts them (every value, infinities and NaN payloads included).
// Either side may sit at any address.
void HalvesToFloats(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

}  // namespace exrzip
