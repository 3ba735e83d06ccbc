// Our RAW coding: lossless full decode, binned reduced sizes, prefixes that
// getBitstreamSize reports, and hostile frames.
#include <random>

#include "TolvaneTestUtil.h"

using namespace tvtest;

namespace {

// Round trips synthetic Bayer mosaics through the RAW encoder and the decoder, and checks the
// results sample by sample. The helpers below build a seeded mosaic, encode it with a chosen
// phase, depth and level count, and develop it to 16-bit RGB with pass-through colour, so decoded
// values can be compared directly with the input. Later tests ask the decoder how many bytes a
// size needs and feed it exactly that many, or one fewer. The last ones damage frames, pass the
// encoder bad arguments and read a header back.
constexpr uint32_t kW = 64, kH = 48;

// The fixed seed makes a failure repeatable. Needs w and h of at least 2 for the planted extremes,
// and a depth of at most 16, since the casts to 16 bits would cut larger values.
std::vector<uint16_t> randomMosaic(uint32_t w, uint32_t h, uint32_t depth, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> d(0, (1u << depth) - 1);
  std::vector<uint16_t> m(size_t(w) * h);
  for (auto& v : m) v = static_cast<uint16_t>(d(rng));
  // Extremes side by side, where differences do not fit 16 bits.
  m[0] = 0;
  // At depth 16 these are 65535 beside and below a 0, so a difference can be -65535 or 65535,
  // which needs 17 signed bits.
  m[1] = static_cast<uint16_t>((1u << depth) - 1);
  m[w] = static_cast<uint16_t>((1u << depth) - 1);
  return m;
}

std::vector<uint8_t> encode(const std::vector<uint16_t>& m, uint32_t w, uint32_t h, uint32_t phase,
                            uint32_t depth, uint32_t levels = kRawMaxWaveletLevels) {
  return makeFrame(w, h, phase, [&](uint32_t x, uint32_t y) { return m[size_t(y) * w + x]; }, depth, levels);
}

// w and h are the size of the encoded frame even for a reduced sizeCode. The picture's own size is
// read from its attributes afterwards.
Picture decodeU16(const std::vector<uint8_t>& frame, uint32_t sizeCode, uint32_t w, uint32_t h) {
  return develop(frame, decoderControl(sizeCode), frameSize(w, h), passThrough(PIXEL_FORMAT_RGB_U16));
}

}  // namespace

