#include "Pixels.h"

#include <algorithm>
#include <bit>

namespace tolvane_dev::detail {

namespace {

FormatInfo make(int planes, bool ycc, bool isFloat, bool c422, float maxCode) {
  FormatInfo f;
  f.known = true;
  f.planes = planes;
  f.ycc = ycc;
  f.isFloat = isFloat;
  f.chroma422 = c422;
  f.maxCode = maxCode;
  return f;
}

const FormatInfo kUnknown{};

TOLVANE_INLINE uint32_t toCode(float v) { return static_cast<uint32_t>(v + 0.5f); }

TOLVANE_INLINE const uint16_t* u16(const uint8_t* p) { return reinterpret_cast<const uint16_t*>(p); }
TOLVANE_INLINE uint16_t* u16(uint8_t* p) { return reinterpret_cast<uint16_t*>(p); }

// Chroma is sited with the even pixels; odd pixels take the mean of their
// neighbours.
// The same, in place: c holds nC half-rate values at its front. Going from
// the back, every value is read before its slot is overwritten.
TOLVANE_INLINE void spreadChromaInPlace(float* c, uint32_t nC, uint32_t width) {
  for (uint32_t k = nC; k-- > 0;) {
    float a = c[k];
    float b = (k + 1 < nC) ? c[k + 1] : a;
    if (2 * k + 1 < width) c[2 * k + 1] = 0.5f * (a + b);
    c[2 * k] = a;
  }
}

// Full-rate chroma averaged over pixel pairs.
TOLVANE_INLINE float chromaPair(const float* c, uint32_t k, uint32_t width) {
  return (2 * k + 1 < width) ? 0.5f * (c[2 * k] + c[2 * k + 1]) : c[2 * k];
}

TOLVANE_INLINE bool littleEndianHost() { return std::endian::native == std::endian::little; }

TOLVANE_INLINE uint16_t readU16(const uint8_t* p, uint32_t i) {
  return littleEndianHost() ? u16(p)[i] : loadLE16(p + 2 * i);
}
TOLVANE_INLINE void writeU16(uint8_t* p, uint32_t i, uint16_t v) {
  if (littleEndianHost())
    u16(p)[i] = v;
  else
    storeLE16(p + 2 * i, v);
}

}  // namespace

float halfToFloat(uint16_t h) {
  uint32_t sign = (h & 0x8000u) << 16;
  uint32_t exp = (h >> 10) & 0x1f;
  uint32_t man = h & 0x3ffu;
  uint32_t bits;
  if (exp == 0) {
    if (man == 0) {
      bits = sign;
    } else {  // subnormal: value = man * 2^-24
      float v = static_cast<float>(man) * 5.9604644775390625e-08f;
      return sign ? -v : v;
    }
  } else if (exp == 31) {
    bits = sign | 0x7f800000u | (man << 13);
  } else {
    bits = sign | ((exp + 112) << 23) | (man << 13);
  }
  return std::bit_cast<float>(bits);
}

uint16_t floatToHalf(float f) {
  uint32_t x = std::bit_cast<uint32_t>(f);
  uint32_t sign = (x >> 16) & 0x8000u;
  uint32_t absx = x & 0x7fffffffu;
  if (absx >= 0x7f800000u) {  // inf or NaN
    return static_cast<uint16_t>(sign | 0x7c00u | (absx > 0x7f800000u ? 0x200u : 0u));
  }
  if (absx >= 0x477ff000u) return static_cast<uint16_t>(sign | 0x7c00u);  // rounds to inf
  if (absx < 0x38800000u) {  // below the smallest normal half: subnormal or zero
    float v = std::bit_cast<float>(absx) * 16777216.0f;  // in units of 2^-24
    uint32_t m = static_cast<uint32_t>(v);
    float rest = v - static_cast<float>(m);
    if (rest > 0.5f || (rest == 0.5f && (m & 1u))) ++m;
    return static_cast<uint16_t>(sign | m);
  }
  uint32_t exp = ((absx >> 23) - 112) << 10;
  uint32_t man = absx & 0x7fffffu;
  uint32_t h = exp | (man >> 13);
  uint32_t rest = man & 0x1fffu;
  if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) ++h;  // round to nearest even
  return static_cast<uint16_t>(sign | h);
}

