/*
 * Turns a codec type and a recorded picture size into one format number through a switch of size
 * thresholds, and keeps nothing between calls. A codec type without a case gives 0.
 */
#include "rawdev/RawFormatCode.h"

std::int32_t GetRawFormatCode(std::uint32_t codecType, std::uint16_t width, std::uint16_t height,
                              std::uint8_t clipByte) {
  const std::uint32_t w = width;
  const std::uint32_t h = height;
  switch (codecType) {
    case 5:
      return clipByte;
    case 6:
      return w <= 2048 ? 17 : 16;
    case 7:
      return w <= 2048 ? 33 : 32;
    case 8:
      return w <= 2048 ? 49 : 48;
    case 11:
      if (w <= 2048) return 65;
      return h >= 3000 ? 129 : 64;
    case 12:
      return w <= 2048 ? 81 : 80;
    case 13:
      return w < 4096 ? 96 : 112;
    case 14:
      // The tests depend on their order, since each relies on the sizes that earlier ones took
      // away. 4096x2160 fails every test down to the last line, where a height above 2000 gives
      // 113.
      if (w <= 2048) return 65;
      if (w > 6048) return h > 3192 ? 209 : 177;
      if (w >= 6000) return h >= 3000 ? 241 : 161;
      if (w >= 5000) return 193;
      if (h > 3024) return 145;
      if (h >= 3000) return 129;
      if (w < 4096) return 97;
      return h <= 2000 ? 117 : 113;
    case 15:
      return w <= 2048 ? 61441 : 61440;
    case 16:
      // Widths are tried from the widest down.
      if (w >= 8640) return h >= 5760 ? 337 : 417;
      if (w >= 8192) return h >= 4320 ? 321 : 369;
      if (w >= 8100) return 401;
      if (w >= 7680) return 305;
      if (w >= 5792) {
        if (h >= 4854) return 289;
        return h >= 4276 ? 353 : 273;
      }
      return w >= 5480 ? 385 : 257;
    case 17:
      if (w >= 8632) return h >= 4856 ? 529 : 561;
      if (w >= 6052) return h >= 3404 ? 609 : 577;
      if (w >= 5760) return h >= 3240 ? 513 : 545;
      if (w >= 4256) return 625;
      return w >= 4096 ? 593 : 626;
    default:
      return 0;
  }
}
