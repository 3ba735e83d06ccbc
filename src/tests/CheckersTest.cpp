// Rebuilt clips seen by independent readers (ffprobe, mediainfo) and by our
// RAW decoder.
#include "OrvendTestSupport.h"
#include "OrvendUnit.h"

#include "grvn/Index.h"
#include "grvn/KLV.h"
#include "tolvane/Tolvane.h"

#include <random>
#include <regex>

using namespace orvendtest;
using recorder::Options;
using recorder::Recording;

namespace {


// Offsets of the lines of mediainfo --Details=1 whose text (after the
// offset and a blank) starts with the prefix.
std::vector<std::uint64_t> DetailOffsets(const std::string& details, const std::string& prefix) {
  // The offsets are hexadecimal and come back in the order of the output: a line "1F400 Random
  // Index Pack" gives 128000 for the prefix "Random Index Pack".
  std::vector<std::uint64_t> found;
  std::istringstream lines(details);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t blank = line.find(' ');
    // Lines without a blank are skipped, and the number is parsed only after the text has matched,
    // because stoull throws on a line that does not start with one. A prefix with a leading blank
    // of its own matches the indented lines.
    if (blank == std::string::npos || line.compare(blank + 1, prefix.size(), prefix) != 0) continue;
    found.push_back(std::stoull(line.substr(0, blank), nullptr, 16));
  }
  return found;
}

}  // namespace

TEST(OrvendCheckers, FfprobeAndMediainfoReadTheRebuiltClip) {
  ORVEND_REQUIRE_TOOL("ffprobe");
  ORVEND_REQUIRE_TOOL("mediainfo");
  testsupport::TempDir dir;
  const Recording rec;
  const Bytes stream = Stream(rec, 16);
  const Pair p = WritePair(dir.path(), stream, rec.header().size() + 10 * kUnit + 5000, 2 * kUnit);
  const Outcome out = Recover(p.target, p.reserve);
  ASSERT_FALSE(out.threw) << out.what;
  ASSERT_EQ(out.status, 2);
  // Twelve of the 16 units are expected back: the ten whole ones, the joined one and one more. The
  // footer must start right behind them, and the durations checked below are 12 for the same
  // reason.
  const std::uint64_t footerAt = rec.header().size() + 12 * kUnit;

  auto [rc, probe] = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=duration_ts,r_frame_rate "
                                "-of default=nw=1 " + Quote(p.target));
  EXPECT_EQ(rc, 0);
  // ffprobe prints the fields in its own order and not in the order asked for, so the rate comes
  // first.
  EXPECT_EQ(probe, "r_frame_rate=24000/1001\nduration_ts=12\n");

  std::string details;
  std::tie(rc, details) = RunCommand("mediainfo --Details=1 " + Quote(p.target));
  ASSERT_EQ(rc, 0);
  // Comparing with a one-element list checks the count as well as the place: a second footer would
  // fail too.
  EXPECT_EQ(DetailOffsets(details, "Closed and Complete Footer Partition Pack"), std::vector<std::uint64_t>{footerAt});
  // The footer is as long as the part of the header in front of the index segment, so the pack
  // behind it starts indexOffset bytes after the footer.
  EXPECT_EQ(DetailOffsets(details, "Random Index Pack"), std::vector<std::uint64_t>{footerAt + rec.layout().indexOffset});
  // Every Sequence, Timecode Component and Source Clip of the header and of
  // the footer: 8 each.
  EXPECT_EQ(DetailOffsets(details, " Duration - 12 (0xC)").size(), 16u);
  // A component whose duration was not filled in during the rebuild would show up here as 0.
  EXPECT_TRUE(DetailOffsets(details, " Duration - 0 ").empty());
  EXPECT_NE(details.find("FooterPartition:                       " + std::to_string(footerAt)), std::string::npos);
  std::string general;
  std::tie(rc, general) = RunCommand("mediainfo --Inform='General;%Format_Settings%|%IsTruncated%' " + Quote(p.target));
  // Nothing between the bar and the line end means that mediainfo does not report the file as
  // truncated.
  EXPECT_EQ(general, "Closed / Complete|\n");
}

