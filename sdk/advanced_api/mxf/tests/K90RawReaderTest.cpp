// CK90RawReader: frames and sound of single-file and chunked clips, the
// buffer pool, held items, partial reads, unbuffered and buffered files.
// Every test runs the reader's own thread.
#include "FakeDriveTree.h"
#include "MxfTestSupport.h"
#include "TestSupport.h"
#include "mxf/K90RawReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

namespace fs = std::filesystem;
using namespace mxf_test;
using corvel::CTimecode;

namespace {

constexpr std::uint32_t kSeed = 11;
// With kStart these give the timecode range 1000 to 1005, since kStart + kFrames - 1 = 1005. The
// log texts checked below spell these numbers out ("1000 - 1005 / 1000", "error[6]"), so a new
// value here means editing those strings too.
constexpr int kFrames = 6;
constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kStart = 1000;

Bytes Span(const std::uint8_t* p, std::size_t n) { return Bytes(p, p + n); }

// Where clip files go, read unbuffered (a fixed drive with 4096-byte
// sectors, described by a fake sysfs tree) or buffered (under a linked
// folder).
class ClipFolder {
 public:
  // The reader picks its mode from the path it is given, so this builds a path that leads to the
  // wanted mode. For unbuffered reads it describes a fixed disk with one mounted partition, 252:1,
  // and for buffered ones it puts a symbolic link in the path.
  explicit ClipFolder(bool unbuffered) {
    if (unbuffered) {
      tree_ = std::make_unique<testsupport::FakeDriveTree>(root_.path());
      tree_->AddDisk("vdq", 252, 0, "QEMU", "HARDDISK", false);
      const fs::path queue = tree_->sysfs() / "devices" / "pci0000:00" / "host-vdq" / "block" / "vdq" / "queue";
      fs::create_directories(queue);
      std::ofstream(queue / "logical_block_size") << "4096\n";
      // Links are resolved first because the mount entry must name the same path the clips use,
      // and because a link in the path would make the reader fall back to buffered reads, the very
      // trick of the other branch.
      folder_ = fs::canonical(files_.path());
      tree_->AddMount(folder_, 252, 1, "ext4", "/dev/vdq1");
      roots_ = std::make_unique<platform::os::ScopedDriveRoots>(tree_->roots());
    } else {
      // The files land in "real", but clips name them through "linked". The reader reports the
      // link and takes a sector size of 0, which means buffered.
      fs::create_directories(files_.path() / "real");
      fs::create_directory_symlink(files_.path() / "real", files_.path() / "linked");
      folder_ = files_.path() / "linked";
    }
  }
  fs::path operator/(const std::string& name) const { return folder_ / name; }