const FormatInfo& formatInfo(uint32_t format) {
  static const FormatInfo table[14] = {
      make(3, false, true, false, 0.0f),      // 0 RGB float
      make(3, false, false, false, 65535.f),  // 1 RGB 16-bit
      kUnknown,                               // 2
      make(3, false, true, false, 0.0f),      // 3 RGB half
      kUnknown,                               // 4
      make(1, false, false, false, 255.f),    // 5 BGRx
      make(3, true, false, false, 65535.f),   // 6 Y'CbCr 4:4:4 16-bit
      make(1, false, false, false, 1023.f),   // 7 r210
      make(1, true, false, true, 1023.f),     // 8 v210
      make(3, true, false, true, 65535.f),    // 9 Y'CbCr 4:2:2 16-bit planar
      make(1, true, false, false, 65535.f),   // 10 A Y Cb Cr 16-bit
      make(1, false, false, false, 1023.f),   // 11 x2 R G B 10-bit
      make(1, false, false, false, 1023.f),   // 12 x2 B G R 10-bit
      make(2, true, false, true, 65535.f),    // 13 Y + interleaved CbCr 4:2:2
  };
  return format < 14 ? table[format] : kUnknown;
}

uint64_t planeRowBytes(uint32_t format, int plane, uint32_t width) {
  const uint64_t w = width, half = (uint64_t(width) + 1) / 2;
  switch (format) {
    case PIXEL_FORMAT_RGB_F32: return plane < 3 ? w * 4 : 0;
    case PIXEL_FORMAT_RGB_U16:
    case PIXEL_FORMAT_RGB_F16:
    case PIXEL_FORMAT_YCC444_U16: return plane < 3 ? w * 2 : 0;
    case PIXEL_FORMAT_BGRX_U8:
    case PIXEL_FORMAT_R210:
    case PIXEL_FORMAT_X2RGB10:
    case PIXEL_FORMAT_X2BGR10: return plane == 0 ? w * 4 : 0;
    case PIXEL_FORMAT_V210: return plane == 0 ? (w + 47) / 48 * 128 : 0;
    case PIXEL_FORMAT_YCC422_U16: return plane == 0 ? w * 2 : (plane < 3 ? half * 2 : 0);
    case PIXEL_FORMAT_AYCC_U16: return plane == 0 ? w * 8 : 0;
    case PIXEL_FORMAT_YCC422_SEMI_U16: return plane == 0 ? w * 2 : (plane == 1 ? half * 4 : 0);
    default: return 0;
  }
}

uint32_t planeRowSamples(uint32_t format, int plane, uint32_t width) {
  if (planeRowBytes(format, plane, width) == 0) return 0;
  if ((format == PIXEL_FORMAT_YCC422_U16 || format == PIXEL_FORMAT_YCC422_SEMI_U16) && plane > 0)
    return (width + 1) / 2;
  return width;
}

