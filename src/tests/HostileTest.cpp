// Hostile pairs: huge lengths, sizes of 0 and 2^32 - 1, keys where their
// fields would lie outside the header, truncated headers, another writer's
// MXF. Each ends with its code or status; none crashes (ASan) or allocates
// more than a fixed amount beside the job's three buffers.
#include "AllocationCount.h"
#include "OrvendUnit.h"
#include "OrvendTestSupport.h"

#include <cstdlib>
#include <cstring>

using namespace orvendtest;
using recorder::Options;
using recorder::Recording;

namespace {

constexpr std::size_t kMiB = 1048576;

void PutBe(std::uint8_t* p, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) p[i] = static_cast<std::uint8_t>(value);
}

// A recording whose header partition is exactly 1 MiB: the index segment's
// length says so, and the bytes behind it up to 1 MiB are zero but for the
// keys placed at their offsets from the end.
Bytes MebibyteHeaderStream(const Recording& rec, std::uint64_t units,
                           const std::vector<std::pair<std::size_t, std::uint8_t>>& keysFromEnd) {
  const std::size_t io = rec.layout().indexOffset;
  Bytes stream(rec.header().begin(), rec.header().begin() + static_cast<std::ptrdiff_t>(io + 512));
  PutBe(stream.data() + io + 17, kMiB - (io + 512), 3);
  stream.resize(kMiB, 0);
  for (const auto& [fromEnd, kind] : keysFromEnd) {
    const std::uint8_t key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                  0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, kind, 0x00};
    std::memcpy(stream.data() + kMiB - fromEnd, key, 16);
  }
  for (std::uint64_t n = 0; n < units; ++n) {
    const Bytes unit = rec.editUnit(n);
    stream.insert(stream.end(), unit.begin(), unit.end());
  }
  return stream;
}

}  // namespace

