/*
 * Packs and unpacks the zlib-coded chunks of OpenEXR's ZIP compression, and widens half samples to
 * floats. Encoding splits even and odd bytes into two halves, turns each byte after the first into
 * its difference from the one before, and deflates that; decoding inflates and undoes both steps
 * in reverse. x86 builds use vector loops, others byte loops with the same results. Each coder
 * object reuses one libdeflate state and one scratch buffer, so it can serve only one call at a
 * time.
 */
#include "sequence/ExrZip.h"

#include <Imath/half.h>
#include <libdeflate.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "platform/os/Processor.h"
#define EXRZIP_X86 1
#endif

// OpenEXR files are little-endian; the planes are native.
static_assert(std::endian::native == std::endian::little, "OpenEXR samples are read as native little-endian words");

namespace exrzip {

#if defined(EXRZIP_X86)

// Bytes 10 12 11 15 split into 10 11 12 15 and become 10 129 129 131. The buffers must not
// overlap, and out needs n bytes.
void Predict(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  if (n == 0) return;
  // Split: even bytes to the first half, odd bytes to the second.
  const std::size_t half = (n + 1) / 2;
  std::uint8_t* even = out;
  std::uint8_t* odd = out + half;
  std::size_t k = 0;
  // The pack instruction saturates, so each 16-bit lane must already hold 0 to 255: masking leaves
  // the even byte, shifting the odd one.
  const __m128i low = _mm_set1_epi16(0x00FF);
  for (; 2 * k + 32 <= n; k += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(even + k),
                     _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + k),
                     _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
  }
  for (; 2 * k < n; ++k) {
    even[k] = in[2 * k];
    // With an odd n the last byte has no partner; n = 5 gives halves of 3 and 2 bytes.
    if (2 * k + 1 < n) odd[k] = in[2 * k + 1];
  }
  // Differences, in place from the front: each vector keeps the last byte
  // of the one before it.
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i before = _mm_setzero_si128();
  std::uint8_t last = out[0];
  std::size_t i = 1;
  if (n >= 17) {
    before = _mm_cvtsi32_si128(out[0]);
    // Only byte 15 of the previous vector is read below, so the first byte is moved there.
    before = _mm_slli_si128(before, 15);
    for (; i + 16 <= n; i += 16) {
      const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
      const __m128i prev = _mm_or_si128(_mm_slli_si128(cur, 1), _mm_srli_si128(before, 15));
      // Flipping the top bit equals adding 128 modulo 256.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(_mm_sub_epi8(cur, prev), bias));
      // Keeps the original bytes, since the store has just replaced them in out with differences.
      before = cur;
    }
    last = static_cast<std::uint8_t>(_mm_extract_epi16(before, 7) >> 8);
  }
  for (; i < n; ++i) {
    const std::uint8_t cur = out[i];
    out[i] = static_cast<std::uint8_t>(cur - last + 128);
    last = cur;
  }
}

