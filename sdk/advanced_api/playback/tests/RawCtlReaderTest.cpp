// The RAW clip file reader on clips of our RAW coding written by the MXF
// kit: single files and chunk lists, whole and partial reads, missing
// chunks and hostile layouts.
#include "playback/RawCtlReader.h"

#include "LogCapture.h"
#include "MxfFixture.h"
#include "RawClipFixture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "mxf/MxfMeta.h"

#include <tolvane/Tolvane.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using testsupport::Bytes;

namespace {

using playback_test::RawClip;
using playback_test::RawPicture;

// Each test gets a folder of its own. Write() puts a generated clip there, One() wraps its path as
// a one-record list, and ExpectPicture() reads a frame back. Pictures are a pure function of frame
// number and seed, so a test can rebuild the expected bytes instead of keeping them.
class RawCtlReaderTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  fs::path Write(const std::string& name, const testsupport::KitClip& clip) {
    const fs::path p = dir / name;
    testsupport::WriteKitMxf(p, clip);
    return p;
  }
  // The record's range is only 0 to 0, yet a five-picture file opened this way reports a duration
  // of 5: for a single record with a known header duration, the length comes from the file.
  static std::vector<RawChunkRecord> One(const fs::path& p) { return {RawChunkRecord{p.wstring(), 0, 0, 0}}; }

  // Reads frame f whole and compares it with what was written.
  static void ExpectPicture(CRawCtlReader& r, std::uint32_t f, const Bytes& expected) {
    // The reader may read more than the picture to keep to its alignment, so the buffer has room
    // for three units of up to 4096 bytes beyond the picture.
    std::vector<std::uint8_t> buf(expected.size() + 3 * 4096 + 100);
    std::uint32_t size = 0, offset = 0, chunk = 0;
    std::int32_t inChunk = 0;
    // The picture need not start at the beginning of the buffer; offset says where it lies. The
    // ASSERTs here end only this helper, so the calling test goes on after a failure.
    ASSERT_TRUE(r.ReadPicture(f, buf.data(), static_cast<std::uint32_t>(buf.size()), &size, &offset, &chunk, &inChunk))
        << f;
    ASSERT_EQ(expected.size(), size);
    EXPECT_EQ(0, std::memcmp(buf.data() + offset, expected.data(), size)) << "frame " << f;
  }
};

TEST_F(RawCtlReaderTest, SingleFileEveryPictureEqualsTheBytesWritten) {
  const fs::path p = Write("A001.mxf", RawClip(5, 1));
  CRawCtlReader r;
  // Before a file is opened, the alignment is -1 and the picture size 0. An alignment of 0 is a
  // valid answer for an open file, so it can't serve as the mark for a closed one.
  EXPECT_EQ(-1, r.GetAlignment());
  EXPECT_EQ(0u, r.GetPictureSize());
  auto list = One(p);
  ASSERT_TRUE(r.OpenFile(&list));
  EXPECT_EQ(5, r.m_duration);
  // 1000 is the start value RawClip() gives the clip.
  EXPECT_EQ(1000, r.m_startFrame);
  EXPECT_EQ(RawPicture(0, 1).size(), r.GetPictureSize());
  EXPECT_GE(r.GetAlignment(), 0);
  EXPECT_EQ(5, r.GetCodecType(0));
  EXPECT_EQ(p.wstring(), r.GetFilePath(4));
  // The order jumps back and forth, so a reader that merely went on from its last position would
  // fail.
  for (std::uint32_t f : {4u, 0u, 2u, 3u, 1u}) ExpectPicture(r, f, RawPicture(static_cast<int>(f), 1));
  EXPECT_NE(nullptr, r.GetFrameMeta(3));
}

TEST_F(RawCtlReaderTest, PicturePositionsAndSizesEqualFfprobesPackets) {
  QM_REQUIRE_TOOL("ffprobe");
  const fs::path p = Write("A002.mxf", RawClip(3, 2));
  CMxfValidator v;
  ASSERT_TRUE(v.Validate(p.wstring()));
  const MxfPosInf& fi = v.GetPosInf();
  auto [rc, out] = testsupport::Run("ffprobe -v error -show_entries packet=stream_index,pos,size -of csv=p=0 " +
                                    p.string());
  ASSERT_EQ(0, rc);
  // Lines "stream,size,pos"; the picture track is the first stream.
  std::istringstream lines(out);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string stream, size, pos;
    std::getline(fields, stream, ',');
    std::getline(fields, size, ',');
    std::getline(fields, pos, ',');
    // ffmpeg maps no stream to our RAW picture element; the second sound
    // element of each content package fixes the essence start and the
    // edit-unit size (ffprobe's position is the element's key).
    if (stream != "1") continue;
    EXPECT_EQ(600u, std::stoull(size));
    // Packet n must lie n content packages after the first one, plus the element's offset within
    // its package. n counts only the packets kept, so a skipped line of another stream does not
    // shift the sum.
    EXPECT_EQ(fi.firstEssenceOffset + n * std::uint64_t{fi.contentPackageSize} + fi.soundOffset[1], std::stoull(pos))
        << "packet " << n;
    ++n;
  }
  // Without this count, output in which no line matched would pass the loop unchecked.
  EXPECT_EQ(3, n) << out;
}

