// The interface of the compressed-video file reader libKelFileIO.so as its
// callers see it: two plain entry points that hand out and take back reader
// instances, and the instance's operations in their slot order.
//
//   GetFileIOInstance(&instance) -> 0, or negative (no instance)
//   instance->Open(path, pixelType) -> frame count of the file, < 1 on failure
//   instance->Read(k, end, &info, 0, 0, 0) -> 0, or negative; frame k of the
//     file in display order (end: the last frame the caller expects to want,
//     a hint; -1 for none). The picture stays valid until info.frame is
//     released, even after the instance was handed back.
//   instance->GetAudioInfo(&record) -> 0; -2 when the file carries no sound;
//     other negatives on failure. Fills the 568-byte record: sample rate
//     (f64) at bytes 8-15, channel count (i32) at bytes 16-19.
//   instance->ReadAudio(k, buffer, bytes, &written, channels, 0) -> the
//     number n of samples (per channel) of video frame k's span of the
//     sound, written interleaved as 24-bit little-endian words (3 bytes a
//     channel); never more than bytes / (3 x channels). written receives
//     the bytes written. Negative on failure (-2 without sound).
//   ReleaseFileIOInstance(instance): hands the instance back. Frames taken
//     from it keep its decoded data alive; a read after the hand-back
//     answers KELFILEIO_GONE.
#pragma once

#include "kelfileio/QuarroFrameInfo.h"

#include <cstddef>
#include <cstdint>

// Pixel types of the decoded pictures.
enum KelPixelType : std::uint32_t {
  KEL_PIXEL_GBR10 = 512,      // planes G, B, R of 10-bit values in 16-bit words (R at 4wh, B at 2wh)
  KEL_PIXEL_GBR12 = 513,      // the same with 12-bit values
  KEL_PIXEL_R10K = 1029,      // described only; never produced
  KEL_PIXEL_ARGB16 = 1031,    // described only; never produced
  KEL_PIXEL_UYVY = 4097,      // 8-bit U, Y, V, Y words (refused by the engine)
  KEL_PIXEL_V210 = 4098,      // 10-bit 4:2:2 packed, rows of 48-pixel groups
  KEL_PIXEL_Y416 = 4102,      // A, Y, Cb, Cr per pixel, 10-bit values in 16-bit words
  KEL_PIXEL_Y416B = 4104,     // described only; never produced
  KEL_PIXEL_P210 = 8201,      // Y plane, then interleaved Cb, Cr; values in the top 10 bits
  KEL_PIXEL_YUV10 = 8202,     // planes Y, U, V (4:2:2) of 10-bit values in 16-bit words
  KEL_PIXEL_YVU10 = 8203,     // as 8202 with the chroma planes in the order V, U
};

// A read after the instance was handed back.
constexpr std::int32_t KELFILEIO_GONE = -3000;
// The file carries no sound.
constexpr std::int32_t KELFILEIO_NO_AUDIO = -2;

// The audio-information record GetAudioInfo fills (568 bytes).
struct KelAudioInfo {
  std::uint32_t size = sizeof(KelAudioInfo);  // set by the caller; filled either way
  std::uint32_t streamIndex = 0;              // the container's stream of the sound
  double sampleRate = 0.0;                    // Hz
  std::int32_t channels = 0;
  std::int32_t bitsPerSample = 0;             // of the coding (24 for 24-bit PCM)
  std::int64_t sampleCount = 0;               // samples per channel the container announces; 0 unknown
  std::uint8_t reserved[536] = {};
};
static_assert(offsetof(KelAudioInfo, sampleRate) == 8);
static_assert(offsetof(KelAudioInfo, channels) == 16);
static_assert(sizeof(KelAudioInfo) == 568);

class IKelFileIO {
 public:
  // Slot 0.
  virtual std::int32_t Open(const wchar_t* path, std::uint32_t pixelType) = 0;
  // Slot 1: kept for the slot order; answers -1.
  virtual std::int32_t Reserved() = 0;
  // Slot 2.
  virtual std::int32_t Read(std::int32_t frame, std::int32_t endFrame, QuarroFrameInfo* info, std::intptr_t unused1,
                            std::intptr_t unused2, std::intptr_t unused3) = 0;
  // Slot 3.
  virtual std::int32_t GetAudioInfo(KelAudioInfo* info) = 0;
  // Slot 4.
  virtual std::int32_t ReadAudio(std::int32_t frame, std::uint8_t* buffer, std::uint32_t bytes, std::int32_t* written,
                                 std::int32_t channels, std::intptr_t unused) = 0;

 protected:
  ~IKelFileIO() = default;
};

extern "C" {
using GetFileIOInstanceFn = std::int32_t (*)(IKelFileIO** instance);
// Where the decoding libraries' messages go: one call a line, without its
// line end, with the log severity (1 error, 2 warning, 3 information).
using FileIOLogFn = void (*)(std::int32_t severity, const char* text);
// SetFileIOLog(handler): from then on the libraries' messages go to the
// handler (null: nowhere), never to the console. Optional: a caller that
// does not find it leaves the libraries as they are.
using SetFileIOLogFn = void (*)(FileIOLogFn handler);
using ReleaseFileIOInstanceFn = std::int32_t (*)(IKelFileIO* instance);
// Test hook (never a setting): every instance opened afterwards reports this
// pixel type as the file's native one (0 returns to the codec's own).
using KelFileIOTestForceNativeFn = void (*)(std::uint32_t pixelType);
}