namespace {
TOLVANE_HOT void unpackRowImpl(uint32_t format, const uint8_t* const rows[3], uint32_t width, float* c0,
                           float* c1, float* c2) {
  const uint32_t nC = (width + 1) / 2;
  switch (format) {
    case PIXEL_FORMAT_RGB_F32: {
      std::memcpy(c0, rows[0], width * 4);
      std::memcpy(c1, rows[1], width * 4);
      std::memcpy(c2, rows[2], width * 4);
      break;
    }
    case PIXEL_FORMAT_RGB_U16:
    case PIXEL_FORMAT_YCC444_U16: {
      for (uint32_t x = 0; x < width; ++x) c0[x] = readU16(rows[0], x);
      for (uint32_t x = 0; x < width; ++x) c1[x] = readU16(rows[1], x);
      for (uint32_t x = 0; x < width; ++x) c2[x] = readU16(rows[2], x);
      break;
    }
    case PIXEL_FORMAT_RGB_F16: {
      for (uint32_t x = 0; x < width; ++x) c0[x] = halfToFloat(readU16(rows[0], x));
      for (uint32_t x = 0; x < width; ++x) c1[x] = halfToFloat(readU16(rows[1], x));
      for (uint32_t x = 0; x < width; ++x) c2[x] = halfToFloat(readU16(rows[2], x));
      break;
    }
    case PIXEL_FORMAT_BGRX_U8: {
      const uint8_t* p = rows[0];
      for (uint32_t x = 0; x < width; ++x) {
        c2[x] = p[4 * x];
        c1[x] = p[4 * x + 1];
        c0[x] = p[4 * x + 2];
      }
      break;
    }
    case PIXEL_FORMAT_R210: {
      const uint8_t* p = rows[0];
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t w = (uint32_t(p[4 * x]) << 24) | (uint32_t(p[4 * x + 1]) << 16) |
                     (uint32_t(p[4 * x + 2]) << 8) | p[4 * x + 3];
        c0[x] = static_cast<float>((w >> 20) & 1023u);
        c1[x] = static_cast<float>((w >> 10) & 1023u);
        c2[x] = static_cast<float>(w & 1023u);
      }
      break;
    }
    case PIXEL_FORMAT_X2RGB10:
    case PIXEL_FORMAT_X2BGR10: {
      const uint8_t* p = rows[0];
      float* hi = format == PIXEL_FORMAT_X2RGB10 ? c0 : c2;
      float* lo = format == PIXEL_FORMAT_X2RGB10 ? c2 : c0;
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t w = loadLE32(p + 4 * x);
        hi[x] = static_cast<float>((w >> 20) & 1023u);
        c1[x] = static_cast<float>((w >> 10) & 1023u);
        lo[x] = static_cast<float>(w & 1023u);
      }
      break;
    }
    case PIXEL_FORMAT_V210: {
      const uint8_t* p = rows[0];
      // Half-rate chroma goes to the front of c1 and c2, then spreads in place.
      const uint32_t blocks = (width + 5) / 6;
      for (uint32_t b = 0; b < blocks; ++b) {
        const uint8_t* q = p + 16 * size_t(b);
        uint32_t w0 = loadLE32(q), w1 = loadLE32(q + 4), w2 = loadLE32(q + 8), w3 = loadLE32(q + 12);
        const float y[6] = {float((w0 >> 10) & 1023u), float(w1 & 1023u),
                            float((w1 >> 20) & 1023u), float((w2 >> 10) & 1023u),
                            float(w3 & 1023u),         float((w3 >> 20) & 1023u)};
        const float cb[3] = {float(w0 & 1023u), float((w1 >> 10) & 1023u), float((w2 >> 20) & 1023u)};
        const float cr[3] = {float((w0 >> 20) & 1023u), float(w2 & 1023u), float((w3 >> 10) & 1023u)};
        for (uint32_t i = 0; i < 6 && 6 * b + i < width; ++i) c0[6 * b + i] = y[i];
        for (uint32_t i = 0; i < 3 && 3 * b + i < nC; ++i) {
          c1[3 * b + i] = cb[i];
          c2[3 * b + i] = cr[i];
        }
      }
      spreadChromaInPlace(c1, nC, width);
      spreadChromaInPlace(c2, nC, width);
      break;
    }
    case PIXEL_FORMAT_YCC422_U16: {
      for (uint32_t x = 0; x < width; ++x) c0[x] = readU16(rows[0], x);
      for (uint32_t k = 0; k < nC; ++k) {
        float a = readU16(rows[1], k);
        float b = (k + 1 < nC) ? float(readU16(rows[1], k + 1)) : a;
        c1[2 * k] = a;
        if (2 * k + 1 < width) c1[2 * k + 1] = 0.5f * (a + b);
        float d = readU16(rows[2], k);
        float e = (k + 1 < nC) ? float(readU16(rows[2], k + 1)) : d;
        c2[2 * k] = d;
        if (2 * k + 1 < width) c2[2 * k + 1] = 0.5f * (d + e);
      }
      break;
    }
    case PIXEL_FORMAT_AYCC_U16: {
      for (uint32_t x = 0; x < width; ++x) {
        c0[x] = readU16(rows[0], 4 * x + 1);
        c1[x] = readU16(rows[0], 4 * x + 2);
        c2[x] = readU16(rows[0], 4 * x + 3);
      }
      break;
    }
    case PIXEL_FORMAT_YCC422_SEMI_U16: {
      for (uint32_t x = 0; x < width; ++x) c0[x] = readU16(rows[0], x);
      for (uint32_t k = 0; k < nC; ++k) {
        float a = readU16(rows[1], 2 * k);
        float d = readU16(rows[1], 2 * k + 1);
        float b = (k + 1 < nC) ? float(readU16(rows[1], 2 * k + 2)) : a;
        float e = (k + 1 < nC) ? float(readU16(rows[1], 2 * k + 3)) : d;
        c1[2 * k] = a;
        c2[2 * k] = d;
        if (2 * k + 1 < width) {
          c1[2 * k + 1] = 0.5f * (a + b);
          c2[2 * k + 1] = 0.5f * (d + e);
        }
      }
      break;
    }
    default: break;
  }
}

