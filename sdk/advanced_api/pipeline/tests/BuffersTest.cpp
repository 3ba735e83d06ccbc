// Frame buffers, their layouts, and the buffer pool.
#include "PipelineTestSupport.h"
#include "grvn/Driver.h"
#include "pipeline/Buffers.h"
#include "mxf/K90RawReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Reorders the arguments for the aggregate: kind sits between bits and layout there, but is last
// here because most rows can leave it 0, which stands for integer samples in these tables.
VideoFrameFormat Format(std::uint32_t w, std::uint32_t h, std::uint32_t bits, std::uint32_t model,
                        std::uint32_t layout, std::uint32_t kind = 0) {
  return VideoFrameFormat{w, h, bits, kind, layout, model, 0, 0.0f};
}

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The library's frame object: counts its releases.
class CountingFrame : public IQuarroFrame {
 public:
  // Only counts and frees nothing, so the test can keep the frame on the stack and read the count
  // afterwards.
  void Release() override { ++releases; }
  int releases = 0;
};

}  // namespace

// One row of the layout table: the format to set, the bytes of the whole block, and where each of
// the three planes starts and how long it is.
struct LayoutCase {
  const char* label;
  VideoFrameFormat format;
  std::uint32_t block;
  std::uint32_t offset[3];
  std::uint32_t size[3];
};

class BufferLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BufferLayout, PlanesLieInOneAlignedBlock) {
  const LayoutCase& c = GetParam();
  CBufVideo b;
  ASSERT_TRUE(b.SetFormat(c.format));
  std::uint8_t* base = b.GetPlane(0);
  ASSERT_NE(base, nullptr);
  // The block starts at a multiple of 256; within it each plane starts at a multiple of 16.
  EXPECT_EQ(Address(base) % 256, 0u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Address(b.GetPlane(i)) - Address(base), c.offset[i]);
    EXPECT_EQ(b.GetPlaneSize(i), c.size[i]);
    EXPECT_EQ(c.offset[i] % 16, 0u);
  }
  EXPECT_EQ(b.GetPlaneCount(), 3u);
  // The whole block is addressable (ASan sees a write past it).
  base[c.block - 1] = 1;
  VideoFrameFormat stored;
  b.GetFormat(&stored);
  EXPECT_EQ(stored, c.format);
}

// One full-size plane of two-byte samples: 2 x 1920 x 1080 = 4147200 bytes. Ten-bit samples take
// two bytes as well, so the first two rows share it.
constexpr std::uint32_t kS = 2u * 1920u * 1080u;

INSTANTIATE_TEST_SUITE_P(
    Table, BufferLayout,
    ::testing::Values(
        LayoutCase{"Rgb444Ten", Format(1920, 1080, 10, 0, 1), 3 * kS, {0, kS, 2 * kS}, {kS, kS, kS}},
        LayoutCase{"YCbCr444", Format(1920, 1080, 16, 1, 1), 3 * kS, {0, kS, 2 * kS}, {kS, kS, kS}},
        // S = 1000: 1008 + 2 x 512.
        LayoutCase{"YCbCr422", Format(500, 1, 16, 1, 2), 2032, {0, 1008, 1520}, {1000, 500, 500}},
        // Float samples, S = 4 x 3 x 1 = 12: every plane at a multiple of 16.
        LayoutCase{"FloatOdd", Format(3, 1, 32, 0, 1, 1), 48, {0, 16, 32}, {12, 12, 12}}),
    [](const auto& info) { return std::string(info.param.label); });

