// Value types of the header metadata shared by the kit's reader and writer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// MXF timestamp: year, month (1-12), day, hour, minute, second and
// quarter-milliseconds, in this order (8 bytes in a file).
struct MXFTimestamp {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t quarterMilliseconds = 0;

  friend bool operator==(const MXFTimestamp&, const MXFTimestamp&) = default;
};

// SMPTE 330M UMID: kind 1 is the 64-byte extended form, any other kind the
// 32-byte basic form (the reader reports kind 0); bytes holds 32 or 64 bytes.
struct UMID {
  std::uint32_t kind = 0;
  std::vector<std::uint8_t> bytes;

  friend bool operator==(const UMID&, const UMID&) = default;
};

// The 24 AES3 channel-status bytes of one sound channel.
using AES3ChannelStatusData = std::array<std::uint8_t, 24>;

// Picture width and height in pixels.
struct GRVNSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const GRVNSize&, const GRVNSize&) = default;
};

// Chroma subsampling factors (2 x 1 for 4:2:2, 2 x 2 for 4:2:0, 1 x 1 for
// 4:4:4).
struct GRVNSubsampling {
  std::uint32_t horizontal = 0;
  std::uint32_t vertical = 0;

  friend bool operator==(const GRVNSubsampling&, const GRVNSubsampling&) = default;
};
