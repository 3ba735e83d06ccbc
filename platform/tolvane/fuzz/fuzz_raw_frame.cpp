// Fuzzes the RAW frame decoder: header checks, layer prefixes and decoding
// at every size, through the public entry points.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tolvane/Tolvane.h"

using namespace tolvane_dev;

namespace {

// A decoder set up once for a 32x32 frame and one size code. Its output buffer has just the bytes
// that getAttribute reports for plane 0, so a write past them can be caught.
struct Decoder {
  TolvaneInternal* dec = TolvaneInternal::create();
  RawDevAttribute2 attr{};
  std::vector<uint8_t> out;
  explicit Decoder(uint32_t sizeCode, uint32_t quality) {
    RawDevControlEx2 c{};
    c.sizeCode = sizeCode;
    c.debayerQuality = quality;
    // One thread means a pool without workers, so the items run in order on the calling thread and
    // a failure can be repeated.
    c.threadCount = 1;
    c.pictureFormat = 0xFFFF;
    RawDevControlResizer rs{};
    // With both input sides given, the picture format isn't looked up.
    rs.inputWidth = 32;
    rs.inputHeight = 32;
    rs.outputWidth = 24;
    rs.outputHeight = 20;
    RawDevControlColorConv colour{};
    colour.outputFormat = PIXEL_FORMAT_BGRX_U8;
    colour.inputWhite = 4095;
    colour.outputWhite = 255;
    dec->getAttribute(&c, &rs, &colour, &attr);
    dec->initialize(&c, &rs, &colour);
    out.resize(attr.planeSize[0]);
  }
  void run(const uint8_t* data, size_t size) {
    RawDevBuffer in{}, ob{};
    in.plane[0] = const_cast<uint8_t*>(data);
    in.size[0] = static_cast<uint32_t>(size);
    ob.plane[0] = out.data();
    ob.size[0] = static_cast<uint32_t>(out.size());
    dec->process(&in, &ob);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so they are built on the first input and their working memory carries over from frame
  // to frame.
  static Decoder full(SIZE_FULL, 0), half(SIZE_HALF, 0), other(SIZE_OTHER, 1), small(SIZE_SIXTEENTH, 0);
  // The frame in a buffer of exactly its size, so reads past it are caught.
  std::vector<uint8_t> frame(data, data + size);
  full.run(frame.data(), frame.size());
  half.run(frame.data(), frame.size());
  other.run(frame.data(), frame.size());
  small.run(frame.data(), frame.size());
  // getBitstreamSize takes no length and expects a whole header, so shorter inputs must not reach
  // it.
  if (size >= kRawHeaderSize) {
    uint32_t bytes = 0;
    for (uint32_t code : {0x100u, 0x300u, 0x500u, 0x7200u, 0xF001u, 0x1234u})
      full.dec->getBitstreamSize(frame.data(), code, DEBAYER_QUALITY_STANDARD, &bytes);
  }
  RawFrameInfo info;
  readRawFrameInfo(frame.data(), frame.size(), &info);
  return 0;
}