// Undoes Predict and overwrites in on the way: 10 129 129 131 sums to 10 11 12 15, then
// interleaves to 10 12 11 15.
void Unpredict(std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  if (n == 0) return;
  // Running sum of (byte - 128) starting from 128, sixteen bytes at a time:
  // the first byte then comes out unchanged.
  // Each vector is summed on its own; only the carry between groups of four
  // waits for the group before.
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  // Each shift and add doubles the span summed, from 1 to 2, 4, 8 and 16 bytes, so byte k ends as
  // the sum of bytes 0 to k, each less 128.
  const auto sum16 = [&bias](const std::uint8_t* p) {
    __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bias);
    v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
    return _mm_add_epi8(v, _mm_slli_si128(v, 8));
  };
  // Byte 15 in every byte.
  const auto last = [](__m128i v) {
    v = _mm_unpackhi_epi8(v, v);
    v = _mm_shufflehi_epi16(v, 0xFF);
    return _mm_shuffle_epi32(v, 0xFF);
  };
  __m128i carry = bias;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m128i a = sum16(in + i);
    __m128i b = sum16(in + i + 16);
    __m128i c = sum16(in + i + 32);
    __m128i d = sum16(in + i + 48);
    b = _mm_add_epi8(b, last(a));
    d = _mm_add_epi8(d, last(c));
    // b already includes a here, so its last byte is the sum of all 32 bytes, which c and d still
    // lack.
    const __m128i ab = last(b);
    c = _mm_add_epi8(c, ab);
    d = _mm_add_epi8(d, ab);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(in + i), _mm_add_epi8(a, carry));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(in + i + 16), _mm_add_epi8(b, carry));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(in + i + 32), _mm_add_epi8(c, carry));
    d = _mm_add_epi8(d, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(in + i + 48), d);
    // d has had the old carry added, so its last byte is the full running sum for the next group.
    carry = last(d);
  }
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_add_epi8(sum16(in + i), carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(in + i), v);
    carry = last(v);
  }
  // All bytes of carry are equal, so the lowest will do; for n below 16 it is still the starting
  // 128.
  std::uint8_t sum = static_cast<std::uint8_t>(_mm_cvtsi128_si32(carry));
  for (; i < n; ++i) {
    sum = static_cast<std::uint8_t>(sum + in[i] - 128);
    in[i] = sum;
  }
  // Interleave the two halves.
  const std::size_t half = (n + 1) / 2;
  const std::uint8_t* even = in;
  const std::uint8_t* odd = in + half;
  std::size_t k = 0;
  for (; 2 * k + 32 <= n; k += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(even + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(odd + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_unpacklo_epi8(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 16), _mm_unpackhi_epi8(a, b));
  }
  for (; 2 * k < n; ++k) {
    out[2 * k] = even[k];
    if (2 * k + 1 < n) out[2 * k + 1] = odd[k];
  }
}

#else

// Byte-wise form for other processors; last holds the original byte because out[i - 1] is already
// a difference.
void Predict(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  if (n == 0) return;
  const std::size_t half = (n + 1) / 2;
  for (std::size_t k = 0; 2 * k < n; ++k) {
    out[k] = in[2 * k];
    if (2 * k + 1 < n) out[half + k] = in[2 * k + 1];
  }
  std::uint8_t last = out[0];
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint8_t cur = out[i];
    out[i] = static_cast<std::uint8_t>(cur - last + 128);
    last = cur;
  }
}

void Unpredict(std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  if (n == 0) return;
  // Must run forward, as in[i - 1] has to be restored before in[i] uses it.
  for (std::size_t i = 1; i < n; ++i) in[i] = static_cast<std::uint8_t>(in[i - 1] + in[i] - 128);
  const std::size_t half = (n + 1) / 2;
  for (std::size_t k = 0; 2 * k < n; ++k) {
    out[2 * k] = in[k];
    if (2 * k + 1 < n) out[2 * k + 1] = in[half + k];
  }
}

#endif

namespace {

// Copies through memcpy because neither pointer need be aligned for its sample type.
void HalvesToFloatsPlain(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint16_t bits;
    std::memcpy(&bits, in + 2 * i, 2);
    Imath::half h;
    h.setBits(bits);
    const float f = h;
    std::memcpy(out + 4 * i, &f, 4);
  }
}

#if defined(EXRZIP_X86)
// The processor's conversion sets the quiet bit of signalling NaNs, which
// OpenEXR keeps: eight values holding a NaN go the plain way. The floats
// are streamed past the caches (a frame of planes is far larger than they
// are) once the output is 32-byte aligned.
__attribute__((target("avx,f16c"))) void HalvesToFloatsF16c(const std::uint8_t* in, std::size_t n,
                                                            std::uint8_t* out) {
  const auto aligned = [out](std::size_t i) { return (reinterpret_cast<std::uintptr_t>(out + 4 * i) & 31u) == 0; };
  std::size_t i = 0;
  // Converts single values up to a 32-byte boundary: an output 8 bytes past one takes six. An
  // address that is not a multiple of 4 never gets there, and ordinary stores are used instead.
  for (; i < n && i < 8 && !aligned(i); ++i) HalvesToFloatsPlain(in + 2 * i, 1, out + 4 * i);
  const bool stream = aligned(i);
  for (; i + 8 <= n; i += 8) {
    __m256 f = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)));
    // A value compares unordered with itself only when it is a NaN.
    if (_mm256_movemask_ps(_mm256_cmp_ps(f, f, _CMP_UNORD_Q)) != 0) {
      alignas(32) float plain[8];
      HalvesToFloatsPlain(in + 2 * i, 8, reinterpret_cast<std::uint8_t*>(plain));
      f = _mm256_load_ps(plain);
    }
    if (stream) {
      _mm256_stream_ps(reinterpret_cast<float*>(out + 4 * i), f);
    } else {
      _mm256_storeu_ps(reinterpret_cast<float*>(out + 4 * i), f);
    }
  }
  // Streamed stores are weakly ordered; the fence puts them ahead of later stores, such as a flag
  // telling another thread the plane is ready.
  _mm_sfence();
  HalvesToFloatsPlain(in + 2 * i, n - i, out + 4 * i);
}

