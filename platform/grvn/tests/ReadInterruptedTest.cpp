// Files as cameras leave them when a recording is interrupted: an open,
// incomplete header partition, no footer, no index, no random index pack,
// the last content package cut short.
#include "ReadTestSupport.h"
#include "KitTestHelpers.h"

#include "grvn/HeaderMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/PartialReader.h"
#include "grvn/RandomReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace grvntest;
using namespace grvn;

namespace {

using grvntest::failureOf;
using grvntest::memoryStream;

// Cameras that stop mid-recording leave files like the ones built here, and these tests check how
// much of them can still be read. interrupted() turns off the footer, index and random index pack,
// so edit units must be found by walking the content packages. The tests then cut the bytes at a
// chosen place and read units on both sides of the cut. Two failures are told apart by their
// message: a unit that starts but is cut short, and a unit that does not start at all. The last
// test does the same to a file written by ffmpeg, with packet positions from ffprobe as the
// reference.
FixtureOptions interrupted() {
  FixtureOptions o;
  o.frames = 5;
  o.sound = true;
  o.data = true;
  o.closedHeader = false;
  o.footer = o.index = o.rip = false;
  o.duration = 0;  // the camera never came back to write it
  return o;
}

TEST(ReadInterrupted, HeaderAndEveryWholeEditUnitRead) {
  Fixture f = buildFixture(interrupted());
  f.bytes.resize(f.packagePositions[3] + 30);  // inside the picture of package 3

  auto reader = createGRVNRandomReader(memoryStream(f.bytes), 1);
  auto h = std::make_shared<RecordingHandler>();
  reader->setMetadataHandler(h);
  reader->setEssenceHandler(h);
  reader->setIndexHandler(h);
  reader->readMetadata(-1);
  // The cast gives null if no preface was delivered, and createGRVNMasterMetadata() throws on
  // null, so a missing root fails the test here.
  const auto m = createGRVNMasterMetadata(std::dynamic_pointer_cast<Preface>(h->root));
  EXPECT_EQ(m->getDuration(), 0);  // as it stands in the open header
  EXPECT_EQ(m->getEditRate(), (MXFRational{25, 1}));

  reader->prepareEssence(0, 0);
  // Preparing succeeds without an index; there is simply no segment to report.
  EXPECT_TRUE(h->segments.empty());
  for (int n = 0; n < 3; ++n) {
    h->elements.clear();
    reader->readEssence(0, n);
    ASSERT_EQ(h->elements.size(), 3u);
    EXPECT_EQ(h->elements[0].value, f.pictures[n]);
    EXPECT_EQ(h->elements[1].value, f.sounds[n]);
    EXPECT_EQ(h->elements[2].value, f.data[n]);
  }
  // Package 3 starts before the cut but its picture is incomplete. Package 4 would start after the
  // cut, so the next check expects the other message.
  EXPECT_EQ(failureOf([&] { reader->readEssence(0, 3); }), "complete edit unit");
  EXPECT_EQ(failureOf([&] { reader->readEssence(0, 4); }), "edit unit within essence");
  // The reader stays usable after the failure.
  h->elements.clear();
  reader->readEssence(0, 1);
  EXPECT_EQ(h->elements.at(0).value, f.pictures[1]);
}

TEST(ReadInterrupted, CutBetweenPackagesEndsTheEssence) {
  Fixture f = buildFixture(interrupted());
  // The cut falls exactly where package 2 would start. Units 0 and 1 stay whole and not one byte
  // of unit 2 is left, so it counts as past the end and not as incomplete.
  f.bytes.resize(f.packagePositions[2]);
  auto reader = createGRVNRandomReader(memoryStream(f.bytes), 1);
  auto h = std::make_shared<RecordingHandler>();
  reader->setEssenceHandler(h);
  reader->readEssence(0, 1);
  EXPECT_EQ(h->elements.at(0).value, f.pictures[1]);
  EXPECT_EQ(failureOf([&] { reader->readEssence(0, 2); }), "edit unit within essence");
}

TEST(ReadInterrupted, EditRateZeroIsReportedAsItStands) {
  FixtureOptions o = interrupted();
  // A zero denominator must come back unchanged, without being divided by or replaced with a
  // default.
  o.editRate = {0, 0};
  const Fixture f = buildFixture(o);
  auto reader = createGRVNRandomReader(memoryStream(f.bytes), 1);
  reader->readMetadata(-1);
  // No metadata handler is set here; the reader keeps the preface itself and hands it out.
  const auto m = createGRVNMasterMetadata(reader->getPreface());
  EXPECT_EQ(m->getEditRate(), (MXFRational{0, 0}));
  auto h = std::make_shared<RecordingHandler>();
  reader->setEssenceHandler(h);
  // Units are addressed by number, so reading works without a usable edit rate. The file is not
  // cut, which makes unit 4 the last whole one.
  reader->readEssence(0, 4);
  EXPECT_EQ(h->elements.at(0).value, f.pictures[4]);
}

TEST(ReadInterrupted, PartialReaderReportsNoRandomIndexPack) {
  const Fixture f = buildFixture(interrupted());
  auto partial = createGRVNPartialReader(memoryStream(f.bytes));
  struct Events : MXFStructureHandler {
    std::vector<std::string> seen;
    void startStream() override { seen.push_back("start"); }
    void runIn(std::uint64_t n) override { seen.push_back("runin " + std::to_string(n)); }
    void randomIndexPack(const std::vector<MXFRIPEntry>&) override { seen.push_back("rip"); }
    void partition(const KLVKey& k, const MXFPartitionPack& p, std::uint64_t end) override {
      // Key byte 13 tells the partition kind, 2 being a header. The last number is 1 for a
      // non-zero end value, so the expected text does not depend on the header's size.
      seen.push_back("partition " + std::to_string(static_cast<int>(k[13])) + " " + std::to_string(p.thisPartition) +
                     " " + std::to_string(end != 0));
    }
    void endStream(bool complete) override { seen.push_back(complete ? "end rip" : "end"); }
  };
  auto events = std::make_shared<Events>();
  partial->setStructureHandler(events);
  partial->partialRead();
  EXPECT_FALSE(partial->hasRandomIndexPack());
  // The events read: no run-in, then a header partition (2) at offset 0 with a non-zero end, then
  // an end without a pack. No later partition is reported.
  EXPECT_EQ(events->seen, (std::vector<std::string>{"start", "runin 0", "partition 2 0 1", "end"}));
}

// An ffmpeg file turned into an interrupted recording: header marked open and
// incomplete, footer pointer cleared, the file cut in the middle of its body.
TEST(ReadInterrupted, FfmpegFileCutShortReadsEveryWholeEditUnit) {
  if (!testsupport::HaveTool("ffmpeg") || !testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
  testsupport::TempDir dir;
  const auto full = dir / "full.mxf";
  // One second at 25 frames per second gives 25 video packets, and keyint=1 makes each of them an
  // intra frame.
  ffmpeg("-f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=r=48000 -t 1 -c:v libx264 -pix_fmt yuv420p "
         "-x264-params keyint=1 -c:a pcm_s24le '" + full.string() + "'");
  const auto packets = ffprobe(full, "-show_packets -show_entries packet=stream_index,size,pos");
  std::map<int, std::vector<std::pair<std::uint64_t, std::uint64_t>>> byStream;  // pos, size
  // The packets are listed interleaved. Sorting them by stream lets the same number pick the video
  // and audio of one edit unit.
  for (const auto& [key, p] : packets.get_child("packets")) {
    (void)key;
    byStream[std::stoi(p.get<std::string>("stream_index"))].emplace_back(std::stoull(p.get<std::string>("pos")),
                                                                           std::stoull(p.get<std::string>("size")));
  }
  const auto& video = byStream[0];
  const auto& audio = byStream[1];
  ASSERT_EQ(video.size(), 25u);

  std::vector<std::uint8_t> bytes = readBytes(full);
  bytes[14] = 0x01;                         // header partition: open incomplete
  // The footer offset starts at byte 44: 16 bytes of key, 4 of length, 2 + 2 of version, 4 of
  // alignment grid and 8 + 8 for this and the previous partition.
  std::fill_n(bytes.begin() + 44, 8, 0);    // no footer
  // Halfway through video packet 12, the thirteenth, so packets 0 to 11 lie before the cut.
  const std::uint64_t cut = video[12].first + video[12].second / 2;
  bytes.resize(cut);
  std::size_t whole = 0;
  // A unit counts as whole when both its video and its audio end by the cut. The loop stops at
  // video packet 12, so the count, 12, is also the number of the first incomplete unit.
  while (whole < video.size() && video[whole].first + video[whole].second <= cut &&
         audio[whole].first + audio[whole].second <= cut)
    ++whole;
  ASSERT_EQ(whole, 12u);

  const auto cutFile = dir / "cut.mxf";
  writeBytes(cutFile, bytes);
  auto reader = createGRVNRandomReader(openFile(cutFile), 1);
  auto h = std::make_shared<RecordingHandler>();
  reader->setMetadataHandler(h);
  reader->setEssenceHandler(h);
  reader->readMetadata(-1);
  const auto m = createGRVNMasterMetadata(std::dynamic_pointer_cast<Preface>(h->root));
  EXPECT_EQ(m->getEditRate(), (MXFRational{25, 1}));
  reader->prepareEssence(0, 0);
  for (std::size_t n = 0; n < whole; ++n) {
    h->elements.clear();
    reader->readEssence(0, static_cast<std::int64_t>(n));
    // One picture and one sound element; unlike the fixture, this file has no data element.
    ASSERT_EQ(h->elements.size(), 2u) << n;
    // The sizes ffprobe reported for the uncut file are the reference, so an element that was
    // shortened or joined with its neighbour would show.
    EXPECT_EQ(h->elements[0].value.size(), video[n].second) << n;
    EXPECT_EQ(h->elements[1].value.size(), audio[n].second) << n;
  }
  EXPECT_EQ(failureOf([&] { reader->readEssence(0, static_cast<std::int64_t>(whole)); }), "complete edit unit");
}

}  // namespace
