// The H.264 output encoder: 10-bit High 4:2:2 Intra pictures from planar
// 4:2:2 frames, each coded picture handed to a caller's output stream.
//
// Calls, in order: h264OutVideoDefaultSettings fills the settings record for
// a video type (the picture family); the caller may change it;
// h264OutVideoChkSettings checks it; h264OutVideoPerformance sets the speed;
// h264OutVideoNew makes an encoder; h264OutVideoInit attaches the output
// stream; h264OutVideoPutFrameV codes one frame; h264OutVideoDone ends the
// stream and h264OutVideoFree releases the encoder.
//
// Video types: 88 1920x1080, 93 2048x1080, 98 / 99 3840x2160 of class 300 /
// 480, 94 / 95 4096x2160 of class 300 / 480. The bytes of one coded picture
// follow the type, the rate and the PAL flag (1920x1080: 559104 at 25 and 50
// frames a second, else 462848; 2048x1080: 462848; class 300: 1250304; class
// 480: 1999872).
#pragma once

#include <cstddef>
#include <cstdint>

#define AVCENC_API __attribute__((visibility("default")))

extern "C" {

// ---- settings record (little-endian fields at fixed byte offsets) ----
enum : std::uint32_t {
  H264_SETTINGS_SIZE = 3264,
  H264_OFS_RECORD_SIZE = 0,      // u32, H264_SETTINGS_SIZE
  H264_OFS_VIDEO_TYPE = 4,       // u32
  H264_OFS_PAL = 8,              // u32, 0 or 1
  H264_OFS_VUI_PRESENT = 12,     // u32, 1: colour description from the VUI block
  H264_OFS_WIDTH = 16,           // u32
  H264_OFS_HEIGHT = 20,          // u32
  H264_OFS_FRAME_RATE = 24,      // f64
  H264_OFS_LEVEL = 32,           // u32, AVC level number (41 = 4.1)
  H264_OFS_FRAME_BYTES = 36,     // u32, most bytes of one coded picture
  H264_OFS_CODEC_CLASS = 40,     // u32, 1 = class 480
  H264_OFS_BIT_DEPTH = 44,       // u32, 10
  H264_OFS_CHROMA_FORMAT = 48,   // u32, 2 = 4:2:2
  H264_OFS_PROFILE = 52,         // u32, 122 (High 4:2:2)
  H264_OFS_THREADS = 56,         // u32, 0 = one per processor (at most 16)
  H264_OFS_SPEED = 60,           // u32, 0 (slowest) - 15 (fastest)
  // VUI block, 152 bytes; the second layer's block repeats it.
  H264_OFS_VUI_BLOCK = 1956,
  H264_VUI_BLOCK_SIZE = 152,
  H264_OFS_COLOUR_PRIMARIES = 1956,  // u32, ITU-T H.264 Annex E code points
  H264_OFS_TRANSFER = 1992,          // u32
  H264_OFS_MATRIX = 1996,            // u32
  H264_OFS_RANGE = 2008,             // u32, 1 full range, 2 video range
  H264_OFS_VUI_BLOCK2 = 2108,
  H264_OFS_AUD = 3220,               // u32, 1: access unit delimiters
  H264_OFS_PIC_TIMING = 3248,        // u32, 1: picture structure in timing messages
  H264_OFS_LOG_LEVEL = 3260,         // u32, 0 errors, 1 + warnings, 2 + information and progress
};

// ---- callbacks: slots 7 (errors), 9 (warnings), 10 (information) and 11
// (debug) get printf-style arguments; slot 8 the progress (frames coded) and
// printf-style arguments. Slots 1-6 are unused and may be null. ----
typedef int (*h264_printf_t)(const char* format, ...);
typedef int (*h264_progress_t)(int progress, const char* format, ...);

struct h264_callbacks {
  void* reserved[6];
  h264_printf_t err_printf;
  h264_progress_t prg_printf;
  h264_printf_t wrn_printf;
  h264_printf_t inf_printf;
  h264_printf_t dbg_printf;
};

// ---- output stream: the encoder hands each coded picture to it. ----
#define H264_AUXINFO_FRAME_BYTES 0xF0001u  // data: the picture's u32 byte count

struct bufstream {
  std::uint32_t (*usable_bytes)(bufstream* bs);
  // Room for n bytes (null: none), then n bytes confirmed as written.
  std::uint8_t* (*request)(bufstream* bs, std::uint32_t n);
  std::uint32_t (*confirm)(bufstream* bs, std::uint32_t n);
  // Copies n bytes in; answers the bytes taken (0: refused).
  std::uint32_t (*copybytes)(bufstream* bs, std::uint8_t* data, std::uint32_t n);
  // The most bytes the stream takes for one picture.
  std::uint32_t (*chunk_size)(bufstream* bs);
  // Information about the data written; ignored identifiers answer 0.
  std::uint32_t (*auxinfo)(bufstream* bs, std::uint32_t offset, std::uint32_t id, void* data, std::uint32_t size);
  std::uint32_t (*sync)(bufstream* bs);
  void (*done)(bufstream* bs, int abort);
  void (*free)(bufstream* bs);
  void* drive_ptr;      // the stream's private record
  std::uint32_t flags;  // 1: one picture at a time
  std::uint32_t reserved[3];
};

// ---- frame: three planes of 10-bit samples in 16-bit words. W210: plane 0
// luma, planes 1 and 2 the Cr and Cb samples (half the width); every
// plane's width and height are the picture's. ----
#define H264_FOURCC_W210 0x30313257u

struct h264_frame_plane {
  std::uint8_t* data;
  std::uint32_t stride;  // bytes from one row to the next
  std::uint32_t width;
  std::uint32_t height;
};

struct h264_frame {
  h264_frame_plane plane[3];
  std::uint64_t reserved1[2];
  std::uint32_t reserved2;
  std::uint64_t fourcc;
  std::uint64_t reserved3[2];
};

typedef struct h264_encoder* h264_handle;

// Results: 0 success; H264_ERROR otherwise.
#define H264_OK 0
#define H264_ERROR 1

// Fills the record for a video type (0 and unknown types: the record is
// filled from width and height and H264_ERROR is answered).
AVCENC_API int h264OutVideoDefaultSettings(int videoType, int width, int height, double frameRate, int pal,
                                           const h264_callbacks* callbacks, void* settings, int reserved);
// 0: usable; 1: an error (reported through the error slot when `report` is 1).
AVCENC_API int h264OutVideoChkSettings(const h264_callbacks* callbacks, const void* settings, int report,
                                       int reserved);
// Sets threads (0: one per processor) and speed (0-15). 0 on success.
AVCENC_API int h264OutVideoPerformance(void* settings, int threads, int speed, int reserved,
                                       const h264_callbacks* callbacks);
// A new encoder, or null for settings that do not check.
AVCENC_API h264_handle h264OutVideoNew(const h264_callbacks* callbacks, const void* settings, int options,
                                       int cpuMask, int reserved1, int reserved2);
// Opens the coder and attaches the stream. 0 on success.
AVCENC_API int h264OutVideoInit(h264_handle encoder, bufstream* output, int reserved);
// Codes one frame and writes it to the stream. 0 on success; H264_ERROR for
// a bad frame, a coder failure, a picture that stays over the stream's chunk
// size, or a stream that refuses it (nothing is written past its room).
AVCENC_API int h264OutVideoPutFrameV(h264_handle encoder, const h264_frame* frame, int reserved);
// Ends the stream (abort 1: without flushing). 0 on success.
AVCENC_API int h264OutVideoDone(h264_handle encoder, int abort);
AVCENC_API void h264OutVideoFree(h264_handle encoder);
}

static_assert(sizeof(h264_frame_plane) == 24);
static_assert(offsetof(h264_frame, fourcc) == 96);