TEST_F(RawCtlReaderTest, ChunkListWithAMissingMiddleChunkBesideANotlinkFile) {
  const fs::path a = Write("C001.mxf", RawClip(3, 10));
  const fs::path c = Write("C003.mxf", RawClip(4, 30));
  // A file named like the marker in the working folder must not be read.
  const fs::path old = fs::current_path();
  // The reader uses the relative name NOTLINK for a missing chunk, so the working folder decides
  // what that name could hit. The planted file is a valid clip: were it opened, frame 4 would read
  // successfully and the test would notice. The working folder belongs to the whole process and is
  // put back at the end.
  fs::current_path(dir.path());
  testsupport::WriteFile(dir / "NOTLINK", testsupport::ReadFile(a));
  // With several records the first spans the whole clip and the chunks start at the second. Chunk
  // 0 is therefore frames 0 to 2, chunk 1 the missing 3 to 5, and chunk 2 frames 6 to 9.
  std::vector<RawChunkRecord> list = {{L"", 0, 9, 0}, {a.wstring(), 0, 2, 0}, {L"", 3, 5, 0}, {c.wstring(), 6, 9, 1}};
  CRawCtlReader r;
  testsupport::LogCapture log;
  ASSERT_TRUE(r.OpenFile(&list));
  EXPECT_EQ(10, r.m_duration);
  ExpectPicture(r, 1, RawPicture(1, 10));
  // Frame 6 is edit unit 1 of the third file (its start offset).
  ExpectPicture(r, 6, RawPicture(1, 30));
  // Frame 8 is 8 - 6 + 1 = 3, the last picture of the four in that file.
  ExpectPicture(r, 8, RawPicture(3, 30));
  std::vector<std::uint8_t> buf(100000);
  std::uint32_t size = 0, offset = 0, chunk = 0;
  std::int32_t inChunk = 0;
  EXPECT_FALSE(r.ReadPicture(4, buf.data(), 100000, &size, &offset, &chunk, &inChunk));
  // The lookup results are filled in even though the read fails: frame 4 is the second frame of
  // chunk 1, which starts at frame 3.
  EXPECT_EQ(1u, chunk);
  EXPECT_EQ(1, inChunk);
  EXPECT_EQ(L"NOTLINK", r.GetFilePath(4));
  EXPECT_EQ(0, r.GetCodecType(4));
  EXPECT_EQ(nullptr, r.GetFrameMeta(4));
  // Frame 9 is edit unit 4 of a four-unit file: nothing there.
  EXPECT_FALSE(r.ReadPicture(9, buf.data(), 100000, &size, &offset, &chunk, &inChunk));
  EXPECT_TRUE(log.Has("<CRawCtlReader::OpenFile> <File open failed NOTLINK>"));
  fs::current_path(old);
}

TEST_F(RawCtlReaderTest, OneRecordWithAnEmptyPathOpensNothingEvenBesideANotlinkFile) {
  const fs::path a = Write("B001.mxf", RawClip(2, 3));
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  fs::copy_file(a, dir / "NOTLINK");
  // A lone record is itself the chunk, not a summary of others. As it has no file, nothing at all
  // is open and OpenFile fails, whereas a missing chunk beside good ones is let through.
  std::vector<RawChunkRecord> list = {{L"", 0, 1, 0}};
  CRawCtlReader r;
  testsupport::LogCapture log;
  EXPECT_FALSE(r.OpenFile(&list));
  EXPECT_FALSE(r.IsOpened());
  EXPECT_EQ(0, r.GetCodecType(0));
  EXPECT_TRUE(log.Has("<CRawCtlReader::OpenFile> <File open failed NOTLINK>"));
  EXPECT_TRUE(log.Has("<CRawCtlReader::OpenFile> <No Files are opened>"));
  fs::current_path(old);
}

