// The studio-profile intra encoder: one 1920x1080 picture at a time, coded as
// a JPEG 2000 codestream that fits the fixed byte count of its format.
//
// An encoder is made by createMP4encAPI and released by destroyMP4encAPI.
// Initialise it once with a format code (100-1112, see below) and the 80-byte
// settings record, then give it pictures. Pictures are three planes of
// 16-bit words (rows packed, the most significant bits used; 16 << 8 is
// legal black): Y, Cb, Cr for the 4:2:2 formats (Cb and Cr have
// (width + 1) / 2 samples a row) and G, B, R for the 4:4:4 RGB formats.
// The coded picture is written to the start of the output; the rest of the
// output room is set to zero bytes. The same pictures always give the same
// bytes.
#pragma once

#include <cstdint>

#define MP4ENC_API __attribute__((visibility("default")))

namespace mp4enc {

// Results of the operations (0 is success).
enum Mp4EncResult : std::int32_t {
  MP4ENC_OK = 0,
  MP4ENC_ERR_STATE = 1,     // not initialised, or initialised twice
  MP4ENC_ERR_ARGUMENT = 2,  // unknown format code, missing settings record, missing or short planes
  MP4ENC_ERR_ROOM = 3,      // the output room cannot hold the coded picture (nothing written)
  MP4ENC_ERR_CODER = 4,     // the coder failed or could not bring the picture within the format's bytes
};

// The settings record initialise takes (80 bytes, little-endian). The writer
// fills it with fixed values; the encoder only requires one to be given.
struct Mp4EncSettings {
  std::int32_t head[6];          // 8, 0, 16, -1, 1, 1
  std::uint8_t reserved0[12];    // zero
  std::int32_t mode;             // 11
  const char* name;              // an empty string
  std::uint8_t reserved1[32];    // zero
};
static_assert(sizeof(Mp4EncSettings) == 80);

// What a format code describes.
struct Mp4EncFormat {
  std::uint32_t profile;     // 0-1 Y'CbCr 4:2:2 10-bit, 2-3 RGB 4:4:4 10-bit, 4 RGB 4:4:4 12-bit
  std::uint32_t depth;       // bits per sample
  bool rgb;                  // planes G, B, R at full width
  std::uint32_t frameBytes;  // bytes of one coded picture at most
};

class MP4ENC_API Mp4EncAPI {
 public:
  Mp4EncAPI() = default;
  Mp4EncAPI(const Mp4EncAPI&) = delete;
  Mp4EncAPI& operator=(const Mp4EncAPI&) = delete;

  // The format the encoder was initialised with (null before).
  virtual const Mp4EncFormat* Format() const = 0;
  // Format code, settings record, 0. 0 on success; any code outside the
  // table (0 included) or a null record is refused.
  virtual std::int32_t Initialize(std::uint32_t formatCode, const Mp4EncSettings* settings, std::int32_t reserved) = 0;
  // Planes A, B, C with their byte sizes, the output and on entry its room
  // in *outputBytes; on success *outputBytes becomes the coded size and the
  // room after it holds zero bytes. The last three arguments are unused
  // (0, 0, false).
  virtual std::int32_t Encode(const void* planeA, std::uint32_t bytesA, const void* planeB, std::uint32_t bytesB,
                              const void* planeC, std::uint32_t bytesC, void* output, std::uint32_t* outputBytes,
                              std::int32_t reserved0, std::int32_t reserved1, bool flag) = 0;

 protected:
  virtual ~Mp4EncAPI() = default;
};

// The format of a code, or false when the code is not one of the table's.
MP4ENC_API bool mp4encFormatOf(std::uint32_t formatCode, Mp4EncFormat* format);

}  // namespace mp4enc

extern "C" {
// A new encoder, or null when it cannot be made.
MP4ENC_API mp4enc::Mp4EncAPI* createMP4encAPI();
// Releases an encoder (null is ignored).
MP4ENC_API void destroyMP4encAPI(mp4enc::Mp4EncAPI* encoder);
// For tests: encoders initialised after this call start every picture at
// this compression level (ratio 2 x level) instead of their format's, so a
// picture overshoots and is coded again. 0 (the default) restores the
// format's level.
MP4ENC_API void setMP4encTestStartLevel(int level);
}