// A refused SetFormat must change nothing: format, plane address and plane size are compared after
// each attempt.
TEST(Buffers, UnknownLayoutAndOversizedPicturesAreRefused) {
  CBufVideo b(Format(8, 4, 16, 1, 2));
  const VideoFrameFormat first = Format(8, 4, 16, 1, 2);
  std::uint8_t* plane0 = b.GetPlane(0);
  ASSERT_NE(plane0, nullptr);
  VideoFrameFormat stored;

  // The last entry has planes of 65535 x 16384 x 2 = 2147450880 bytes, which fit in 32 bits, while
  // three of them make 6442352640, which do not.
  for (const auto& refused : {Format(8, 4, 16, 0, 2), Format(8, 4, 16, 2, 1), Format(8, 4, 16, 1, 0),
                              // 4 x 65535 x 65535 bytes a plane: more than 32 bits.
                              Format(65535, 65535, 32, 0, 1, 1), Format(65535, 65535, 32, 1, 2, 1),
                              // A plane that fits, a block of three that does not.
                              Format(65535, 16384, 16, 0, 1)}) {
    EXPECT_FALSE(b.SetFormat(refused));
    b.GetFormat(&stored);
    EXPECT_EQ(stored, first);
    EXPECT_EQ(b.GetPlane(0), plane0);  // the old layout is intact
    // 8 x 4 samples of two bytes.
    EXPECT_EQ(b.GetPlaneSize(0), 64u);
  }
}

// Three planes mean indexes 0 to 2, so 3 is the first one outside.
TEST(Buffers, PlaneIndexPastTheCountGivesNothing) {
  CBufVideo b(Format(4, 4, 8, 0, 1));
  EXPECT_EQ(b.GetPlane(3), nullptr);
  EXPECT_EQ(b.GetPlaneSize(3), 0u);
  CBuf empty(0);
  EXPECT_EQ(empty.GetPlaneCount(), 0u);
  EXPECT_EQ(empty.GetPlane(0), nullptr);
}

// Reserve keeps its block for a request below the capacity and replaces it from equality on.
TEST(Buffers, ReserveReallocatesFromTheCapacityOn) {
  CBufAlign block;
  ASSERT_TRUE(block.Reserve(1000));
  std::uint8_t* first = block.Data();
  EXPECT_EQ(block.Capacity(), 1000u);
  ASSERT_TRUE(block.Reserve(500));  // below: only the used size
  EXPECT_EQ(block.Data(), first);
  EXPECT_EQ(block.Capacity(), 1000u);
  EXPECT_EQ(block.Size(), 500u);
  // The address is not compared with the old one, since an allocator may hand the same address out
  // again.
  ASSERT_TRUE(block.Reserve(1000));  // equal: a new block of exactly that size
  EXPECT_EQ(block.Capacity(), 1000u);
  EXPECT_EQ(block.Size(), 1000u);
  EXPECT_EQ(Address(block.Data()) % 256, 0u);
  // Touches the last byte, so a memory checker would notice a block that is too short.
  block.Data()[999] = 0;
  ASSERT_TRUE(block.Reserve(0));
  EXPECT_EQ(block.Size(), 0u);
}

// CBufVideo keeps its own timecode, while CBufVideoRaw reads and writes the item it wraps.
TEST(Buffers, VideoTimecodeWords) {
  CBufVideo b;
  EXPECT_TRUE(b.SetTimecode(0x01020304));
  EXPECT_EQ(b.GetTimecode(), 0x01020304);

  auto item = std::make_shared<CK90BufItemV>();
  std::uint8_t data[32] = {};
  item->m_data = data;
  item->m_size = 32;
  item->m_timecode = 0x11223344;
  CBufVideoRaw raw(item);
  EXPECT_EQ(raw.GetPlaneCount(), 1u);
  EXPECT_EQ(raw.GetPlane(0), data);
  EXPECT_EQ(raw.GetPlaneSize(0), 32u);
  EXPECT_EQ(raw.GetTimecode(), 0x11223344);
  EXPECT_TRUE(raw.SetTimecode(0x55));
  // Read from the item and not from the buffer, which proves that the write went through.
  EXPECT_EQ(item->m_timecode, 0x55u);
  EXPECT_TRUE(raw.SetFormat(Format(4, 4, 16, 0, 0)));
  EXPECT_EQ(raw.GetPlane(0), data);  // the item's data stays the plane

  CBufVideoRaw none(nullptr);
  // Without an item there is nowhere to keep a timecode: reading gives 0 and setting is refused.
  EXPECT_EQ(none.GetTimecode(), 0);
  EXPECT_FALSE(none.SetTimecode(1));
}

