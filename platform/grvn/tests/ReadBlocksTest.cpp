// The essence read in large blocks gives every edit unit's bytes exactly as
// they stand in the file: over the kit's unbuffered file device (read at file
// offsets, large reads split with a helper thread), over a buffered file
// stream and over memory; into the handler's own buffers and in place; in
// order and out of order; through the index and by walking; on files our
// fixture writer and the ffmpeg command line make, whole and cut short inside
// their last edit unit.
#include "ReadTestSupport.h"
#include "KitTestHelpers.h"

#include "grvn/RandomReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <tuple>
#include <sstream>

using namespace grvntest;
using namespace grvn;

namespace {

using grvntest::failureOf;

enum class Source { Device, BufferedFile, Memory };
enum class Delivery { InPlace, OwnBuffer };

const char* nameOf(Source s) {
  switch (s) {
    case Source::Device: return "file device";
    case Source::BufferedFile: return "buffered file stream";
    case Source::Memory: return "memory";
  }
  return "?";
}

std::shared_ptr<std::istream> openAs(Source s, const std::filesystem::path& file) {
  switch (s) {
    case Source::Device: return openFile(file);
    case Source::BufferedFile: return std::make_shared<std::ifstream>(file, std::ios::binary);
    case Source::Memory: return memoryStream(readBytes(file));
  }
  return nullptr;
}

// Every accepted element's value, in the order delivered.
struct ValuesHandler : GRVNDefaultHandler {
  bool ownBuffer = false;
  std::vector<std::uint8_t> storage;
  std::vector<std::vector<std::uint8_t>> values;

