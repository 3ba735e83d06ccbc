// The recording-codec encoder: 10-bit High 4:2:2 Intra AVC pictures, each
// within the byte budget of its recording format.
//
// An encoder is made by createTavrinHelvoEncoder and released by
// destroyTavrinHelvoEncoder. Initialise it once with a format code and the
// 120-byte settings record, then give it pictures:
//  - settings byte 44 = 0: Encode codes the picture on the caller's thread and
//    returns its bytes at once;
//  - settings byte 44 = 1: Encode queues a copy of the picture (waiting while
//    the queue is full) and returns; the pictures are coded on the encoder's
//    own thread with the threads of settings offset 68, and PollOutput /
//    FetchOutput hand them out in submission order. Encode may run on one
//    thread while another polls and fetches.
// Pictures are three planes of 16-bit words holding 10-bit Y, Cb and Cr,
// rows packed; Cb and Cr have (width + 1) / 2 samples a row, as the RAW
// development layer's 4:2:2 output lays them out. Output is a byte stream of
// NAL units (Annex B) carrying the parameter sets with every picture.
// The same pictures with the same settings always give the same bytes.
#pragma once

#include <cstdint>

#define HELVO_API __attribute__((visibility("default")))

namespace helvo {

inline constexpr std::uint32_t kSettingsRecordSize = 120;

// Results of the operations (0 is success).
enum HelvoResult : std::int32_t {
  HELVO_OK = 0,
  HELVO_NOT_READY = 1,         // PollOutput: no coded picture to hand out yet
  HELVO_ERR_STATE = 16,        // not initialised, initialised twice, input ended, or after a fatal error
  HELVO_ERR_ARGUMENT = 17,     // unknown format code, bad settings record, missing or short planes
  HELVO_ERR_OUTPUT_ROOM = 18,  // the room given is smaller than the coded picture (nothing copied)
  HELVO_ERR_CODER = 19,        // the coder failed or could not bring a picture within its budget
  HELVO_FATAL = -1,            // PollOutput after a fatal error of the encoder's thread
};

class HELVO_API HelvoEncoder {
 public:
  HelvoEncoder() = default;
  HelvoEncoder(const HelvoEncoder&) = delete;
  HelvoEncoder& operator=(const HelvoEncoder&) = delete;

  // Format code (1102-2307, see the recording format tables), the 120-byte
  // settings record, out: the most bytes one coded picture can have; out: a
  // second value, always 0. 0 on success.
  virtual std::int32_t Initialize(std::int32_t formatCode, const void* settings, std::uint32_t* maxOutputBytes,
                                  std::uint32_t* reserved) = 0;
  // 0 while the encoder accepts pictures; non-zero before Initialize and
  // after a fatal error.
  virtual std::int32_t CheckStatus() = 0;
  // Planes with their byte sizes; flag and last argument are unused (false,
  // 0). Synchronous mode: output and *outputBytes are the room, *outputBytes
  // becomes the coded size. Threaded mode: output may be null, *outputBytes
  // (when given) becomes 0.
  virtual std::int32_t Encode(const void* plane0, std::uint32_t bytes0, const void* plane1, std::uint32_t bytes1,
                              const void* plane2, std::uint32_t bytes2, bool flag, void* output,
                              std::uint32_t* outputBytes, std::int32_t reserved) = 0;
  // No more pictures follow: every queued picture is coded and released.
  virtual std::int32_t EndOfStream() = 0;
  // Threaded mode: 0 when the oldest coded picture can be fetched, above 0
  // when not yet, below 0 after a fatal error.
  virtual std::int32_t PollOutput() = 0;
  // Threaded mode: copies the oldest coded picture into output; *bytes holds
  // the room on entry and the picture's size on return. A room too small
  // copies nothing, keeps the picture and answers HELVO_ERR_OUTPUT_ROOM.
  virtual std::int32_t FetchOutput(void* output, std::uint32_t* bytes) = 0;

 protected:
  virtual ~HelvoEncoder() = default;
};

}  // namespace helvo

extern "C" {
// A new encoder, or null when it cannot be made.
HELVO_API helvo::HelvoEncoder* createTavrinHelvoEncoder();
// Releases an encoder (null is ignored); its thread is stopped first.
HELVO_API void destroyTavrinHelvoEncoder(helvo::HelvoEncoder* encoder);
// For tests: threaded encoders initialised after this call hold each coded
// picture back until `pictures` later pictures were submitted (or input
// ended). 0 (the default) releases pictures as soon as they are coded.
HELVO_API void setTavrinHelvoTestOutputDelay(std::uint32_t pictures);
}