// One row for a library picture: its pixel type and size, the format given to the buffer, and the
// expected offset and size of each plane inside the picture.
struct FileIoCase {
  const char* label;
  std::uint32_t pixelType;
  std::uint32_t width;
  std::uint32_t height;
  VideoFrameFormat format;
  std::int64_t offset[3];  // -1: no plane
  std::uint32_t size[3];
};

class BufferFileIo : public ::testing::TestWithParam<FileIoCase> {};

// Only addresses and sizes are compared and no sample is touched, so 64 bytes of picture serve
// even the row that expects a plane of 40 x 128 x 3 = 15360 bytes.
TEST_P(BufferFileIo, PlanesPointIntoTheLibraryFrame) {
  const FileIoCase& c = GetParam();
  std::vector<std::uint8_t> picture(64);
  CountingFrame frame;
  QuarroFrameInfo info;
  info.frame = &frame;
  info.data = picture.data();
  info.width = c.width;
  info.height = c.height;
  info.pixelType = c.pixelType;
  {
    // The inner scope ends the buffer's life before the final count: no release while it lives,
    // exactly one once it is gone.
    CBufVideoFileIO b(info);
    EXPECT_EQ(b.GetPlaneCount(), 3u);
    EXPECT_TRUE(b.SetFormat(c.format));
    for (std::uint32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      if (c.offset[i] < 0) {
        EXPECT_EQ(b.GetPlane(i), nullptr);
      } else {
        EXPECT_EQ(Address(b.GetPlane(i)) - Address(picture.data()), static_cast<std::uint64_t>(c.offset[i]));
      }
      EXPECT_EQ(b.GetPlaneSize(i), c.size[i]);
    }
    VideoFrameFormat stored;
    b.GetFormat(&stored);
    EXPECT_EQ(stored, c.format);
    EXPECT_EQ(frame.releases, 0);
  }
  EXPECT_EQ(frame.releases, 1);  // the buffer owned the frame
}

// P = 4 x 2 = 8 pixels; S of a 16-bit format of that size = 16.
INSTANTIATE_TEST_SUITE_P(
    Table, BufferFileIo,
    ::testing::Values(
        FileIoCase{"Rotated200", 0x200, 4, 2, Format(4, 2, 16, 0, 1), {32, 0, 16}, {16, 16, 16}},
        FileIoCase{"Rotated201", 0x201, 4, 2, Format(4, 2, 16, 0, 1), {32, 0, 16}, {16, 16, 16}},
        FileIoCase{"Planar200A", 0x200A, 4, 2, Format(4, 2, 16, 1, 2), {0, 16, 24}, {16, 8, 8}},
        FileIoCase{"Planar200B", 0x200B, 4, 2, Format(4, 2, 16, 1, 2), {0, 24, 16}, {16, 8, 8}},
        FileIoCase{"SemiPlanar", 0x2009, 4, 2, Format(4, 2, 16, 1, 4), {0, 16, 16}, {16, 16, 16}},
        // 1920 wide: 40 groups of 128 bytes a line.
        FileIoCase{"Packed1002", 0x1002, 1920, 3, Format(1920, 3, 10, 1, 5), {0, -1, -1}, {40 * 128 * 3, 0, 0}},
        FileIoCase{"Eight1006", 0x1006, 4, 2, Format(4, 2, 16, 0, 7), {0, -1, -1}, {64, 0, 0}},
        FileIoCase{"Eight1008", 0x1008, 4, 2, Format(4, 2, 16, 0, 7), {0, -1, -1}, {64, 0, 0}},
        FileIoCase{"Four405", 0x405, 4, 2, Format(4, 2, 8, 0, 8), {0, -1, -1}, {32, 0, 0}},
        FileIoCase{"Four407", 0x407, 4, 2, Format(4, 2, 8, 0, 8), {0, -1, -1}, {32, 0, 0}},
        // An unknown pixel type: the format is stored, the planes stay.
        FileIoCase{"Unknown", 0x9999, 4, 2, Format(4, 2, 16, 0, 1), {-1, -1, -1}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.label); });