TEST_F(RawCtlReaderTest, RefusalsAndLookups) {
  const fs::path a = Write("D001.mxf", RawClip(3, 4));
  testsupport::WriteFile(dir / "junk.mxf", std::string(4000, 'x'));
  CRawCtlReader r;
  testsupport::LogCapture log;
  EXPECT_FALSE(r.OpenFile(nullptr));
  std::vector<RawChunkRecord> empty;
  EXPECT_FALSE(r.OpenFile(&empty));
  auto junk = One(dir / "junk.mxf");
  EXPECT_FALSE(r.OpenFile(&junk));
  // The first record only spans the clip, so the junk file is the sole chunk and the whole open
  // fails.
  std::vector<RawChunkRecord> allBad = {{L"", 0, 2, 0}, {(dir / "junk.mxf").wstring(), 0, 2, 0}};
  EXPECT_FALSE(r.OpenFile(&allBad));
  // This lookup after the failed opens gives the "Not opened[0]" message looked for at the end.
  EXPECT_EQ(nullptr, r.GetFrameInfo(0));
  // Records with a gap: frames between them have no entry.
  std::vector<RawChunkRecord> gap = {{L"", 0, 9, 0}, {a.wstring(), 0, 2, 0}, {a.wstring(), 6, 8, 0}};
  ASSERT_TRUE(r.OpenFile(&gap));
  EXPECT_EQ(nullptr, r.GetFrameInfo(4));
  EXPECT_EQ(nullptr, r.GetFrameInfo(10));
  // The largest unsigned frame number would turn into -1 as a signed one, so this guards the upper
  // bound check against such a conversion.
  EXPECT_EQ(nullptr, r.GetFrameInfo(0xFFFFFFFF));
  std::uint32_t chunk = 9;
  std::int32_t in = 9;
  // Frame 7 lies in the second chunk, which starts at 6, so the answers are chunk 1 and frame 1.
  // Starting both variables at 9 shows that the call wrote them.
  EXPECT_NE(nullptr, r.GetFrameInfo(7, &chunk, &in));
  EXPECT_EQ(1u, chunk);
  EXPECT_EQ(1, in);
  r.Close();
  EXPECT_EQ(-1, r.GetAlignment());
  const auto text = log.Text();
  // The messages are looked for in the collected text of the whole test, so their order does not
  // matter.
  for (const char* t : {"<CRawCtlReader::OpenFile> <No clip (NULL)>", "<CRawCtlReader::CheckFile> <Validate MXF file failed",
                        "<CRawCtlReader::OpenFile> <No valid file in chunk>", "<CRawCtlReader::GetFrameInfo> <Not opened[0]>",
                        "<CRawCtlReader::GetFrameInfo> <Duration over[10]>", "<CRawCtlReader::OpenFile> <Chunk[1]"}) {
    EXPECT_NE(std::string::npos, text.find(t)) << t;
  }
}

TEST_F(RawCtlReaderTest, UnknownHeaderDurationComesFromTheRecord) {
  testsupport::KitClip clip = RawClip(3, 5);
  // The header gives no usable length, so it is taken from the record: frames 0 to 2 make 3.
  clip.headerDuration = -1;
  const fs::path a = Write("E001.mxf", clip);
  std::vector<RawChunkRecord> list = {{a.wstring(), 0, 2, 0}};
  CRawCtlReader r;
  ASSERT_TRUE(r.OpenFile(&list));
  EXPECT_EQ(3, r.m_duration);
}