  bool filter(const KLVKey&) override { return true; }
  std::uint8_t* elementBuffer(const KLVKey&, std::uint64_t length) override {
    if (!ownBuffer) return nullptr;
    storage.assign(static_cast<std::size_t>(length), 0xEE);
    return storage.data();
  }
  void element(const KLVKey&, const std::uint8_t* d, std::size_t n) override { values.emplace_back(d, d + n); }
  void dataElement(const std::uint8_t* d, std::size_t n) override { values.emplace_back(d, d + n); }
  void endElement(const KLVKey&, std::uint64_t length) override {
    if (!ownBuffer) return;
    EXPECT_EQ(storage.size(), length);
    values.push_back(storage);
  }
};

// Reads the edit units in the order given, each through a reader of the
// source, and checks each against expected[unit]; then the unit after the
// last whole one must fail, with `beyond` unless it is empty.
void checkUnits(const std::filesystem::path& file, const std::vector<std::vector<std::vector<std::uint8_t>>>& expected,
                const std::string& beyond) {
  std::vector<std::int64_t> inOrder(expected.size());
  for (std::size_t n = 0; n < inOrder.size(); ++n) inOrder[n] = static_cast<std::int64_t>(n);
  std::vector<std::int64_t> outOfOrder = inOrder;
  std::reverse(outOfOrder.begin(), outOfOrder.end());
  if (outOfOrder.size() > 2) std::swap(outOfOrder[0], outOfOrder[outOfOrder.size() / 2]);

  for (Source source : {Source::Device, Source::BufferedFile, Source::Memory}) {
    for (Delivery delivery : {Delivery::InPlace, Delivery::OwnBuffer}) {
      for (const auto* order : {&inOrder, &outOfOrder}) {
        SCOPED_TRACE(std::string(nameOf(source)) + (delivery == Delivery::OwnBuffer ? ", own buffer" : ", in place") +
                     (order == &inOrder ? ", in order" : ", out of order"));
        auto stream = openAs(source, file);
        ASSERT_TRUE(stream && stream->good());
        auto reader = createGRVNRandomReader(stream, 1);
        auto h = std::make_shared<ValuesHandler>();
        h->ownBuffer = delivery == Delivery::OwnBuffer;
        reader->setEssenceHandler(h);
        reader->prepareEssence(0, 0);
        for (std::int64_t n : *order) {
          h->values.clear();
          reader->readEssence(0, n);
          const auto& want = expected[static_cast<std::size_t>(n)];
          ASSERT_EQ(h->values.size(), want.size()) << "unit " << n;
          for (std::size_t e = 0; e < want.size(); ++e)
            EXPECT_TRUE(h->values[e] == want[e]) << "unit " << n << " element " << e << ": " << h->values[e].size()
                                                 << " bytes, " << want[e].size() << " expected";
        }
        const std::string failure =
            failureOf([&] { reader->readEssence(0, static_cast<std::int64_t>(expected.size())); });
        if (beyond.empty())
          EXPECT_NE(failure, "(no failure)");
        else
          EXPECT_EQ(failure, beyond);
      }
    }
  }
}

// Element sizes around the block sizes: small, just under and over 1 MiB, over
// the 2 MiB at which reads are split, and several packages to a block.
FixtureOptions largeUnits() {
  FixtureOptions o;
  o.pictureSizes = {1000, 700000, (3u << 20) + 17, 200, (5u << 20) + 3, 1u << 20, 40000, 2500000};
  o.frames = static_cast<int>(o.pictureSizes.size());
  o.sound = true;
  o.data = true;
  return o;
}

std::vector<std::vector<std::vector<std::uint8_t>>> unitsOf(const Fixture& f, std::size_t count) {
  std::vector<std::vector<std::vector<std::uint8_t>>> units;
  for (std::size_t n = 0; n < count; ++n) units.push_back({f.pictures[n], f.sounds[n], f.data[n]});
  return units;
}

TEST(ReadBlocksThreaded, OurFilesThroughTheIndexAndByWalking) {
  testsupport::TempDir dir;
  for (bool index : {true, false}) {
    SCOPED_TRACE(index ? "index" : "no index");
    FixtureOptions o = largeUnits();
    o.index = o.rip = index;
    const Fixture f = buildFixture(o);
    writeBytes(dir / "clip.mxf", f.bytes);
    checkUnits(dir / "clip.mxf", unitsOf(f, f.pictures.size()), "edit unit within essence");
  }
}

TEST(ReadBlocksThreaded, OurFileCutShortInsideItsLastEditUnit) {
  FixtureOptions o = largeUnits();
  o.closedHeader = false;
  o.footer = o.index = o.rip = false;
  o.duration = 0;
  const Fixture f = buildFixture(o);
  const std::size_t last = f.pictures.size() - 1;
  testsupport::TempDir dir;
  // Inside the last picture (past the first megabyte of it), and inside the
  // sound element after a whole picture.
  const std::uint64_t picture = f.packagePositions[last] + 1200000;
  const std::uint64_t sound = f.packagePositions[last] + 20 + f.pictures[last].size() + 30;
  for (std::uint64_t cut : {picture, sound}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::vector<std::uint8_t> bytes(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    writeBytes(dir / "cut.mxf", bytes);
    checkUnits(dir / "cut.mxf", unitsOf(f, last), "complete edit unit");
  }
}

// Files of the ffmpeg command line: every element's bytes are the file's
// bytes where ffprobe places the packet.
struct FfmpegFile {
  const char* name;
  const char* args;
};
const FfmpegFile kFfmpegFiles[] = {
    {"h264_intra", "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=r=48000 -map 0:v -map 1:a -t 0.4 "
                   "-c:v libx264 -pix_fmt yuv422p10le -x264-params keyint=1 -c:a pcm_s24le"},
    {"dnxhr_two_sound", "-f lavfi -i testsrc=size=1280x720:rate=30000/1001 -f lavfi -i sine=r=48000 -f lavfi -i "
                        "sine=r=48000:f=880 -map 0:v -map 1:a -map 2:a -t 0.4 -c:v dnxhd -profile:v dnxhr_lb "
                        "-pix_fmt yuv422p -c:a pcm_s24le"},
    {"dnxhr_4k", "-f lavfi -i testsrc2=size=3840x2160:rate=24 -f lavfi -i sine=r=48000 -map 0:v -map 1:a -t 0.25 "
                 "-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p -c:a pcm_s24le"},
};

TEST(ReadBlocksThreaded, FfmpegFilesWholeAndCutShort) {
  if (!testsupport::HaveTool("ffmpeg") || !testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
  testsupport::TempDir dir;
  for (const FfmpegFile& c : kFfmpegFiles) {
    SCOPED_TRACE(c.name);
    const auto file = dir / (std::string(c.name) + ".mxf");
    ffmpeg(std::string(c.args) + " '" + file.string() + "'");
    const std::vector<std::uint8_t> bytes = readBytes(file);

    // Packets in file order (pos, size); a new edit unit starts at each
    // video packet.
    const auto packets = ffprobe(file, "-show_packets -show_entries packet=stream_index,size,pos");
    std::vector<std::tuple<std::uint64_t, std::uint64_t, int>> all;
    for (const auto& [key, p] : packets.get_child("packets")) {
      (void)key;
      all.emplace_back(std::stoull(p.get<std::string>("pos")), std::stoull(p.get<std::string>("size")),
                       std::stoi(p.get<std::string>("stream_index")));
    }
    std::sort(all.begin(), all.end());
    std::vector<std::vector<std::vector<std::uint8_t>>> units;
    std::vector<std::uint64_t> pictureAt;  // of each edit unit
    for (auto [pos, size, stream] : all) {
      // pos is the packet's key: the value follows the key and its BER length.
      ASSERT_LT(pos + 16, bytes.size());
      const std::uint8_t ber = bytes[pos + 16];
      pos += 16 + 1 + (ber < 0x80 ? 0 : ber & 0x7F);
      ASSERT_LE(pos + size, bytes.size());
      if (stream == 0) units.emplace_back(), pictureAt.push_back(pos);
      ASSERT_FALSE(units.empty());
      units.back().emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
    }
    ASSERT_GE(units.size(), 6u);
    checkUnits(file, units, "");

    // The same file as an interrupted recording: header open and
    // incomplete, no footer, cut inside the picture of its sixth edit unit.
    std::vector<std::uint8_t> cut = bytes;
    cut[14] = 0x01;
    std::fill_n(cut.begin() + 44, 8, 0);
    cut.resize(pictureAt[5] + units[5][0].size() / 2);
    writeBytes(dir / "cut.mxf", cut);
    units.resize(5);
    checkUnits(dir / "cut.mxf", units, "complete edit unit");
  }
}

}  // namespace