 private:
  // The order matters at destruction, which runs from the last member to the first: the drive
  // roots go first, then the tree they came from, and the two folders last, so nothing still
  // refers to a folder that is being deleted.
  testsupport::TempDir root_;
  testsupport::TempDir files_;
  fs::path folder_;
  std::unique_ptr<testsupport::FakeDriveTree> tree_;
  std::unique_ptr<platform::os::ScopedDriveRoots> roots_;
};

// State 1 goes with one path, while the chunked test uses state 2 with a chunk list. The position
// record is left unset, so the reader has to validate the file itself. Duration and start are the
// constants above, so the file must be written with the same values.
FakeClip SingleFileClip(const fs::path& file) {
  FakeClip clip;
  clip.state = 1;
  clip.path = file.wstring();
  clip.duration = kFrames;
  clip.startFrame = kStart;
  return clip;
}

// The clip's frame number and the frame's number inside its own file are separate arguments
// because they differ from the second chunk on: clip frame 480 is file frame 0 there. The items
// are locals, and calls for more frames than the pool has buffers rely on their leaving scope to
// give the buffer back.
void ExpectFrame(CK90RawReader& reader, std::int64_t frame, int fileFrame, std::uint32_t seed, std::uint32_t start) {
  // The picture item takes the address of the sound item, so a single ReadFrame fills both.
  // Declaring the sound item first also makes it outlive the picture item that points to it.
  CK90BufItemA audio;
  CK90BufItemV video(&audio);
  ASSERT_TRUE(reader.ReadFrame(frame, &video)) << frame;
  EXPECT_EQ(video.m_frame, frame);
  ASSERT_EQ(video.m_size, 3000u);
  EXPECT_EQ(Span(video.m_data, video.m_size), K90Picture(fileFrame, seed)) << frame;
  // The expected timecode counts from the file's own start: file frame 3 of a clip starting at
  // 1000 carries 1003.
  EXPECT_EQ(video.m_timecode, Bcd24(start + static_cast<std::uint32_t>(fileFrame))) << frame;
  EXPECT_EQ(audio.m_frame, frame);
  ASSERT_EQ(audio.m_channels, kChannels);
  for (std::uint32_t c = 0; c < kChannels; ++c) {
    ASSERT_EQ(audio.m_channelBytes[c], 600u);
    EXPECT_EQ(Span(audio.GetChannelData(c), 600), K90Sound(fileFrame, c, seed)) << frame << " " << c;
  }
  // Channels count from 0, so kChannels is the first number without sound. Such a number gives a
  // null pointer, not an address past the sound data.
  EXPECT_EQ(audio.GetChannelData(kChannels), nullptr);
  EXPECT_EQ(audio.GetChannelData(16), nullptr);
}

class K90RawReaderThreaded : public ::testing::TestWithParam<bool> {};

TEST_P(K90RawReaderThreaded, SingleFileClipFramesAndSound) {
  const bool unbuffered = GetParam();
  ClipFolder folder(unbuffered);
  const fs::path file = folder / "A001.mxf";
  const auto positions = WriteKitMxf(file, K90Clip(kFrames, kChannels, kStart, kSeed));
  // The positions are the file offsets of the content packages, and the packages have equal size,
  // so the distance between two neighbours is the size of one.
  const std::uint64_t packageSize = positions[1] - positions[0];

  LogCapture log;
  FakeClip clip = SingleFileClip(file);
  CK90RawReader reader;
  ASSERT_TRUE(reader.OpenFileEx(&clip, 2));
  const K90ChunkFile* entry = reader.GetFrameInfo(0);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->file);
  EXPECT_EQ(entry->file->IsUnbuffered(), unbuffered);
  EXPECT_EQ(entry->firstFrame, kStart);
  EXPECT_EQ(entry->lastFrame, kStart + kFrames - 1);
  EXPECT_EQ(entry->posInf.contentPackageSize, packageSize);
  if (unbuffered) {
    EXPECT_EQ(reader.GetClipSectorSize(), 4096u);
    // An unbuffered transfer covers whole sectors, so the package size is rounded up to a multiple
    // of 4096 and two more sectors are added. A package of 10000 bytes would give (10000 + 4095) /
    // 4096 = 3 sectors, 12288 bytes, and with 8192 more a buffer of 20480.
    EXPECT_EQ(reader.GetBufferSize(), (packageSize + 4095) / 4096 * 4096 + 8192);
  } else {
    EXPECT_EQ(reader.GetClipSectorSize(), 0u);
    EXPECT_EQ(reader.GetBufferSize(), packageSize);
  }
  // The order jumps forward and back, so the reader cannot get by with sequential reads. No frame
  // comes twice, so the pool can serve none of them and the count below must be exactly 4.
  for (int f : {0, 3, 5, 1}) ExpectFrame(reader, f, f, kSeed, kStart);
  EXPECT_EQ(reader.GetReadCount(), 4u);

  // The clip's own record serves as well as the reader's validation.
  CMxfValidator validator;
  ASSERT_TRUE(validator.Validate(file.wstring()));
  clip.posInf = validator.GetPosInf();
  ASSERT_TRUE(reader.OpenFileEx(&clip, 1));
  ExpectFrame(reader, 4, 4, kSeed, kStart);