// 70000 x 70000 is 4900000000 pixels, past the 32-bit limit of 4294967295 even before the bytes of
// each pixel are counted. SetFormat still succeeds; the planes are what is missing, and the
// timecode works without them.
TEST(Buffers, FileIoSizesBeyondThirtyTwoBitsGiveNoPlanes) {
  std::uint8_t byte = 0;
  QuarroFrameInfo info;
  info.data = &byte;
  info.width = 70000;
  info.height = 70000;
  info.pixelType = 0x1006;
  CBufVideoFileIO b(info);
  EXPECT_TRUE(b.SetFormat(Format(70000, 70000, 16, 0, 7)));
  EXPECT_EQ(b.GetPlane(0), nullptr);
  EXPECT_EQ(b.GetPlaneSize(0), 0u);
  EXPECT_EQ(b.GetTimecode(), 0);
  EXPECT_TRUE(b.SetTimecode(9));
  EXPECT_EQ(b.GetTimecode(), 9);
}

// Covers the three audio buffers: one that owns its memory and can be resized, and two that wrap
// blocks or an item filled elsewhere and refuse a new sample count.
TEST(Buffers, AudioPlanesAndSampleCounts) {
  CBufAudio a(3, AudioFrameFormat{1, 48000, 3, 24});
  ASSERT_TRUE(a.SetSampleCount(2002));
  EXPECT_EQ(a.GetSampleCount(), 2002u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    // 2002 samples of 3 bytes are 6006 bytes. Audio planes follow each other without padding, so
    // plane 2 starts at 12012.
    EXPECT_EQ(a.GetPlaneSize(i), 6006u);
    EXPECT_EQ(Address(a.GetPlane(i)) - Address(a.GetPlane(0)), i * 6006u);
  }
  // The last byte of the last plane, the end of the whole block.
  a.GetPlane(2)[6005] = 0;
  AudioFrameFormat f;
  a.GetFormat(&f);
  EXPECT_EQ(f.blockSize, 3u);

  // Two blocks of 6000 bytes with 3 bytes a sample: 2000 samples.
  auto b1 = std::make_shared<GRVNDefaultBuffer>();
  auto b2 = std::make_shared<GRVNDefaultBuffer>();
  b1->setLength(6000);
  b2->setLength(6000);
  CBufAudioMXF mxf({b1, b2});
  EXPECT_TRUE(mxf.SetFormat(AudioFrameFormat{1, 48000, 3, 24}));
  EXPECT_EQ(mxf.GetPlaneCount(), 2u);
  EXPECT_EQ(mxf.GetPlane(1), b2->data());
  // Derived from the block length, 6000 / 3, because nobody has told the buffer a count.
  EXPECT_EQ(mxf.GetSampleCount(), 2000u);
  EXPECT_FALSE(mxf.SetSampleCount(10));
  CBufAudioMXF none({});
  none.SetFormat(AudioFrameFormat{1, 48000, 3, 24});
  EXPECT_EQ(none.GetSampleCount(), 0u);
  // No format has been set, so there is no block size to divide by; the count is 0.
  CBufAudioMXF noBlockSize({b1});
  EXPECT_EQ(noBlockSize.GetSampleCount(), 0u);

  auto item = std::make_shared<CK90BufItemA>();
  std::uint8_t ch0[30] = {};
  std::uint8_t ch1[30] = {};
  item->m_channels = 2;
  item->m_capacity = 1;  // sizes known for channel 0 only
  item->m_channelData[0] = ch0;
  item->m_channelData[1] = ch1;
  item->m_channelBytes[0] = 30;
  item->m_channelBytes[1] = 30;
  CBufAudioRaw raw(item);
  raw.SetFormat(AudioFrameFormat{1, 48000, 3, 24});
  // The plane count follows the channels and the plane sizes follow the capacity, so channel 1 has
  // an address but size 0.
  EXPECT_EQ(raw.GetPlaneCount(), 2u);
  EXPECT_EQ(raw.GetPlane(1), ch1);
  EXPECT_EQ(raw.GetPlaneSize(0), 30u);
  EXPECT_EQ(raw.GetPlaneSize(1), 0u);
  // 30 bytes of 3-byte samples.
  EXPECT_EQ(raw.GetSampleCount(), 10u);
  EXPECT_FALSE(raw.SetSampleCount(10));
  CBufAudioRaw empty(nullptr);
  EXPECT_EQ(empty.GetPlaneCount(), 0u);
  EXPECT_EQ(empty.GetSampleCount(), 0u);
}