TEST(RawCoding, FullSizeDecodeReturnsEveryMosaicSample) {
  struct Case {
    uint32_t phase, depth, levels;
  };
  // The first and fifth cases share phase and depth, hence also the seed, so the same mosaic is
  // coded with three levels and with none.
  const Case cases[] = {{BAYER_RGGB, 16, 3}, {BAYER_GRBG, 16, 3}, {BAYER_GBRG, 12, 3},
                        {BAYER_BGGR, 14, 3}, {BAYER_RGGB, 16, 0}, {BAYER_GBRG, 10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " depth " << c.depth << " levels " << c.levels);
    auto mosaic = randomMosaic(kW, kH, c.depth, c.phase * 31 + c.depth);
    Picture pic = decodeU16(encode(mosaic, kW, kH, c.phase, c.depth, c.levels), SIZE_FULL, kW, kH);
    ASSERT_EQ(pic.attr.width, kW);
    ASSERT_EQ(pic.attr.height, kH);
    int mismatches = 0;
    // A mosaic site holds one colour, so only the plane siteColour names is compared; the other
    // two at that site are interpolated. Counting mismatches gives one failure per case instead of
    // up to 3072.
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x)
        mismatches += pic.u16(siteColour(c.phase, x, y), x, y) != mosaic[size_t(y) * kW + x];
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(RawCoding, ReducedSizesAreBinnedCells) {
  const uint32_t phase = BAYER_GRBG;
  auto mosaic = randomMosaic(kW, kH, 15, 7);
  auto frame = encode(mosaic, kW, kH, phase, 15);
  // Each Bayer cell as R, mean of the two G, B.
  auto cell = [&](uint32_t cx, uint32_t cy, int colour) {
    // Works in double so that the half codes of a green mean survive. n ends as 2 for green and 1
    // for red or blue, whichever phase is used.
    double sum = 0;
    int n = 0;
    for (uint32_t dy = 0; dy < 2; ++dy)
      for (uint32_t dx = 0; dx < 2; ++dx)
        if (siteColour(phase, 2 * cx + dx, 2 * cy + dy) == colour) {
          sum += mosaic[size_t(2 * cy + dy) * kW + 2 * cx + dx];
          ++n;
        }
    return sum / n;
  };
  for (int m = 1; m <= 4; ++m) {
    SCOPED_TRACE(m);
    const uint32_t code = SIZE_FULL + 0x100u * m;
    Picture pic = decodeU16(frame, code, kW, kH);
    // With m = 4 a block is 8 cells, so the 32x24 cells become 4x3 pixels. Pixel (3, 2) then
    // averages cells 24 to 31 across and 16 to 23 down, which are mosaic columns 48 to 63 and rows
    // 32 to 47.
    const uint32_t block = 1u << (m - 1);  // cells per output pixel and axis
    ASSERT_EQ(pic.attr.width, kW / 2 / block);
    ASSERT_EQ(pic.attr.height, kH / 2 / block);
    double worst = 0;
    for (uint32_t y = 0; y < pic.attr.height; ++y)
      for (uint32_t x = 0; x < pic.attr.width; ++x)
        for (int c = 0; c < 3; ++c) {
          double mean = 0;
          for (uint32_t by = 0; by < block; ++by)
            for (uint32_t bx = 0; bx < block; ++bx) mean += cell(x * block + bx, y * block + by, c);
          mean /= block * block;
          worst = std::max(worst, std::fabs(pic.u16(c, x, y) - mean));
        }
    // Every halving rounds its mean down, so the error grows by at most one
    // code per level.
    EXPECT_LE(worst, static_cast<double>(m)) << "binned values drift from the cell means";
  }
}

TEST(RawCoding, ReducedDecodeNeedsOnlyThePrefixGetBitstreamSizeReports) {
  auto mosaic = randomMosaic(kW, kH, 14, 3);
  auto frame = encode(mosaic, kW, kH, BAYER_RGGB, 14);
  DecoderPtr dec(TolvaneInternal::create());
  // Starts at the maximum so that the first, full size passes the strict comparison. The sizes
  // below must stay ordered from finest to coarsest for the later ones to pass.
  uint32_t previous = UINT32_MAX;
  for (uint32_t code : {SIZE_FULL, SIZE_HALF, SIZE_QUARTER, SIZE_EIGHTH, SIZE_SIXTEENTH}) {
    SCOPED_TRACE(code);
    uint32_t bytes = 0;
    ASSERT_EQ(dec->getBitstreamSize(frame.data(), code, DEBAYER_QUALITY_STANDARD, &bytes), kOk);
    if (code == SIZE_FULL) {
      EXPECT_EQ(bytes, frame.size());
    }
    EXPECT_LT(bytes, previous) << "each coarser size reads less";
    previous = bytes;

    Picture whole = decodeU16(frame, code, kW, kH);
    // Copying the prefix into its own vector means the rest of the frame is not there to be read.
    // Equal planes then show that the reported byte count is enough.
    std::vector<uint8_t> prefix(frame.begin(), frame.begin() + bytes);
    Picture part = decodeU16(prefix, code, kW, kH);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(part.plane[p], whole.plane[p]);

    // One byte less is a truncated frame.
    auto control = decoderControl(code);
    auto resizer = frameSize(kW, kH);
    auto colour = passThrough(PIXEL_FORMAT_RGB_U16);
    // The one decoder is initialised again for each size code, because process() takes only
    // buffers and gets its settings from here.
    ASSERT_EQ(dec->initialize(&control, &resizer, &colour), kOk);
    Picture out;
    ASSERT_EQ(dec->getAttribute(&control, &resizer, &colour, &out.attr), kOk);
    RawDevBuffer in{};
    in.plane[0] = prefix.data();
    // Only the declared size shrinks; the vector still holds the last byte. The refusal therefore
    // has to come from comparing sizes, and the message must say how much was needed.
    in.size[0] = bytes - 1;
    RawDevBuffer ob = out.buffer();
    EXPECT_EQ(dec->process(&in, &ob), kBadBitstream);
    EXPECT_NE(lastError(*dec).find("needed"), std::string::npos) << lastError(*dec);
  }
  uint32_t high = 0;
  ASSERT_EQ(dec->getBitstreamSize(frame.data(), SIZE_QUARTER, DEBAYER_QUALITY_HIGH, &high), kOk);
  EXPECT_EQ(high, frame.size()) << "high quality debayers the full frame";
}

TEST(RawCoding, FixedOutputSizesReadTheLayersThatCoverThem) {
  // 4096x2160 frames: a 1920x1080 picture is made from the half-size layers,
  // a 4096x2160 one needs them all.
  RawFrameInfo info;
  info.width = 4096;
  info.height = 2160;
  // A constant picture is enough because only byte counts are checked. The 0 passed as row
  // distance below means tightly packed rows, matching this vector of width times height samples.
  std::vector<uint16_t> flat(size_t(info.width) * info.height, 1000);
  std::vector<uint8_t> frame(rawFrameByteSize(info.width, info.height));
  size_t written = 0;
  ASSERT_EQ(encodeRawFrame(info, flat.data(), 0, frame.data(), frame.size(), &written), kOk);
  DecoderPtr dec(TolvaneInternal::create());
  uint32_t hd = 0, half = 0, full = 0;
  ASSERT_EQ(dec->getBitstreamSize(frame.data(), SIZE_1920x1080, DEBAYER_QUALITY_STANDARD, &hd), kOk);
  ASSERT_EQ(dec->getBitstreamSize(frame.data(), SIZE_HALF, DEBAYER_QUALITY_STANDARD, &half), kOk);
  ASSERT_EQ(dec->getBitstreamSize(frame.data(), SIZE_4096x2160, DEBAYER_QUALITY_STANDARD, &full), kOk);
  // Half size is 2048x1080, which covers 1920x1080, while a quarter would be only 1024x540. The
  // whole frame is a 64-byte header plus 17694720 bytes of samples, two per mosaic site.
  EXPECT_EQ(hd, half);
  EXPECT_EQ(full, frame.size());
  EXPECT_EQ(frame.size(), 64u + 4096u * 2160u * 2u);
}

namespace {

// Layer sizes of the documented layout, for headers we forge.
void documentedLayerSizes(uint32_t w, uint32_t h, uint32_t J, uint32_t out[5]) {
  uint32_t pw[5], ph[5];
  pw[0] = w / 2;
  ph[0] = h / 2;
  for (uint32_t j = 1; j <= J; ++j) {
    // Halving rounds up, so an odd side keeps its last row or column: 5 becomes 3.
    pw[j] = (pw[j - 1] + 1) / 2;
    ph[j] = (ph[j - 1] + 1) / 2;
  }
  for (int i = 0; i < 5; ++i) out[i] = 0;
  out[0] = 3 * pw[J] * ph[J] * 2;
  for (uint32_t k = 1; k <= J; ++k) {
    uint32_t j = J - k + 1;
    out[k] = 3 * (pw[j - 1] * ph[j - 1] - pw[j] * ph[j]) * 2;
  }
  out[J + 1] = pw[0] * ph[0] * 2;
}

// Writes the low byte first, whatever the host's byte order: 17 becomes 17, 0, 0, 0. The vector
// must already reach at + 3.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(RawCoding, HostileFramesFailCleanly) {
  const auto good = makeFrame(16, 16, BAYER_RGGB, [](uint32_t x, uint32_t y) { return uint16_t(x * 100 + y); });
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> mutate;
    // False where the header is cut short or is consistent in itself. getBitstreamSize is given no
    // buffer length, so it could read past a cut header and cannot notice a missing payload.
    bool headerFault;  // getBitstreamSize must refuse it too
  };
  const Case cases[] = {
      {"empty", [](auto& f) { f.clear(); }, false},
      {"ten bytes", [](auto& f) { f.resize(10); }, false},
      {"header minus one", [](auto& f) { f.resize(63); }, false},
      {"payload cut", [](auto& f) { f.resize(f.size() - 2); }, false},
      {"magic", [](auto& f) { f[5] = 'X'; }, true},
      {"version", [](auto& f) { f[8] = 2; }, true},
      {"header size", [](auto& f) { f[10] = 32; }, true},
      {"zero width", [](auto& f) { put32(f, 12, 0); }, true},
      {"odd width", [](auto& f) { put32(f, 12, 17); }, true},
      {"huge width", [](auto& f) { put32(f, 12, 0x80000000u); }, true},
      {"bit depth 7", [](auto& f) { f[20] = 7; }, true},
      {"bit depth 17", [](auto& f) { f[20] = 17; }, true},
      {"phase 4", [](auto& f) { f[21] = 4; }, true},
      {"levels 9", [](auto& f) { f[22] = 9; }, true},
      {"flags", [](auto& f) { f[23] = 1; }, true},
      {"layer size off by two", [](auto& f) { put32(f, 24, f[24] + 2u); }, true},
      {"layer size 4 GiB", [](auto& f) { put32(f, 28, 0xFFFFFFFFu); }, true},
      {"largest frame, payload missing",
       [](auto& f) {
         uint32_t layers[5];
         // These sizes agree with the new dimensions, so the header holds together and the fault
         // left is the payload: it promises 536870912 bytes. The level count in the header is not
         // rewritten, so the 3 here must match that of the good frame.
         documentedLayerSizes(16384, 16384, 3, layers);
         put32(f, 12, 16384);
         put32(f, 16, 16384);
         for (int i = 0; i < 5; ++i) put32(f, 24 + 4 * i, layers[i]);
       },
       false},
  };
  // One decoder is set up once and meets each damaged frame in turn, so state left behind by a
  // failure would show in a later case or in the final decode.
  DecoderPtr dec(TolvaneInternal::create());
  auto control = decoderControl(SIZE_OTHER);
  RawDevControlResizer resizer{};
  resizer.outputWidth = 16;
  resizer.outputHeight = 16;
  auto colour = passThrough(PIXEL_FORMAT_RGB_U16);
  ASSERT_EQ(dec->initialize(&control, &resizer, &colour), kOk) << lastError(*dec);
  Picture pic;
  ASSERT_EQ(dec->getAttribute(&control, &resizer, &colour, &pic.attr), kOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so faults do not add up.
    std::vector<uint8_t> f = good;
    c.mutate(f);
    // The frame sits at the end of a buffer of its own size, so any read
    // beyond it is caught by the address sanitizer.
    auto held = std::make_unique<uint8_t[]>(std::max<size_t>(f.size(), 1));
    std::memcpy(held.get(), f.data(), f.size());
    RawDevBuffer in{};
    in.plane[0] = held.get();
    in.size[0] = static_cast<uint32_t>(f.size());
    RawDevBuffer out = pic.buffer();
    EXPECT_EQ(dec->process(&in, &out), kBadBitstream);
    EXPECT_FALSE(lastError(*dec).empty());
    // The header reader must refuse the frame as well, judging by the same length. The info
    // pointer is null because only the result code matters.
    EXPECT_NE(readRawFrameInfo(held.get(), f.size(), nullptr), kOk);
    if (c.headerFault) {
      uint32_t size = 0;
      EXPECT_EQ(dec->getBitstreamSize(held.get(), SIZE_FULL, DEBAYER_QUALITY_STANDARD, &size), kBadBitstream);
    }
  }
  // The decoder still works after all that.
  RawDevBuffer in{};
  std::vector<uint8_t> f = good;
  in.plane[0] = f.data();
  in.size[0] = static_cast<uint32_t>(f.size());
  RawDevBuffer out = pic.buffer();
  EXPECT_EQ(dec->process(&in, &out), kOk) << lastError(*dec);
}