  const auto lines = log.Lines();
  bool chunkLine = false, linked = false;
  for (const auto& l : lines) {
    chunkLine = chunkLine || l.find("[INFO_] <CK90RawReader::OpenFileEx> <Chunk[0] " + file.string() + " 1000 - 1005 / 1000>") != std::string::npos;
    linked = linked || l.find("[INFO_] Found linked path ") != std::string::npos;
  }
  EXPECT_TRUE(chunkLine);
  // The buffered folder is reached through a link and the unbuffered one by its resolved path, so
  // the message must appear in the first case and be absent in the second.
  EXPECT_EQ(linked, !unbuffered);
}

TEST_P(K90RawReaderThreaded, ChunkedClipAcrossMidnight) {
  ClipFolder folder(GetParam());
  // 23:59:50:00 to 00:00:09:23, then 00:00:10:00 to 00:00:10:23, at 24 fps.
  const std::uint32_t day = 24 * 86400;
  // In numbers, a day is 2073600 frames, start0 is 2073360 and end0 is 239. The end is smaller
  // than the start because midnight lies between them: 240 frames before it and 240 after it make
  // the 480 of frames0.
  const std::uint32_t start0 = day - 10 * 24;
  const std::uint32_t end0 = 9 * 24 + 23;
  const std::uint32_t start1 = 10 * 24;
  const std::uint32_t end1 = 10 * 24 + 23;
  const int frames0 = static_cast<int>(day - start0 + end0 + 1);  // 480
  const int frames1 = 24;
  WriteKitMxf(folder / "C0001.mxf", K90Clip(frames0, kChannels, start0, 21));
  WriteKitMxf(folder / "C0002.mxf", K90Clip(frames1, kChannels, start1, 22));

  FakeClip clip;
  clip.state = 2;
  clip.startFrame = start0;
  clip.duration = static_cast<std::uint32_t>(frames0 + frames1);
  // Both ends of a chunk's range are inclusive, and they are plain timecodes within one day. It is
  // left to the reader to notice that the first range wraps and that the second lies after the
  // wrap.
  clip.chunks = {{(folder / "C0001.mxf").wstring(), CTimecode(start0, corvel::FRAMEMODE_24),
                  CTimecode(end0, corvel::FRAMEMODE_24)},
                 {(folder / "C0002.mxf").wstring(), CTimecode(start1, corvel::FRAMEMODE_24),
                  CTimecode(end1, corvel::FRAMEMODE_24)}};
  CK90RawReader reader;
  ASSERT_TRUE(reader.OpenFileEx(&clip, 3));
  const K90ChunkFile* first = reader.GetFrameInfo(0);
  const K90ChunkFile* second = reader.GetFrameInfo(frames0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->firstFrame, start0);
  // The reader keeps frame numbers rising across midnight by adding a day: the last frame becomes
  // 239 + 2073600 = 2073839, and 2073839 - 2073360 + 1 = 480.
  EXPECT_EQ(first->lastFrame - first->firstFrame + 1, frames0);  // one day plus end - start + 1
  // This gives 240 + 2073600 = 2073840, directly after the first chunk's last frame, so the two
  // ranges join without a gap.
  EXPECT_EQ(second->firstFrame, start1 + day);                    // starts after midnight
  EXPECT_EQ(second->lastFrame, end1 + day);
  EXPECT_EQ(reader.GetFrameInfo(frames0 - 1), first);

  // Frame 239 is the last one before midnight and 240 the first one after it; 0 and 479 are the
  // ends of the chunk.
  for (int f : {0, 239, 240, frames0 - 1}) ExpectFrame(reader, f, f, 21, start0);
  // The second file was written with another seed, so a frame taken from the wrong chunk would
  // show different picture bytes even if its number were right.
  for (int f : {frames0, frames0 + 23}) ExpectFrame(reader, f, f - frames0, 22, start1);

  LogCapture log(1);
  CK90BufItemV video;
  // The clip holds 480 + 24 = 504 frames, numbered 0 to 503, so 504 is the first number past the
  // end. A refused read must leave the item empty.
  EXPECT_FALSE(reader.ReadFrame(frames0 + frames1, &video));
  EXPECT_FALSE(video.IsHolding());
  EXPECT_TRUE(log.Has("[INFO_] <CK90RawReader::GetFrameInfo> <Duration over[504]>"));
}