// Free buffers queue up: b was released before a and so comes out first.
TEST(Buffers, PoolReusesFirstReleasedFirstAndIgnoresStrangers) {
  CBufVideoPool pool(3);
  IBuf* a = pool.Acquire();
  IBuf* b = pool.Acquire();
  IBuf* c = pool.Acquire();
  ASSERT_TRUE(a && b && c);
  pool.Release(b);
  pool.Release(a);
  // If this second release were queued, a would come out again below in the place where c is
  // expected.
  pool.Release(a);  // already back
  CBufVideo stranger;
  pool.Release(&stranger);
  pool.Release(nullptr);
  EXPECT_EQ(pool.Acquire(), b);
  EXPECT_EQ(pool.Acquire(), a);
  pool.Release(c);
  EXPECT_EQ(pool.Acquire(), c);

  VideoFrameFormat f;
  // With no buffer to ask, the pool reports a default format.
  CBufVideoPool empty(0);
  empty.GetFormat(&f);
  EXPECT_EQ(f, VideoFrameFormat{});
  EXPECT_EQ(pool.GetTimecode(), 0);
  EXPECT_FALSE(pool.SetTimecode(1));
}

// The pool has a single buffer, so the second AcquireShared can succeed only if the last of the
// two holders gave it back. Had it not come back, the call would wait.
TEST(Buffers, SharedPoolBuffersGoBackWithTheirLastHolder) {
  CBufVideoPool pool(1);
  {
    std::shared_ptr<IBuf> held = AcquireShared(pool);
    ASSERT_TRUE(held);
    std::shared_ptr<IBuf> copy = held;
  }
  std::shared_ptr<IBuf> again = AcquireShared(pool);
  EXPECT_TRUE(again);
}

TEST(BuffersThreaded, TheFourthAcquireWaitsForARelease) {
  CBufVideoPool pool(3);
  std::vector<IBuf*> taken = {pool.Acquire(), pool.Acquire(), pool.Acquire()};
  std::atomic<IBuf*> fourth{nullptr};
  std::thread waiter([&] { fourth = pool.Acquire(); });
  // Gives a wrongly returning Acquire time to show itself. A waiter that starts late cannot fail
  // the test, only weaken it.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fourth.load(), nullptr);
  pool.Release(taken[1]);
  waiter.join();
  // All three buffers were out, so the one released is the only one the waiter can get.
  EXPECT_EQ(fourth.load(), taken[1]);
}

