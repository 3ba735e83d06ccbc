// Rebuilding interrupted recordings: how many units are kept, the status the
// scan ends with, and what the rebuilt file holds.
#include "OrvendTestSupport.h"
#include "OrvendUnit.h"

#include <algorithm>
#include <cstring>

using namespace orvendtest;
using recorder::Options;
using recorder::Recording;

namespace {


// The recording of the cases below: 16 units; the clip file ends 5000 bytes
// into unit 10, the reserve file holds the rest.
struct Case {
  const char* name;
  MXFRational rate;
  std::function<void(std::uint64_t, Bytes&)> damage;  // on the recorded units
  std::uint64_t units;                                // recorded units
  std::size_t cut;                                    // clip file size behind the header
  std::size_t zeroFill;                               // zero bytes behind the reserve's units
  std::size_t reserveTrim;                            // bytes cut off the end of the reserve file
  int status;
  std::uint64_t kept;
};

void SetUmid(Bytes& unit, std::uint8_t value) { std::memset(unit.data() + recorder::kUnitUmidOffset, value, 32); }

}  // namespace

TEST(OrvendRebuild, ScanStatusesAndKeptUnits) {
  const MXFRational r24{24000, 1001}, r25{25, 1}, r50{50, 1};
  const std::size_t cut = 10 * kUnit + 5000;
  auto zeroAt = [](std::size_t at) {
    return [at](std::uint64_t n, Bytes& u) {
      if (n == 13) std::memset(u.data() + at, 0, 64);
    };
  };
  const Case cases[] = {
      // 10 whole units, the cut 11th joined from the reserve's start, 5 good
      // units, zero fill: 16 good, the last one before the zeros dropped.
      {"24000/1001 keeps 12", r24, {}, 16, cut, 2 * kUnit, 0, 2, 12},
      {"25/1 keeps 15", r25, {}, 16, cut, 2 * kUnit, 0, 2, 15},
      {"50/1 rounds 15 down to 14", r50, {}, 16, cut, 2 * kUnit, 0, 2, 14},
      {"reserve ends on a unit boundary", r25, {}, 16, cut, 0, 0, 10, 16},
      {"unit of another package", r25, [](std::uint64_t n, Bytes& u) { if (n == 14) SetUmid(u, 0x5A); }, 16, cut,
       0, 0, 1, 13},
      {"continuity gap", r25,
       [](std::uint64_t n, Bytes& u) {
         if (n == 13) u[recorder::kContinuityOffset] = 0x7F;
       },
       16, cut, 0, 0, 1, 12},
      {"first reserve unit of another package", r25, [](std::uint64_t n, Bytes& u) { if (n == 11) SetUmid(u, 0x5A); },
       16, cut, 0, 0, 4, 9},
      {"first reserve unit with a zero package UMID", r25, [](std::uint64_t n, Bytes& u) { if (n == 11) SetUmid(u, 0); },
       16, cut, 0, 0, 5, 9},
      {"unit cut at the end of the reserve", r25, {}, 15, cut, 0, kUnit - 100000, 3, 14},
      {"missing essence key", r25,
       [](std::uint64_t n, Bytes& u) {
         if (n == 13) u[recorder::kEssenceKeyOffset + 10] ^= 0xFF;
       },
       16, cut, 0, 0, 8, 12},
      {"zeros at 1024", r25, zeroAt(1024), 16, cut, 0, 0, 8, 12},
      {"zeros at 1536", r25, zeroAt(1536), 16, cut, 0, 0, 8, 12},
      {"UMID byte 12 is not compared", r25,
       [](std::uint64_t n, Bytes& u) {
         if (n >= 11) u[recorder::kUnitUmidOffset + 12] ^= 0x01;
       },
       16, cut, 0, 0, 10, 16},
      {"clip file ends on a unit boundary", r25, {}, 16, 10 * kUnit, 0, 0, 10, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    Options o;
    o.editRate = c.rate;
    const Recording rec(o);
    const Bytes stream = Stream(rec, c.units, c.damage);
    const Pair p = WritePair(dir.path(), stream, rec.header().size() + c.cut, c.zeroFill);
    if (c.reserveTrim > 0) fs::resize_file(p.reserve, fs::file_size(p.reserve) - c.reserveTrim);
    const Outcome out = Recover(p.target, p.reserve);
    ASSERT_FALSE(out.threw) << out.what;
    EXPECT_EQ(out.status, c.status);
    ExpectRebuilt(p.target, rec, stream, c.kept, out);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"A001.mxf", "A001.rsv", "A001_rebuilt.mxf"}));
  }
}