TEST(OrvendHostile, EachEndsWithItsCodeAndAllocatesAFixedAmount) {
  struct Hostile {
    const char* name;
    // Writes the pair into the folder; returns the reserve path.
    std::function<fs::path(const fs::path&)> make;
    int code;    // raised, or 0
    int status;  // returned when nothing is raised
    std::uint64_t targetSize;
  };
  const Recording rec;
  const std::size_t io = rec.layout().indexOffset;
  const std::size_t hl = rec.header().size();
  auto patched = [&](std::size_t at, std::uint64_t value, int bytes) {
    return [&, at, value, bytes](const fs::path& dir) {
      Bytes stream = rec.stream(12);
      PutBe(stream.data() + at, value, bytes);
      return WritePair(dir, stream, hl + 10 * kUnit + 5000, 0).reserve;
    };
  };
  Options noPackage;
  noPackage.materialPackage = false;
  Options noTracks;
  noTracks.timelineTracks = false;
  Options noDescriptor;
  noDescriptor.pictureDescriptor = false;
  const Recording withoutPackage(noPackage), withoutTracks(noTracks), withoutDescriptor(noDescriptor);
  auto mebibyte = [](const Recording& r, std::vector<std::pair<std::size_t, std::uint8_t>> keys) {
    return [&r, keys](const fs::path& dir) {
      const Bytes stream = MebibyteHeaderStream(r, 6, keys);
      return WritePair(dir, stream, kMiB + 2 * kUnit + 5000, 0).reserve;
    };
  };

  const Hostile cases[] = {
      {"index length 2^24 - 1", patched(io + 17, 0xFFFFFF, 3), 7, 0, 0},
      {"EditUnitByteCount 0", patched(io + 80, 0, 4), 7, 0, 0},
      // No reserve start within 2^32 - 1 bytes: nothing is kept.
      {"EditUnitByteCount 2^32 - 1", patched(io + 80, 0xFFFFFFFF, 4), 0, 9, hl + io + 48},
      {"truncated header",
       [&](const fs::path& dir) { return WritePair(dir, rec.header(), 3000, 0).reserve; }, 7, 0, 0},
      {"header without its index segment's block",
       [&](const fs::path& dir) { return WritePair(dir, rec.header(), io + 100, 0).reserve; }, 7, 0, 0},
      // Set keys in the last bytes of a 1 MiB header: their fields would lie
      // outside it, so they are not found, or left alone.
      {"durations' keys at the end of a 1 MiB header",
       mebibyte(rec, {{16, 0x0F}, {40, 0x14}, {64, 0x11}, {90, 0x0F}, {120, 0x11}}), 0, 10,
       kMiB + 4 * kUnit + io + 48},
      {"Material Package key at the end of a 1 MiB header", mebibyte(withoutPackage, {{16, 0x36}}), 11, 0, 0},
      {"Timeline Track key at the end of a 1 MiB header", mebibyte(withoutTracks, {{60, 0x3B}}), 12, 0, 0},
      {"descriptor key at the end of a 1 MiB header", mebibyte(withoutDescriptor, {{170, 0x27}}), 13, 0, 0},
  };

  for (const Hostile& h : cases) {
    SCOPED_TRACE(h.name);
    testsupport::TempDir dir;
    const fs::path reserve = h.make(dir.path());
    const auto names = Names(dir.path());
    ClipRecovery job((dir / "out.mxf").wstring(), reserve.wstring());
    RecordingSink sink;
    job.setCallback(&sink);
    int status = -1, code = 0;
    testing::internal::CaptureStdout();
    AllocationCount count;
    try {
      status = job.doClipRecovery();
    } catch (const ClipRecoveryException& e) {
      code = e.code();
    }
    count.stop();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, h.code);
    if (h.code != 0) {
      EXPECT_EQ(Names(dir.path()), names);
    } else {
      EXPECT_EQ(status, h.status);
      EXPECT_EQ(fs::file_size(dir / "out.mxf"), h.targetSize);
    }
    EXPECT_LT(count.largest(), 64u * 1024) << "no allocation follows a size from the file";
    EXPECT_LT(count.total(), 512u * 1024);
  }
}

TEST(OrvendHostile, KeysAtTheEndOfAMebibyteHeaderAreLeftAlone) {
  testsupport::TempDir dir;
  const Recording rec;
  const Bytes stream = MebibyteHeaderStream(rec, 6, {{16, 0x0F}, {40, 0x14}, {64, 0x11}, {100, 0x2F}, {150, 0x37}});
  const Pair p = WritePair(dir.path(), stream, kMiB + 2 * kUnit + 5000, 0);
  const Outcome out = Recover(p.target, p.reserve);
  ASSERT_FALSE(out.threw) << out.what;
  EXPECT_EQ(out.status, 10);
  const std::string got = testsupport::ReadFile(p.target);
  ASSERT_EQ(got.size(), kMiB + 4 * kUnit + rec.layout().indexOffset + 48);
  // The last 200 bytes of the header are as recorded.
  EXPECT_EQ(got.compare(kMiB - 200, 200, reinterpret_cast<const char*>(stream.data()) + kMiB - 200, 200), 0);
}

TEST(OrvendHostile, AnotherWritersMxf) {
  ORVEND_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  const auto [rc, log] = RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi "
                                    "-i testsrc=size=2048x1080:rate=25 -t 0.2 -c:v mpeg2video -f mxf " +
                                    Quote(dir / "A001.mxf") + " 2>&1");
  ASSERT_EQ(rc, 0) << log;
  recorder::writeFile(dir / "A001.rsv", {});
  const auto names = Names(dir.path());
  const Outcome out = Recover(dir / "out.mxf", dir / "A001.rsv");
  ASSERT_TRUE(out.threw);
  // Its index segments do not open a 512-byte block of the header: no
  // valid header partition.
  EXPECT_EQ(out.code, 7);
  EXPECT_EQ(Names(dir.path()), names);
}