TEST_F(RawCtlReaderTest, PartialReadReadsExactlyTheBitstreamPrefix) {
  const fs::path a = Write("F001.mxf", RawClip(3, 6));
  auto list = One(a);
  CRawCtlReader r;
  ASSERT_TRUE(r.OpenFile(&list));
  // The expected length is asked of the library's own decoder, so the reader is not measured
  // against its own arithmetic.
  tolvane_dev::TolvaneInternal* dec = tolvane_dev::TolvaneInternal::create();
  const Bytes pic = RawPicture(2, 6);
  for (std::int32_t mode : {0x200, 0x300, 0x400}) {
    std::uint32_t expected = 0;
    ASSERT_EQ(0, dec->getBitstreamSize(pic.data(), static_cast<std::uint32_t>(mode), tolvane_dev::DEBAYER_QUALITY_STANDARD,
                                       &expected));
    // The prefix must be shorter than the picture, or a reader that always read everything would
    // pass as well.
    ASSERT_LT(expected, pic.size());
    // The modes change on the open reader, without opening the file again, and hold for the next
    // read.
    r.SetDecodeModes({mode}, 0);
    // The buffer starts filled with 0xEE, so that bytes the read left untouched are unlikely to
    // pass for picture data.
    std::vector<std::uint8_t> buf(pic.size() + 3 * 4096 + 64, 0xEE);
    std::uint32_t size = 0, offset = 0, chunk = 0;
    std::int32_t in = 0;
    ASSERT_TRUE(r.ReadPicture(2, buf.data(), static_cast<std::uint32_t>(buf.size()), &size, &offset, &chunk, &in));
    EXPECT_EQ(expected, size) << mode;
    EXPECT_EQ(0, std::memcmp(buf.data() + offset, pic.data(), size));
  }
  tolvane_dev::TolvaneInternal::destroy(dec);
  // Going back to this mode must give whole pictures again: the shorter length may not stick from
  // the rounds before.
  r.SetDecodeModes({256}, 0);
  ExpectPicture(r, 1, RawPicture(1, 6));
}

// Hostile layouts: a bitstream larger than its picture, a small picture,
// buffers too small; every read stays inside the caller's buffer (ASan).
TEST_F(RawCtlReaderTest, HostilePicturesAreReadWholeOrRefused) {
  // A picture whose header claims a larger frame than its 300 bytes.
  testsupport::KitClip big = RawClip(2, 7);
  // Only the tail is cut off, so the picture's header still describes the full frame, and the
  // length worked out from it can exceed the 300 bytes there are.
  big.picture = [](int n) {
    Bytes b = RawPicture(n, 7);
    b.resize(300);
    return b;
  };
  testsupport::KitClip small = RawClip(2, 8);
  // These 100 bytes are a plain pattern and not a coded picture, so no length can be relied on
  // from their header.
  small.picture = [](int n) { return testsupport::PatternBytes(100, static_cast<std::uint32_t>(n) + 1); };
  const fs::path pa = Write("G001.mxf", big);
  const fs::path pb = Write("G002.mxf", small);
  for (const auto& [path, pictureSize] : {std::pair{pa, 300u}, std::pair{pb, 100u}}) {
    auto list = One(path);
    CRawCtlReader r;
    ASSERT_TRUE(r.OpenFile(&list));
    r.SetDecodeModes({0x200}, 0);
    const auto align = static_cast<std::uint32_t>(r.GetAlignment());
    // Three units of alignment beyond the picture must be enough for the read. With one byte more
    // than two units the outcome may go either way, so for a non-zero alignment only the memory
    // bounds are tested there.
    for (std::uint32_t capacity : {pictureSize + 3 * align, pictureSize + 2 * align + 1}) {
      // The block is exactly as large as the capacity passed on, so ASan reports even a single
      // byte written past it.
      auto storage = std::make_unique<std::uint8_t[]>(capacity);
      std::uint32_t size = 0, offset = 0, chunk = 0;
      std::int32_t in = 0;
      const bool ok = r.ReadPicture(1, storage.get(), capacity, &size, &offset, &chunk, &in);
      if (align == 0 || capacity == pictureSize + 3 * align) {
        ASSERT_TRUE(ok) << capacity;
        EXPECT_EQ(pictureSize, size);
      }
    }
    // One byte below the read length: refused, nothing read.
    testsupport::LogCapture log;
    std::vector<std::uint8_t> tight(pictureSize - 1 + (align != 0 ? 0 : 0));
    std::uint32_t size = 7, offset = 0, chunk = 0;
    std::int32_t in = 0;
    // With an alignment of 0 nothing is read around the picture, so its size is the exact need and
    // 299 bytes for a picture of 300 must be refused.
    if (align == 0) {
      EXPECT_FALSE(r.ReadPicture(0, tight.data(), pictureSize - 1, &size, &offset, &chunk, &in));
      EXPECT_TRUE(log.Has("<CRawCtlReader::ReadPicture> <Buffersize"));
    }
  }
}