INSTANTIATE_TEST_SUITE_P(Files, K90RawReaderThreaded, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Unbuffered" : "Buffered"); });

class K90RawReaderPoolThreaded : public ::testing::Test {
 protected:
  // The clip goes into a plain temporary folder, so the mode depends on the machine's drive. The
  // tests that read clip_ therefore check no mode; those that need both modes build a ClipFolder
  // of their own.
  void SetUp() override {
    file_ = dir_ / "A001.mxf";
    WriteKitMxf(file_, K90Clip(kFrames, kChannels, kStart, kSeed));
    clip_ = SingleFileClip(file_);
  }
  testsupport::TempDir dir_;
  fs::path file_;
  FakeClip clip_;
};

TEST_F(K90RawReaderPoolThreaded, SecondReadOfAFrameComesFromThePool) {
  CK90RawReader reader;
  ASSERT_TRUE(reader.OpenFileEx(&clip_, 1));
  CK90BufItemV first;
  ASSERT_TRUE(reader.ReadFrame(0, &first));
  // The read count tells file reads from requests: it rises when a frame is fetched from the file
  // and stays put when the pool already has it.
  EXPECT_EQ(reader.GetReadCount(), 1u);
  CK90BufItemV second;
  ASSERT_TRUE(reader.ReadFrame(0, &second));  // while the first item still holds the buffer
  EXPECT_EQ(reader.GetReadCount(), 1u);
  // Equal addresses show that both items share one buffer. With a pool of one, a separate copy for
  // the second item would not have been possible.
  EXPECT_EQ(second.m_data, first.m_data);
  first.Release();
  second.Release();
  // Releasing the last item frees the buffer for reuse but does not forget its contents, so frame
  // 0 is still served without a read.
  ASSERT_TRUE(reader.ReadFrame(0, &second));
  EXPECT_EQ(reader.GetReadCount(), 1u);
  second.Release();
  // The single buffer must now be given to frame 1, which costs the second file read.
  ASSERT_TRUE(reader.ReadFrame(1, &second));
  EXPECT_EQ(reader.GetReadCount(), 2u);
  EXPECT_EQ(Span(second.m_data, second.m_size), K90Picture(1, kSeed));
}

TEST_F(K90RawReaderPoolThreaded, HeldItemMakesAnotherThreadWaitUntilItIsReleased) {
  CK90RawReader reader;
  ASSERT_TRUE(reader.OpenFileEx(&clip_, 1));
  CK90BufItemV held;
  ASSERT_TRUE(reader.ReadFrame(0, &held));

  auto pending = std::async(std::launch::async, [&reader] {
    CK90BufItemV other;
    const bool ok = reader.ReadFrame(1, &other);
    // The picture is copied out inside the lambda because the item, and with it the hold on the
    // buffer, ends when the lambda returns.
    return std::make_pair(ok, ok ? Span(other.m_data, other.m_size) : Bytes());
  });
  // The only buffer is held: the request waits for it.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(Span(held.m_data, held.m_size), K90Picture(0, kSeed));  // still intact
  held.Release();
  ASSERT_EQ(pending.wait_for(testsupport::kWorkWait), std::future_status::ready);
  const auto [ok, picture] = pending.get();
  EXPECT_TRUE(ok);
  EXPECT_EQ(picture, K90Picture(1, kSeed));
}

TEST_F(K90RawReaderPoolThreaded, RequestFromTheThreadHoldingEveryBufferFailsAtOnce) {
  CK90RawReader reader;
  ASSERT_TRUE(reader.OpenFileEx(&clip_, 2));
  CK90BufItemV a, b, c;
  ASSERT_TRUE(reader.ReadFrame(0, &a));
  ASSERT_TRUE(reader.ReadFrame(1, &b));  // the second buffer
  LogCapture log;
  // Waiting would never end here, since the one thread that could release a buffer is the one
  // asking. The reader therefore has to tell this case from the one above, where another thread is
  // the holder, and return false without blocking.
  EXPECT_FALSE(reader.ReadFrame(2, &c));
  EXPECT_FALSE(c.IsHolding());
  EXPECT_TRUE(log.Has("[ERROR] <CK90RawReader::RunUsrCmd> <All 2 buffers are held by the requesting thread[2]>"));
  // A frame already in a held buffer is still delivered.
  ASSERT_TRUE(reader.ReadFrame(1, &c));
  EXPECT_EQ(Span(c.m_data, c.m_size), K90Picture(1, kSeed));
  // Both b and c hold the buffer of frame 1, so it becomes free only after the two releases. Item
  // a keeps frame 0 throughout, which leaves exactly this buffer for frame 2.
  c.Release();
  b.Release();
  ASSERT_TRUE(reader.ReadFrame(2, &c));
  EXPECT_EQ(Span(c.m_data, c.m_size), K90Picture(2, kSeed));
}

TEST_F(K90RawReaderPoolThreaded, ReopeningAnotherClipNeverServesTheOldFrames) {
  const fs::path other = dir_ / "B001.mxf";
  // The second clip has the same length, channels and timecodes and differs only in its seed, so a
  // stale buffer matched by frame number alone would show up as wrong picture or sound bytes.
  WriteKitMxf(other, K90Clip(kFrames, kChannels, kStart, kSeed + 1));
  FakeClip otherClip = SingleFileClip(other);
  CK90RawReader reader;
  ASSERT_TRUE(reader.OpenFileEx(&clip_, 1));
  ExpectFrame(reader, 0, 0, kSeed, kStart);
  ASSERT_TRUE(reader.OpenFileEx(&otherClip, 1));
  ExpectFrame(reader, 0, 0, kSeed + 1, kStart);
  // The count runs on across the reopening: one read for each clip. A count of 1 would mean that
  // the old buffer had been served again.
  EXPECT_EQ(reader.GetReadCount(), 2u);
}

TEST_F(K90RawReaderPoolThreaded, ItemsMayOutliveTheReader) {
  CK90BufItemA audio;
  CK90BufItemV video(&audio);
  {
    CK90RawReader reader;
    ASSERT_TRUE(reader.OpenFileEx(&clip_, 1));
    ASSERT_TRUE(reader.ReadFrame(2, &video));
  }
  // The item keeps its buffer's memory alive after the reader and its thread are gone, and the
  // releases below must then work without a reader to return to.
  EXPECT_EQ(Span(video.m_data, video.m_size), K90Picture(2, kSeed));
  video.Release();
  audio.Release();
}

TEST_F(K90RawReaderPoolThreaded, PictureBeyondThePackageIsRefused) {
  CMxfValidator validator;
  ASSERT_TRUE(validator.Validate(file_.wstring()));
  MxfPosInf pos = validator.GetPosInf();
  // The picture's own key and length come before its bytes, so a picture as long as the whole
  // package must end beyond it.
  pos.pictureLength = pos.contentPackageSize;  // runs past the package
  clip_.posInf = pos;
  CK90RawReader reader;
  // Opening accepts the record carried by the clip as it stands; the length is checked against the
  // package only when a frame is read.
  ASSERT_TRUE(reader.OpenFileEx(&clip_, 1));
  LogCapture log;
  CK90BufItemV video;
  EXPECT_FALSE(reader.ReadFrame(0, &video));
  EXPECT_FALSE(video.IsHolding());
  EXPECT_TRUE(log.Has("<CK90RawReader::ReadFrame> <Picture out of content package[0]"));
  // The buffer was given back: with the file's own record the frame reads.
  clip_.posInf.reset();
  ASSERT_TRUE(reader.OpenFileEx(&clip_, 1));
  EXPECT_TRUE(reader.ReadFrame(0, &video));
}

TEST_F(K90RawReaderPoolThreaded, OpenFailures) {
  CK90RawReader reader;
  LogCapture log(1);
  EXPECT_FALSE(reader.OpenFileEx(nullptr, 1));
  FakeClip empty = SingleFileClip(fs::path());
  EXPECT_FALSE(reader.OpenFileEx(&empty, 1));
  testsupport::TempDir dir;
  WriteBytes(dir / "text.mxf", Bytes(4096, 'x'));
  FakeClip text = SingleFileClip(dir / "text.mxf");
  EXPECT_FALSE(reader.OpenFileEx(&text, 1));
  FakeClip chunks;
  chunks.state = 2;
  chunks.duration = 10;
  chunks.chunks = {{(dir / "text.mxf").wstring(), CTimecode(0, corvel::FRAMEMODE_24), CTimecode(9, corvel::FRAMEMODE_24)},
                   {L"", CTimecode(10, corvel::FRAMEMODE_24), CTimecode(19, corvel::FRAMEMODE_24)}};
  EXPECT_FALSE(reader.OpenFileEx(&chunks, 1));
  CK90BufItemV video;
  EXPECT_FALSE(reader.ReadFrame(0, &video));
  EXPECT_TRUE(log.Has("[WARN_] <CK90RawReader::OpenFileEx> <No clip (NULL)>"));
  EXPECT_TRUE(log.Has("[WARN_] <CK90RawReader::OpenFileEx> <Path was empty>"));
  // One failure comes from the text file as a single clip and one from the same file as the first
  // chunk. The chunk with an empty path adds none, because there is nothing to validate.
  EXPECT_EQ(log.Count("[WARN_] <CK90RawReader::OpenFileEx> <Validate MXF file failed>"), 2);
  EXPECT_TRUE(log.Has("[WARN_] <CK90RawReader::OpenFileEx> <No valid file in chunk>"));

  // Before any open, frames are not found (logged only at level 2).
  CK90RawReader fresh;
  EXPECT_EQ(fresh.GetFrameInfo(0), nullptr);
  EXPECT_FALSE(log.Has("<CK90RawReader::GetFrameInfo> <Not opened[0]>"));
}

TEST_F(K90RawReaderPoolThreaded, PartialReadsReadOnlyWhatIsMissing) {
  for (bool unbuffered : {false, true}) {
    ClipFolder folder(unbuffered);
    const fs::path file = folder / "P001.mxf";
    const auto positions = WriteKitMxf(file, K90Clip(kFrames, kChannels, kStart, kSeed));
    FakeClip clip = SingleFileClip(file);
    CK90RawReader reader;
    ASSERT_TRUE(reader.OpenFileEx(&clip, 1));
    const MxfPosInf pos = reader.GetFrameInfo(0)->posInf;
    const Bytes picture = K90Picture(2, kSeed);

    K90PartialRead record;
    ASSERT_TRUE(reader.ReadFramePartial(2, 0, record));  // 0 means 128 bytes
    EXPECT_EQ(record.length, 128u);
    EXPECT_EQ(record.frame, 2);
    // The record's buffer starts at 512 KiB or more, so the later request for 2000 bytes fits and
    // the address can stay the same.
    EXPECT_GE(record.capacity, 524288u);
    EXPECT_EQ(Span(record.data(), 128), Head(picture, 128));
    // This is the file offset of frame 2's first picture byte: the start of its package, plus the
    // picture element's offset in the package, plus the size of that element's key and length.
    const std::uint64_t q = positions[2] + pos.pictureOffset + pos.pictureKeyLengthSize;
    // The record may hold more than was asked for, as a read of whole sectors brings neighbouring
    // bytes along. The checks below are therefore based on this end and not on the 128 bytes
    // requested.
    const std::uint64_t heldEnd = record.fileEnd;
    ASSERT_GE(heldEnd, q + 128);
    const std::uint8_t* bufferBefore = record.buffer.get();

    // Change the picture on disk: only bytes past what the record holds are
    // read again.
    {
      // Opening for input and output keeps the existing contents, and the block closes the stream,
      // so the new bytes are written out before the next partial read.
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(q));
      const Bytes changed(3000, 0x5A);
      f.write(reinterpret_cast<const char*>(changed.data()), 3000);
    }
    ASSERT_TRUE(reader.ReadFramePartial(2, 2000, record));
    EXPECT_EQ(record.buffer.get(), bufferBefore);  // grown in place
    // If only 128 bytes were held, 128 old bytes stay and the other 1872 must be the changed ones.
    // If the first read already went 2000 bytes or more past q, all of them are old and the second
    // comparison is of two empty ranges.
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(heldEnd - q, 2000));
    EXPECT_EQ(Span(record.data(), kept), Head(picture, kept));
    EXPECT_EQ(Span(record.data() + kept, 2000 - kept), Bytes(2000 - kept, 0x5A)) << unbuffered;

    // Another frame starts afresh.
    ASSERT_TRUE(reader.ReadFramePartial(3, 128, record));
    EXPECT_EQ(Span(record.data(), 128), Head(K90Picture(3, kSeed), 128));

    // Bytes past the end of the file are a failure, never data.
    EXPECT_FALSE(reader.ReadFramePartial(5, 10000000, record));
    LogCapture log;
    EXPECT_FALSE(reader.ReadFramePartial(kFrames, 128, record));
    EXPECT_TRUE(log.Has("[ERROR] <CK90RawReader::ReadFramePartial> <Read request error[6]>"));
  }
}