TEST(OrvendRebuild, ReserveWithoutSystemItemKeepsTheClipFilesWholeUnits) {
  testsupport::TempDir dir;
  const Recording rec;  // 24000/1001: groups of 4
  const Bytes stream = Stream(rec, 16);
  const Pair p = WritePair(dir.path(), stream, rec.header().size() + 10 * kUnit + 5000, 0);
  // The reserve file starts with bytes that hold no system item.
  recorder::writeFile(p.reserve, Bytes(3 * kUnit, 0x11));
  const Outcome out = Recover(p.target, p.reserve);
  ASSERT_FALSE(out.threw) << out.what;
  EXPECT_EQ(out.status, 9);
  ExpectRebuilt(p.target, rec, stream, 8, out);
}

TEST(OrvendRebuild, ReserveShorterThanAUnitGivesStatus9) {
  testsupport::TempDir dir;
  Options o;
  o.editRate = {25, 1};
  const Recording rec(o);
  const Bytes stream = Stream(rec, 12);
  // The reserve holds the cut unit's rest and a system item, but fewer bytes
  // than one unit.
  const Pair p = WritePair(dir.path(), stream, rec.header().size() + 10 * kUnit + 100000, 0);
  fs::resize_file(p.reserve, kUnit - 1);
  const Outcome out = Recover(p.target, p.reserve);
  ASSERT_FALSE(out.threw) << out.what;
  EXPECT_EQ(out.status, 9);
  ExpectRebuilt(p.target, rec, stream, 10, out);
}

TEST(OrvendRebuild, ReserveOnlyClips) {
  struct ReserveOnly {
    const char* name;
    std::uint64_t firstContinuity;  // of the first unit
    std::uint64_t units;
    int status;
    std::uint64_t kept;
  };
  const ReserveOnly cases[] = {
      {"first unit with continuity count 5", 5, 6, 7, 0},
      {"complete recording", 0, 9, 10, 8},
  };
  for (const ReserveOnly& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const Recording rec;
    const Bytes stream = Stream(rec, c.units, [&](std::uint64_t n, Bytes& u) {
      if (c.firstContinuity != 0) {
        const std::uint64_t cc = n + c.firstContinuity;
        u[recorder::kContinuityOffset] = static_cast<std::uint8_t>(cc >> 8);
        u[recorder::kContinuityOffset + 1] = static_cast<std::uint8_t>(cc);
      }
    });
    // An empty clip file; the reserve file holds the whole recording.
    const Pair p = WritePair(dir.path(), stream, 0, 0);
    const Outcome out = Recover(p.target, p.reserve);
    ASSERT_FALSE(out.threw) << out.what;
    EXPECT_EQ(out.status, c.status);
    ExpectRebuilt(p.target, rec, stream, c.kept, out);
  }
}

