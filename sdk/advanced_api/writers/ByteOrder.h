// Numbers into file bytes: big-endian (DPX) and little-endian (TIFF, WAV,
// OpenEXR).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Shifts work on the value, so the result is the same on any host, and p needs no alignment. The
// caller provides the room.
inline void PutBE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void PutBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
// Low byte first: 0x1234 is stored as 34 12.
inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
// The low half goes first, which makes all eight bytes little-endian.
inline void PutLE64(std::uint8_t* p, std::uint64_t v) {
  PutLE32(p, static_cast<std::uint32_t>(v));
  PutLE32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// Little-endian bytes appended to a byte string (headers built in memory).
inline void AppendLE16(std::string& s, std::uint16_t v) {
  std::uint8_t b[2];
  PutLE16(b, v);
  // The explicit length keeps zero bytes, which would end a C string.
  s.append(reinterpret_cast<const char*>(b), 2);
}
inline void AppendLE32(std::string& s, std::uint32_t v) {
  std::uint8_t b[4];
  PutLE32(b, v);
  s.append(reinterpret_cast<const char*>(b), 4);
}
inline void AppendLE64(std::string& s, std::uint64_t v) {
  std::uint8_t b[8];
  PutLE64(b, v);
  s.append(reinterpret_cast<const char*>(b), 8);
}
inline void AppendFloat(std::string& s, float f) {
  std::uint32_t bits;
  // Copies the bit pattern without a numeric conversion: 1.0f becomes 0x3F800000 and is appended
  // as 00 00 80 3F.
  std::memcpy(&bits, &f, sizeof bits);
  AppendLE32(s, bits);
}