TEST_F(K90RawReaderPoolThreaded, FramesPastFourGigabytesOfASparseFile) {
  // A kit file's header, then fill up past 4 GiB, then its content packages.
  const Bytes whole = ReadBytes(file_);
  CMxfValidator validator;
  ASSERT_TRUE(validator.Validate(file_.wstring()));
  const MxfPosInf pos = validator.GetPosInf();
  const std::uint64_t gap = (std::uint64_t{9} << 29) + 12345;  // 4.5 GiB and an odd bit
  for (bool unbuffered : {false, true}) {
    ClipFolder folder(unbuffered);
    const fs::path sparse = folder / "S001.mxf";
    {
      std::ofstream out(sparse, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(pos.firstEssenceOffset));
      Bytes fill = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00, 0x88};
      // The length is written with its high byte first. The gap is 4831838208 + 12345 =
      // 4831850553, so the eight bytes are 00 00 00 01 20 00 30 39.
      for (int i = 7; i >= 0; --i) fill.push_back(static_cast<std::uint8_t>(gap >> (8 * i)));
      out.write(reinterpret_cast<const char*>(fill.data()), static_cast<std::streamsize>(fill.size()));
      // Seeking past the end and writing there leaves a hole that reads as zeros, so on a file
      // system with sparse files the gap takes next to no disk space.
      out.seekp(static_cast<std::streamoff>(pos.firstEssenceOffset + fill.size() + gap));
      // Just the content packages are copied, back to back. What followed them in the kit file is
      // left out, so the reader must find the frames without it.
      out.write(reinterpret_cast<const char*>(whole.data() + pos.firstEssenceOffset),
                static_cast<std::streamsize>(std::uint64_t{pos.contentPackageSize} * kFrames));
      ASSERT_TRUE(out.good());
    }
    FakeClip clip = SingleFileClip(sparse);
    CK90RawReader reader;
    ASSERT_TRUE(reader.OpenFileEx(&clip, 2));
    // This makes sure the test does its job: an offset above 4294967296 no longer fits in 32 bits,
    // so a narrowed offset in the read path would fetch the wrong bytes.
    EXPECT_GT(reader.GetFrameInfo(0)->posInf.firstEssenceOffset, std::uint64_t{1} << 32);
    for (int f : {0, 5, 2}) ExpectFrame(reader, f, f, kSeed, kStart);
    K90PartialRead record;
    ASSERT_TRUE(reader.ReadFramePartial(5, 300, record));
    EXPECT_EQ(Span(record.data(), 300), Head(K90Picture(5, kSeed), 300));
  }
}