TEST(OrvendCheckers, RawFramesDecodeAfterTheRebuild) {
  using namespace tolvane_dev;
  constexpr std::uint32_t kW = 2048, kH = 1080;
  const std::uint64_t frameBytes = rawFrameByteSize(kW, kH);
  Options o;
  o.width = kW;
  o.height = kH;
  o.editRate = {25, 1};
  // The unit is sized from the coded frame, so each edit unit carries exactly one frame.
  o.editUnitSize = recorder::editUnitSizeFor(frameBytes);
  const Recording rec(o);

  // Five frames of random 12-bit mosaics in our RAW coding.
  std::mt19937 rng(2048);
  std::uniform_int_distribution<std::uint32_t> sample(0, 4095);
  std::vector<std::vector<std::uint16_t>> mosaics(5);
  Bytes stream = rec.header();
  for (std::uint64_t n = 0; n < mosaics.size(); ++n) {
    mosaics[n].resize(std::size_t(kW) * kH);
    for (auto& v : mosaics[n]) v = static_cast<std::uint16_t>(sample(rng));
    RawFrameInfo info;
    info.width = kW;
    info.height = kH;
    info.bitDepth = 12;
    Bytes frame(frameBytes);
    std::size_t written = 0;
    ASSERT_EQ(encodeRawFrame(info, mosaics[n].data(), 0, frame.data(), frame.size(), &written), kOk);
    const Bytes unit = rec.editUnit(n, frame);
    stream.insert(stream.end(), unit.begin(), unit.end());
  }
  // Three whole units and 2 MiB of the fourth in the clip file.
  testsupport::TempDir dir;
  const Pair p = WritePair(dir.path(), stream, rec.header().size() + 3 * o.editUnitSize + 2 * 1048576, 0);
  const Outcome out = Recover(p.target, p.reserve);
  ASSERT_FALSE(out.threw) << out.what;
  EXPECT_EQ(out.status, 10);
  // All five come back: three whole units, the fourth joined from both files and the fifth from
  // the reserve file.
  ExpectRebuilt(p.target, rec, stream, 5, out);

  // Each frame, found through the index, decodes to the mosaic written.
  const std::string text = testsupport::ReadFile(p.target);
  const auto* file = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t io = rec.layout().indexOffset;
  // Passing io as the packet's position makes valueOffset() count from the start of the file,
  // which is why the next line adds it to file and not to file + io.
  const grvn::KLVPacketHeader ix = grvn::parseKLVHeader(file + io, 512, io);
  const std::vector<MXFIndexTableSegment> segments = {grvn::parseIndexTableSegment(file + ix.valueOffset(), ix.length)};
  // create and destroy belong together, so destroy is the deleter. It also runs when a failed
  // ASSERT leaves the test early.
  std::unique_ptr<TolvaneInternal, void (*)(TolvaneInternal*)> decoder(TolvaneInternal::create(),
                                                                      &TolvaneInternal::destroy);
  RawDevControlEx2 control{};
  control.sizeCode = SIZE_FULL;
  control.debayerQuality = DEBAYER_QUALITY_STANDARD;
  // No white balance, and below it equal formats and white levels on both sides of the colour
  // conversion: the samples must come through unscaled, because the end of the test compares them
  // for equality.
  control.whiteBalanceMode = WHITE_BALANCE_MODE_NONE;
  control.clipKelvin = 5600;
  control.vpBlend = 1.0f;
  control.threadCount = 2;
  control.deviceKind = 2;
  control.pictureFormat = 0xFFFF;
  RawDevControlResizer resizer{};
  resizer.inputWidth = kW;
  resizer.inputHeight = kH;
  RawDevControlColorConv colour{};
  colour.inputFormat = PIXEL_FORMAT_RGB_U16;
  colour.outputFormat = PIXEL_FORMAT_RGB_U16;
  colour.inputWhite = 65535;
  colour.outputWhite = 65535;
  RawDevAttribute2 attr{};
  // Asked for first because the plane sizes and widths in attr lay out the output buffers and the
  // comparison below.
  ASSERT_EQ(decoder->getAttribute(&control, &resizer, &colour, &attr), kOk);
  ASSERT_EQ(decoder->initialize(&control, &resizer, &colour), kOk);
  ASSERT_EQ(attr.width, kW);
  std::vector<std::uint16_t> planes[3];
  for (std::uint64_t n = 0; n < mosaics.size(); ++n) {
    SCOPED_TRACE(n);
    const auto at = grvn::lookupEditUnit(segments, static_cast<std::int64_t>(n));
    ASSERT_TRUE(at.has_value());
    // The index counts from the end of the header, so the header size is added. The last term
    // skips from the start of the unit to the first byte of the frame.
    const std::uint8_t* frame = file + rec.header().size() + at->streamOffset + recorder::essenceValueOffset(frameBytes);
    RawFrameInfo info;
    ASSERT_EQ(readRawFrameInfo(frame, frameBytes, &info), kOk);
    RawDevBuffer in{};
    in.plane[0] = const_cast<std::uint8_t*>(frame);
    in.size[0] = static_cast<std::uint32_t>(frameBytes);
    RawDevBuffer outBuffer{};
    for (int c = 0; c < 3; ++c) {
      // planeSize is in bytes and a sample takes two, hence the half. Refilling with zeros for
      // each frame keeps samples of the frame before from passing as this one's.
      planes[c].assign(attr.planeSize[c] / 2, 0);
      outBuffer.plane[c] = planes[c].data();
      outBuffer.size[c] = attr.planeSize[c];
    }
    ASSERT_EQ(decoder->process(&in, &outBuffer), kOk);
    // RGGB: each site's own colour is the recorded sample.
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < kH; ++y) {
      for (std::uint32_t x = 0; x < kW; ++x) {
        // Even rows alternate planes 0 and 1, odd rows 1 and 2: (0,0) is red, (1,0) and (0,1) are
        // green, (1,1) is blue.
        const int c = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
        // Each difference adds 1. Counting gives one result per frame instead of up to 2048 x 1080
        // = 2211840 failure messages. The plane has its own row width, which need not be kW.
        mismatches += planes[c][std::size_t(y) * attr.planeWidth[c] + x] != mosaics[n][std::size_t(y) * kW + x];
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}