TEST(OrvendRebuild, ScanLineAndProgressOrder) {
  testsupport::TempDir dir;
  Options o;
  o.editUnitSize = 4 * 1048576;  // 4 MiB units: the line reports whole mebibytes
  o.editRate = {25, 1};
  const Recording rec(o);
  const Bytes stream = Stream(rec, 9);
  const Pair p = WritePair(dir.path(), stream, rec.header().size() + 3 * o.editUnitSize + 700000, o.editUnitSize);
  const Outcome out = Recover(p.target, p.reserve);
  ASSERT_FALSE(out.threw) << out.what;
  EXPECT_EQ(out.status, 2);
  // Units 4 to 8 scanned, the last one before the zeros dropped.
  EXPECT_NE(out.console.find("4 valid Edit Unit found, size = 16 MBytes, rsv file size = " +
                             std::to_string(fs::file_size(p.reserve) / 1048576) + " MBytes\n"),
            std::string::npos)
      << out.console;
  ExpectRebuilt(p.target, rec, stream, 8, out);

  // 0, 1, the scan's steps, 10, the copy's steps, 95, 96 to 99, 100.
  const std::vector<unsigned>& v = out.progress;
  ASSERT_GE(v.size(), 9u);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  EXPECT_EQ(v[0], 0u);
  EXPECT_EQ(v[1], 1u);
  EXPECT_EQ(std::vector<unsigned>(v.end() - 6, v.end()), (std::vector<unsigned>{95, 96, 97, 98, 99, 100}));
  const auto ten = std::find(v.begin(), v.end(), 10u);
  ASSERT_NE(ten, v.end());
  for (auto it = v.begin() + 1; it + 1 != ten; ++it) EXPECT_EQ(*(it + 1), *it + 1) << "scan steps one by one";
  EXPECT_GT(ten - v.begin(), 2) << "the scan reported steps";
  EXPECT_GT(v.end() - 6 - ten, 1) << "the copy reported steps";
}

TEST(OrvendRebuild, ProgressNeverPassesTheCopysShareWithTwoCopies) {
  // Two copies (clip file, reserve file) each report at their first
  // mebibyte: 127 MiB and 127 MiB in steps of 3 would report 43 times each
  // and pass 95. Units are sparse: only their first 4 KiB are written.
  testsupport::TempDir dir;
  Options o;
  o.editRate = {25, 1};
  o.editUnitSize = 1048576;
  const Recording rec(o);
  recorder::writeSparseInterrupted(rec, 254, 127, 0, 4096, dir / "A001.mxf", dir / "A001.rsv");
  const Outcome out = Recover(dir / "out.mxf", dir / "A001.rsv");
  ASSERT_FALSE(out.threw) << out.what;
  EXPECT_EQ(out.status, 10);
  EXPECT_TRUE(std::is_sorted(out.progress.begin(), out.progress.end()));
  EXPECT_EQ(out.progress.back(), 100u);
  EXPECT_EQ(fs::file_size(dir / "out.mxf"), rec.header().size() + 254 * o.editUnitSize + rec.layout().indexOffset + 48);
}

TEST(OrvendRebuild, SecondRunStartsFromAFreshState) {
  testsupport::TempDir dir;
  const Recording rec;
  const Bytes stream = Stream(rec, 16);
  const Pair p = WritePair(dir.path(), stream, rec.header().size() + 10 * kUnit + 5000, 2 * kUnit);
  RecordingSink sink;
  ClipRecovery job(p.target.wstring(), p.reserve.wstring());
  job.setCallback(&sink);
  testing::internal::CaptureStdout();
  EXPECT_EQ(job.doClipRecovery(), 2);
  fs::rename(p.target, dir / "first.mxf");
  EXPECT_EQ(job.doClipRecovery(), 2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testsupport::ReadFile(dir / "first.mxf").size(), testsupport::ReadFile(p.target).size());
  // Both runs report the same progress from 0.
  ASSERT_EQ(sink.values.size() % 2, 0u);
  const std::size_t half = sink.values.size() / 2;
  EXPECT_EQ(std::vector<unsigned>(sink.values.begin(), sink.values.begin() + static_cast<std::ptrdiff_t>(half)),
            std::vector<unsigned>(sink.values.begin() + static_cast<std::ptrdiff_t>(half), sink.values.end()));
}