TEST(K90File, RefusedUnbufferedOpenFallsBackToBuffered) {
  // procfs refuses O_DIRECT: the file is read buffered.
  CK90File file;
  ASSERT_TRUE(file.Open(L"/proc/self/stat", true));
  EXPECT_FALSE(file.IsUnbuffered());
  char buf[64] = {};
  // ReadAt returns the number of bytes read; a file that did not open gives -1 below, which keeps
  // a failure apart from an empty read.
  EXPECT_GT(file.ReadAt(0, buf, sizeof buf), 0);
  CK90File missing;
  EXPECT_FALSE(missing.Open(L"/nonexistent/file", true));
  EXPECT_EQ(missing.ReadAt(0, buf, sizeof buf), -1);
}

TEST(K90File, SectorSizeOfPaths) {
  testsupport::TempDir dir;
  WriteBytes(dir / "f.bin", Bytes(10, 0));
  EXPECT_EQ(CK90RawReader::GetSectorSize((dir / "missing.bin").wstring()), 0u);
  fs::create_symlink(dir / "f.bin", dir / "link.bin");
  LogCapture log;
  EXPECT_EQ(CK90RawReader::GetSectorSize((dir / "link.bin").wstring()), 0u);
  EXPECT_TRUE(log.Has("Found linked path " + (dir / "link.bin").string()));

  // A removable drive is read buffered; a fixed one with 512-byte sectors
  // unbuffered; an unusual block size buffered.
  testsupport::TempDir root;
  testsupport::FakeDriveTree tree(root.path());
  // The numbers tie the mounts below to these disks: partition 8:17 belongs to sdy, whose own
  // number is 8:16, and 8:1 belongs to sdz at 8:0.
  tree.AddDisk("sdz", 8, 0, "ACME", "Card", true);
  tree.AddDisk("sdy", 8, 16, "ACME", "Disk", false);
  const fs::path queue = tree.sysfs() / "devices" / "pci0000:00" / "host-sdy" / "block" / "sdy" / "queue";
  fs::create_directories(queue);
  const fs::path canonical = fs::canonical(dir.path());
  tree.AddMount(canonical, 8, 17, "ext4", "/dev/sdy1");
  platform::os::ScopedDriveRoots roots(tree.roots());
  // The temporary stream truncates the file and closes it at the end of the statement, so the new
  // value is complete on disk before the next call looks it up.
  std::ofstream(queue / "logical_block_size") << "512\n";
  EXPECT_EQ(CK90RawReader::GetSectorSize((canonical / "f.bin").wstring()), 512u);
  std::ofstream(queue / "logical_block_size") << "520\n";
  EXPECT_EQ(CK90RawReader::GetSectorSize((canonical / "f.bin").wstring()), 0u);
  tree.AddMount(canonical, 8, 1, "vfat", "/dev/sdz1");
  EXPECT_EQ(CK90RawReader::GetSectorSize((canonical / "f.bin").wstring()), 0u);
}

}  // namespace