TEST(RawCoding, EncoderRefusesBadArguments) {
  std::vector<uint16_t> m(16 * 16, 0);
  std::vector<uint8_t> out(rawFrameByteSize(16, 16));
  // Starts at a value other than 0 so that the first case shows a refused call clearing the count.
  size_t written = 123;
  struct Case {
    const char* name;
    std::function<void(RawFrameInfo&)> mutate;
  };
  // Each entry breaks one field of an otherwise valid 16x16 description. The buffers stay sized
  // for 16x16, so a refusal has to come before samples are read at the larger width.
  const Case cases[] = {
      {"odd width", [](RawFrameInfo& i) { i.width = 15; }},
      {"zero height", [](RawFrameInfo& i) { i.height = 0; }},
      {"too wide", [](RawFrameInfo& i) { i.width = kRawMaxDimension + 2; }},
      {"depth 17", [](RawFrameInfo& i) { i.bitDepth = 17; }},
      {"phase 9", [](RawFrameInfo& i) { i.bayerPhase = 9; }},
      {"levels 4", [](RawFrameInfo& i) { i.waveletLevels = 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawFrameInfo info;
    info.width = 16;
    info.height = 16;
    c.mutate(info);
    EXPECT_EQ(encodeRawFrame(info, m.data(), 0, out.data(), out.size(), &written), kInvalidArgument);
    EXPECT_EQ(written, 0u);
  }
  RawFrameInfo info;
  info.width = 16;
  info.height = 16;
  // With a valid description, the call itself is at fault: no samples, an output one byte short,
  // which has its own error code, and rows 8 samples apart for a width of 16.
  EXPECT_EQ(encodeRawFrame(info, nullptr, 0, out.data(), out.size(), &written), kInvalidArgument);
  EXPECT_EQ(encodeRawFrame(info, m.data(), 0, out.data(), out.size() - 1, &written), kBufferTooSmall);
  EXPECT_EQ(encodeRawFrame(info, m.data(), 8, out.data(), out.size(), &written), kInvalidArgument);
}

TEST(RawCoding, HeaderCarriesSizeDepthPhaseAndTag) {
  RawFrameInfo info;
  info.width = 32;
  info.height = 16;
  info.bitDepth = 12;
  info.bayerPhase = BAYER_GBRG;
  info.waveletLevels = 2;
  std::memcpy(info.tag, "4KDR", 4);
  // Rows further apart than the width.
  std::vector<uint16_t> m(40 * 16, 7);
  // The size depends on width and height alone, so 12-bit samples take as much room as 16-bit
  // ones.
  std::vector<uint8_t> out(rawFrameByteSize(32, 16));
  size_t written = 0;
  ASSERT_EQ(encodeRawFrame(info, m.data(), 40, out.data(), out.size(), &written), kOk);
  // The tag is four characters with no terminating zero, so the length is given explicitly here
  // and when it is read back.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 4), "4KDR");
  RawFrameInfo back;
  ASSERT_EQ(readRawFrameInfo(out.data(), out.size(), &back), kOk);
  EXPECT_EQ(back.width, 32u);
  EXPECT_EQ(back.height, 16u);
  EXPECT_EQ(back.bitDepth, 12u);
  EXPECT_EQ(back.bayerPhase, uint32_t(BAYER_GBRG));
  EXPECT_EQ(back.waveletLevels, 2u);
  EXPECT_EQ(std::string(back.tag, 4), "4KDR");
}