TEST_F(RawCtlReaderTest, StartOffsetBeforeTheFileAndShortFilesFail) {
  const fs::path a = Write("H001.mxf", RawClip(3, 9));
  // An offset of -2 puts frame 0 at edit unit -2 and frame 1 at -1, before the file, while frame 2
  // lands on unit 0. Opening still succeeds; only the reads of the first two frames fail.
  std::vector<RawChunkRecord> list = {{L"", 0, 5, 0}, {a.wstring(), 0, 5, -2}};
  CRawCtlReader r;
  ASSERT_TRUE(r.OpenFile(&list));
  std::vector<std::uint8_t> buf(100000);
  std::uint32_t size = 0, offset = 0, chunk = 0;
  std::int32_t in = 0;
  EXPECT_FALSE(r.ReadPicture(0, buf.data(), 100000, &size, &offset, &chunk, &in));
  EXPECT_FALSE(r.ReadPicture(1, buf.data(), 100000, &size, &offset, &chunk, &in));
  ExpectPicture(r, 2, RawPicture(0, 9));
  // A file cut inside its last picture: that picture is a failed read.
  const std::string whole = testsupport::ReadFile(a);
  CMxfValidator v;
  ASSERT_TRUE(v.Validate(a.wstring()));
  const auto& fi = v.GetPosInf();
  // The cut lies after two whole content packages, the third one's lead-in to the picture, the
  // picture's key and length, and half its bytes. Frames 0 and 1 stay complete and only frame 2 is
  // short. The ull suffix keeps the product in 64 bits.
  const std::uint64_t cut = fi.firstEssenceOffset + 2ull * fi.contentPackageSize + fi.pictureOffset +
                            fi.pictureKeyLengthSize + fi.pictureLength / 2;
  testsupport::WriteFile(dir / "H002.mxf", whole.substr(0, cut));
  std::vector<RawChunkRecord> cutList = {{L"", 0, 2, 0}, {(dir / "H002.mxf").wstring(), 0, 2, 0}};
  CRawCtlReader rc;
  // The cut file still opens, so the damage shows only when the frame is read.
  ASSERT_TRUE(rc.OpenFile(&cutList));
  testsupport::LogCapture log;
  EXPECT_FALSE(rc.ReadPicture(2, buf.data(), 100000, &size, &offset, &chunk, &in));
  // A read that comes up short reports a size of 0, not the part it got.
  EXPECT_EQ(0u, size);
  EXPECT_TRUE(log.Has("<CRawCtlReader::RunRead> <Read request error[2]>"));
}

}  // namespace

namespace {

// The empty subclass shares the fixture but gives the threaded test a suite name of its own, by
// which it can be selected.
class RawCtlReaderThreaded : public RawCtlReaderTest {};

// The player asks which chunk a frame lies in from its command thread while
// the caller's thread may close the clip (UnReady): the answer is either the
// right chunk or none, never a read of a list being cleared.
TEST_F(RawCtlReaderThreaded, ChunkLookupsWhileTheClipClosesAndOpens) {
  const fs::path a = Write("E001.mxf", RawClip(3, 6));
  const fs::path b = Write("E002.mxf", RawClip(3, 7));
  const std::vector<RawChunkRecord> list = {{L"", 0, 5, 0}, {a.wstring(), 0, 2, 0}, {b.wstring(), 3, 5, 0}};
  CRawCtlReader r;
  ASSERT_TRUE(r.OpenFile(&list));
  std::uint32_t chunk = 9;
  ASSERT_TRUE(r.GetChunkIndex(4, &chunk));
  EXPECT_EQ(1u, chunk);
  // The two chunks end at frame 5, so frame 6 belongs to none.
  EXPECT_FALSE(r.GetChunkIndex(6, &chunk));

  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread asker([&] {
    while (!done.load()) {
      for (std::uint32_t f = 0; f < 6; ++f) {
        std::uint32_t c = 9;
        // Both chunks are three frames long, so f / 3 is the right answer. A lookup that returns
        // false is accepted, as the clip may be closed at that moment; only a wrong index counts.
        if (r.GetChunkIndex(f, &c) && c != f / 3) wrong.fetch_add(1);
      }
    }
  });
  bool reopened = true;
  // A failed reopen ends the loop through the flag and not through an ASSERT: returning from the
  // test before join() would destroy a running std::thread, which terminates the process.
  for (int i = 0; i < 200 && reopened; ++i) {
    r.Close();
    reopened = r.OpenFile(&list);
  }
  done = true;
  // The thread uses r, done and wrong by reference, so it must have ended before they go out of
  // scope and before the count is judged.
  asker.join();
  EXPECT_TRUE(reopened);
  EXPECT_EQ(0, wrong.load());
  r.Close();
  // Frame 0 was found while the clip was open; after Close the lookup must answer none.
  EXPECT_FALSE(r.GetChunkIndex(0, &chunk));
}

}  // namespace