// The converter is compiled for both extensions, so both must be present; the static keeps the
// answer after the first call.
bool HaveF16c() {
  static const bool have = __builtin_cpu_supports("avx") && platform::os::ProcessorHasF16c();
  return have;
}
#endif

}  // namespace

// n counts samples, not bytes: 2n bytes are read and 4n written.
void HalvesToFloats(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
#if defined(EXRZIP_X86)
  if (HaveF16c()) {
    HalvesToFloatsF16c(in, n, out);
    return;
  }
#endif
  HalvesToFloatsPlain(in, n, out);
}

}  // namespace exrzip

// ---------------------------------------------------------------- CExrInflater

void CExrInflater::Free::operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }

CExrInflater::CExrInflater() : m_state(libdeflate_alloc_decompressor()) {}
CExrInflater::~CExrInflater() = default;

// Leaves raw untouched on failure, since it is written only after the whole chunk has inflated to
// the expected size.
bool CExrInflater::Decode(const std::uint8_t* packed, std::size_t packedBytes, std::uint8_t* raw,
                          std::size_t rawBytes) {
  if (!m_state || packed == nullptr || raw == nullptr) return false;
  try {
    if (m_scratch.size() < rawBytes) m_scratch.resize(rawBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::size_t got = 0;
  // Given a place for the size, libdeflate also accepts a stream that ends early, hence the
  // separate comparison with rawBytes.
  if (libdeflate_zlib_decompress(m_state.get(), packed, packedBytes, m_scratch.data(), rawBytes, &got) !=
          LIBDEFLATE_SUCCESS ||
      got != rawBytes) {
    return false;
  }
  exrzip::Unpredict(m_scratch.data(), rawBytes, raw);
  return true;
}

// ---------------------------------------------------------------- CExrDeflater

void CExrDeflater::Free::operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }

// The allocation may yield null, which Encode reports as failure.
CExrDeflater::CExrDeflater(int level) : m_state(libdeflate_alloc_compressor(level)) {}
CExrDeflater::~CExrDeflater() = default;

// packed grows but never shrinks, so the valid length is *packedBytes, not packed.size().
bool CExrDeflater::Encode(const std::uint8_t* raw, std::size_t rawBytes, std::vector<std::uint8_t>& packed,
                          std::size_t* packedBytes) {
  *packedBytes = 0;
  if (!m_state) return false;
  try {
    if (m_scratch.size() < rawBytes) m_scratch.resize(rawBytes);
    if (packed.size() < rawBytes) packed.resize(rawBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // An empty chunk succeeds with length 0; going on would wrap rawBytes - 1 around.
  if (rawBytes == 0) return true;
  exrzip::Predict(raw, rawBytes, m_scratch.data());
  // Room for one byte less than the raw chunk: a stream that needs more is
  // no gain, and the chunk is stored raw.
  const std::size_t coded =
      libdeflate_zlib_compress(m_state.get(), m_scratch.data(), rawBytes, packed.data(), rawBytes - 1);
  if (coded == 0) {
    // Copies the original bytes, not the predicted ones. A coded stream has at most rawBytes - 1
    // bytes, so a length equal to rawBytes always means a raw chunk.
    std::memcpy(packed.data(), raw, rawBytes);
    *packedBytes = rawBytes;
  } else {
    *packedBytes = coded;
  }
  return true;
}