// A pool must not change the layout under a buffer someone still holds, so SetFormat waits until
// all three are back.
TEST(BuffersThreaded, PoolFormatWaitsUntilEveryBufferIsBack) {
  CBufVideoPool pool(3);
  pool.SetFormat(Format(16, 16, 16, 0, 1));
  IBuf* held = pool.Acquire();
  std::atomic<bool> formatted{false};
  std::thread formatter([&] {
    pool.SetFormat(Format(32, 32, 16, 1, 2));
    formatted = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(formatted.load());
  pool.Release(held);
  formatter.join();
  VideoFrameFormat f;
  pool.GetFormat(&f);
  EXPECT_EQ(f, Format(32, 32, 16, 1, 2));
  // Nothing is released inside the loop, so the three turns reach three different buffers and show
  // that each got the new format.
  for (int i = 0; i < 3; ++i) {
    IBuf* b = pool.Acquire();
    EXPECT_EQ(b->GetPlaneSize(1), 1024u);  // 4:2:2 of 2 x 32 x 32
  }
}

// Cancel is permanent for the pool: present waiters get null, and so do later calls, even with a
// buffer back in it.
TEST(BuffersThreaded, ACancelledPoolReleasesItsWaiters) {
  CBufVideoPool pool(1);
  IBuf* only = pool.Acquire();
  ASSERT_NE(only, nullptr);
  std::atomic<int> answered{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      if (pool.Acquire() == nullptr) ++answered;
    });
  // The result does not depend on this pause: a waiter that reaches Acquire after the Cancel gets
  // null too.
  std::this_thread::sleep_for(20ms);
  pool.Cancel();
  for (auto& w : waiters) w.join();
  EXPECT_EQ(answered.load(), 2);
  pool.Release(only);
  EXPECT_EQ(pool.Acquire(), nullptr);
  EXPECT_FALSE(AcquireShared(pool));
}

// A picture large enough to be mapped on its own: a block that was given back
// to the system comes back zeroed, so a mark that survives shows reuse.
TEST(Buffers, RecyclerReusesALetGoPictureAndNeverAHeldOne) {
  // Each plane has 4096 x 2160 x 2 = 17694720 bytes, so the mark lies well inside plane 1.
  CBufVideoRecycler recycler(Format(4096, 2160, 16, 0, 1), 4);
  constexpr std::uint32_t kMarkAt = 3'000'000;
  std::uint8_t* first = nullptr;
  {
    const auto a = recycler.Take();
    ASSERT_EQ(a->GetPlaneSize(0), 4096u * 2160u * 2u);
    first = a->GetPlane(1);
    first[kMarkAt] = 0x5A;
  }
  const auto again = recycler.Take();
  // Checked before the mark is read: at another address the mark would say nothing about reuse.
  ASSERT_EQ(again->GetPlane(1), first);
  EXPECT_EQ(again->GetPlane(1)[kMarkAt], 0x5A);
  const auto other = recycler.Take();  // the first is still held
  EXPECT_NE(other->GetPlane(1), first);
  EXPECT_EQ(other->GetPlaneSize(1), again->GetPlaneSize(1));
}

// Pictures may be held longer than the recycler lives, so what their release needs must not belong
// to the recycler alone. One picture is returned before the recycler goes and one after.
TEST(Buffers, RecycledPicturesOutliveTheirRecycler) {
  std::shared_ptr<CBufVideo> kept;
  {
    CBufVideoRecycler recycler(Format(64, 8, 16, 0, 1), 1);
    kept = recycler.Take();
    recycler.Take();  // given back at once
  }
  kept->GetPlane(0)[0] = 1;  // still the holder's
  kept.reset();               // goes to the shelf the deleter holds, then away with it
}

// Each worker fills its picture with a mark of its own and looks for foreign bytes afterwards; a
// picture handed to two holders at once would show up as a clash.
TEST(BuffersThreaded, RecyclerHandsEachPictureToOneHolderAtATime) {
  CBufVideoRecycler recycler(Format(64, 64, 16, 0, 1), 2);
  std::atomic<int> clashes{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const auto p = recycler.Take();
        // Worker t uses the marks from t x 50 to t x 50 + 49, so worker 3 ends at 199. The ranges
        // do not overlap and fit in a byte.
        const auto mark = static_cast<std::uint8_t>(t * 50 + i % 50);
        std::uint8_t* plane = p->GetPlane(0);
        std::fill(plane, plane + p->GetPlaneSize(0), mark);
        // Invites another worker to run between filling and checking, when a shared picture would
        // be overwritten.
        std::this_thread::yield();
        if (std::any_of(plane, plane + p->GetPlaneSize(0), [mark](std::uint8_t v) { return v != mark; }))
          ++clashes;
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(clashes.load(), 0);
}