TOLVANE_HOT void packRowImpl(uint32_t format, uint8_t* const rows[3], uint32_t width, const float* c0,
                         const float* c1, const float* c2) {
  const uint32_t nC = (width + 1) / 2;
  switch (format) {
    case PIXEL_FORMAT_RGB_F32: {
      std::memcpy(rows[0], c0, width * 4);
      std::memcpy(rows[1], c1, width * 4);
      std::memcpy(rows[2], c2, width * 4);
      break;
    }
    case PIXEL_FORMAT_RGB_U16:
    case PIXEL_FORMAT_YCC444_U16: {
      for (uint32_t x = 0; x < width; ++x) writeU16(rows[0], x, static_cast<uint16_t>(toCode(c0[x])));
      for (uint32_t x = 0; x < width; ++x) writeU16(rows[1], x, static_cast<uint16_t>(toCode(c1[x])));
      for (uint32_t x = 0; x < width; ++x) writeU16(rows[2], x, static_cast<uint16_t>(toCode(c2[x])));
      break;
    }
    case PIXEL_FORMAT_RGB_F16: {
      for (uint32_t x = 0; x < width; ++x) writeU16(rows[0], x, floatToHalf(c0[x]));
      for (uint32_t x = 0; x < width; ++x) writeU16(rows[1], x, floatToHalf(c1[x]));
      for (uint32_t x = 0; x < width; ++x) writeU16(rows[2], x, floatToHalf(c2[x]));
      break;
    }
    case PIXEL_FORMAT_BGRX_U8: {
      uint8_t* p = rows[0];
      for (uint32_t x = 0; x < width; ++x) {
        p[4 * x] = static_cast<uint8_t>(toCode(c2[x]));
        p[4 * x + 1] = static_cast<uint8_t>(toCode(c1[x]));
        p[4 * x + 2] = static_cast<uint8_t>(toCode(c0[x]));
        p[4 * x + 3] = 0xFF;
      }
      break;
    }
    case PIXEL_FORMAT_R210: {
      uint8_t* p = rows[0];
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t w = (toCode(c0[x]) << 20) | (toCode(c1[x]) << 10) | toCode(c2[x]);
        p[4 * x] = static_cast<uint8_t>(w >> 24);
        p[4 * x + 1] = static_cast<uint8_t>(w >> 16);
        p[4 * x + 2] = static_cast<uint8_t>(w >> 8);
        p[4 * x + 3] = static_cast<uint8_t>(w);
      }
      break;
    }
    case PIXEL_FORMAT_X2RGB10:
    case PIXEL_FORMAT_X2BGR10: {
      uint8_t* p = rows[0];
      const float* hi = format == PIXEL_FORMAT_X2RGB10 ? c0 : c2;
      const float* lo = format == PIXEL_FORMAT_X2RGB10 ? c2 : c0;
      for (uint32_t x = 0; x < width; ++x)
        storeLE32(p + 4 * x, (3u << 30) | (toCode(hi[x]) << 20) | (toCode(c1[x]) << 10) | toCode(lo[x]));
      break;
    }
    case PIXEL_FORMAT_V210: {
      uint8_t* p = rows[0];
      const uint32_t blocks = (width + 5) / 6;
      for (uint32_t b = 0; b < blocks; ++b) {
        uint32_t y[6], cb[3], cr[3];
        for (uint32_t i = 0; i < 6; ++i) y[i] = toCode(c0[std::min(6 * b + i, width - 1)]);
        for (uint32_t i = 0; i < 3; ++i) {
          uint32_t k = std::min(3 * b + i, nC - 1);
          cb[i] = toCode(chromaPair(c1, k, width));
          cr[i] = toCode(chromaPair(c2, k, width));
        }
        uint8_t* q = p + 16 * size_t(b);
        storeLE32(q, cb[0] | (y[0] << 10) | (cr[0] << 20));
        storeLE32(q + 4, y[1] | (cb[1] << 10) | (y[2] << 20));
        storeLE32(q + 8, cr[1] | (y[3] << 10) | (cb[2] << 20));
        storeLE32(q + 12, y[4] | (cr[2] << 10) | (y[5] << 20));
      }
      const uint64_t used = 16ull * blocks, row = planeRowBytes(format, 0, width);
      if (row > used) std::memset(p + used, 0, row - used);
      break;
    }
    case PIXEL_FORMAT_YCC422_U16: {
      for (uint32_t x = 0; x < width; ++x) writeU16(rows[0], x, static_cast<uint16_t>(toCode(c0[x])));
      for (uint32_t k = 0; k < nC; ++k) {
        writeU16(rows[1], k, static_cast<uint16_t>(toCode(chromaPair(c1, k, width))));
        writeU16(rows[2], k, static_cast<uint16_t>(toCode(chromaPair(c2, k, width))));
      }
      break;
    }
    case PIXEL_FORMAT_AYCC_U16: {
      for (uint32_t x = 0; x < width; ++x) {
        writeU16(rows[0], 4 * x, 0xFFFF);
        writeU16(rows[0], 4 * x + 1, static_cast<uint16_t>(toCode(c0[x])));
        writeU16(rows[0], 4 * x + 2, static_cast<uint16_t>(toCode(c1[x])));
        writeU16(rows[0], 4 * x + 3, static_cast<uint16_t>(toCode(c2[x])));
      }
      break;
    }
    case PIXEL_FORMAT_YCC422_SEMI_U16: {
      for (uint32_t x = 0; x < width; ++x) writeU16(rows[0], x, static_cast<uint16_t>(toCode(c0[x])));
      for (uint32_t k = 0; k < nC; ++k) {
        writeU16(rows[1], 2 * k, static_cast<uint16_t>(toCode(chromaPair(c1, k, width))));
        writeU16(rows[1], 2 * k + 1, static_cast<uint16_t>(toCode(chromaPair(c2, k, width))));
      }
      break;
    }
    default: break;
  }
}

}  // namespace

void unpackRow(uint32_t format, const uint8_t* const rows[3], uint32_t width, float* c0, float* c1,
               float* c2) {
  unpackRowImpl(format, rows, width, c0, c1, c2);
}

void packRow(uint32_t format, uint8_t* const rows[3], uint32_t width, const float* c0,
             const float* c1, const float* c2) {
  packRowImpl(format, rows, width, c0, c1, c2);
}

}  // namespace tolvane_dev::detail
