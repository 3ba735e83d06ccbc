// The exported operations: versions, the progress sink, the reserve and
// clip paths, the exception.
#include "OrvendTestSupport.h"
#include "OrvendUnit.h"

#include <array>
#include <cstring>

#include <unistd.h>

using namespace orvendtest;
using recorder::Options;
using recorder::Recording;

namespace {

// What ProductVersion returns when the call wrote nothing, because its buffer starts out zeroed.
const std::array<char, 10> kZero{};

// The size is what the caller claims and not the buffer's real length, so a test can pass 9 while
// ten bytes are there. The call must return the buffer's address whether or not it found a
// version.
std::array<char, 10> ProductVersion(const fs::path& reserve, std::size_t size = 10) {
  std::array<char, 10> buffer{};
  ClipRecovery job(L"unused.mxf", reserve.wstring());
  EXPECT_EQ(job.getProductVersion(buffer.data(), size), buffer.data());
  return buffer;
}

// Header partition key, then zeros, with an Identification key at `at`.
Bytes ShortFileWithKeyAt(std::size_t size, std::size_t at) {
  // The key needs 16 bytes, so `at` may be at most size - 16. Each byte after the key holds the
  // low byte of its own offset, which lets a test tell from the values where they were read.
  Bytes b(size, 0);
  const std::uint8_t partition[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                      0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
  const std::uint8_t identification[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                           0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x30, 0x00};
  std::memcpy(b.data(), partition, 16);
  std::memcpy(b.data() + at, identification, 16);
  for (std::size_t i = at + 16; i < size; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

}  // namespace

TEST(OrvendApi, ProductVersionOfTheRecorder) {
  testsupport::TempDir dir;
  Options o;
  o.productVersion = {2, 1, 0, 7, 1};
  const Recording rec(o);
  // Each of the five numbers takes two bytes, high byte first: 2, 1, 0, 7, 1 becomes 00 02, 00 01,
  // 00 00, 00 07, 00 01.
  const std::array<char, 10> expected{0, 2, 0, 1, 0, 0, 0, 7, 0, 1};

  // From the clip file when it has bytes, else from the reserve file.
  const Pair p = WritePair(dir.path(), Stream(rec, 3), rec.header().size() + kUnit + 10, 0);
  EXPECT_EQ(ProductVersion(p.reserve), expected);
  const Pair only = WritePair(dir.path(), Stream(rec, 3), 0, 0);
  EXPECT_EQ(ProductVersion(only.reserve), expected);
  // A buffer the caller says is too small is left alone.
  EXPECT_EQ(ProductVersion(p.reserve, 9), kZero);
  // Reading changes nothing.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"A001.mxf", "A001.rsv"}));
}

TEST(OrvendApi, ProductVersionNotFoundLeavesTheBufferAlone) {
  const Recording rec;
  struct Files {
    const char* name;
    std::optional<Bytes> clip, reserve;
  };
  Bytes noPartition = rec.header();
  // Byte 13 is 0x02 in a header partition's key. The reserve file of this case still has a good
  // header, so the zeros expected also show that a clip file with bytes in it is not passed over
  // for the reserve file.
  noPartition[13] = 0x03;
  const Files cases[] = {
      {"missing pair", std::nullopt, std::nullopt},
      {"empty pair", Bytes{}, Bytes{}},
      {"empty clip, missing reserve", Bytes{}, std::nullopt},
      {"clip without header partition", noPartition, rec.header()},
      {"shorter than a key", Bytes{0x06, 0x0E, 0x2B}, std::nullopt},
      {"key 97 bytes from the end", ShortFileWithKeyAt(4000, 4000 - 97), std::nullopt},
      {"key 16 bytes from the end", ShortFileWithKeyAt(4000, 4000 - 16), std::nullopt},
  };
  for (const Files& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    if (c.clip) recorder::writeFile(dir / "A001.mxf", *c.clip);
    if (c.reserve) recorder::writeFile(dir / "A001.rsv", *c.reserve);
    EXPECT_EQ(ProductVersion(dir / "A001.rsv"), kZero);
  }
  // The last place a key can be: 98 bytes from the end.
  testsupport::TempDir dir;
  recorder::writeFile(dir / "A001.mxf", ShortFileWithKeyAt(4000, 4000 - 98));
  const std::array<char, 10> tail = ProductVersion(dir / "A001.rsv");
  // The version is the file's last ten bytes here, offsets 3990 to 3999. The first must be 3990
  // mod 256 = 150, so a read from a neighbouring offset would fail.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(static_cast<std::uint8_t>(tail[i]), static_cast<std::uint8_t>(3990 + i));
}

TEST(OrvendApi, LibraryVersion) {
  ClipRecovery job(L"out.mxf", L"A001.rsv");
  EXPECT_EQ(job.getVersion(nullptr, 16), nullptr);
  struct Sized {
    std::size_t size;
    const char* text;
  };
  // The size counts the terminator: 9 holds all eight characters, 8 cuts the text to seven, and 1
  // leaves room for the terminator alone.
  for (const Sized& s : {Sized{16, "1.2.0.13"}, Sized{9, "1.2.0.13"}, Sized{8, "1.2.0.1"}, Sized{4, "1.2"},
                         Sized{1, ""}}) {
    // One byte more than the largest size tried, so that buffer[s.size] is a guard byte inside the
    // array in each case.
    char buffer[17];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(job.getVersion(buffer, s.size), buffer);
    EXPECT_STREQ(buffer, s.text);
    EXPECT_EQ(buffer[s.size], 'x') << "nothing written past size " << s.size;
  }
  char untouched = 'x';
  // With size 0 there is no room even for a terminator, so the one byte must stay as it was.
  EXPECT_EQ(job.getVersion(&untouched, 0), &untouched);
  EXPECT_EQ(untouched, 'x');
}

TEST(OrvendApi, ProgressSinks) {
  testsupport::TempDir dir;
  const Recording rec;
  const Pair p = WritePair(dir.path(), Stream(rec, 6), rec.header().size() + 2 * kUnit + 5000, 0);

  // A null sink keeps the one set before.
  const Outcome kept = Recover(dir / "one.mxf", p.reserve, [](ClipRecovery& job, RecordingSink&) {
    job.setCallback(nullptr);
  });
  ASSERT_FALSE(kept.threw) << kept.what;
  EXPECT_EQ(kept.progress.front(), 0u);
  EXPECT_EQ(kept.progress.back(), 100u);

  // The library's own sink writes to the standard output.
  ClipRecovery job((dir / "two.mxf").wstring(), p.reserve.wstring());
  testing::internal::CaptureStdout();
  EXPECT_EQ(job.doClipRecovery(), 10);
  const std::string console = testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the start, which makes this a prefix test. The steps
  // end in a carriage return, so on a terminal each one overwrites the last.
  EXPECT_EQ(console.rfind("progress: 0%\rprogress: 1%\r", 0), 0u) << console;
  EXPECT_NE(console.find("3 valid Edit Unit found, size = 0 MBytes, rsv file size = 0 MBytes\n"), std::string::npos);
  const std::string end = "progress: 98%\rprogress: 99%\rprogress: 100%\r";
  // Must stop the test when the output is too short: the unsigned subtraction below would wrap and
  // substr would throw.
  ASSERT_GE(console.size(), end.size());
  EXPECT_EQ(console.substr(console.size() - end.size()), end);
}

TEST(OrvendApi, ClipFileFoundWhateverTheCaseOfItsName) {
  testsupport::TempDir dir;
  Options o;
  o.editRate = {25, 1};
  const Recording rec(o);
  const Bytes stream = Stream(rec, 16);
  recorder::writeInterrupted(stream, rec.header().size() + 10 * kUnit + 5000, 2 * kUnit, dir / "A001.MXF",
                             dir / "A001.RSV");
  const Outcome out = Recover(dir / "out.mxf", dir / "A001.RSV");
  ASSERT_FALSE(out.threw) << out.what;
  EXPECT_EQ(out.status, 2);
  // Ten whole units, the one joined across the cut and four from the reserve file make 15; the
  // sixteenth is not expected back.
  ExpectRebuilt(dir / "out.mxf", rec, stream, 15, out);
}

TEST(OrvendApi, ShortReservePathIsAlsoTheClipPath) {
  // "ab" has no extension to replace: the clip path is "ab" too, so the one
  // file is both the clip file and the reserve file.
  testsupport::TempDir dir;
  Options o;
  o.editRate = {25, 1};
  const Recording rec(o);
  const Bytes stream = Stream(rec, 5);
  recorder::writeFile(dir / "ab", stream);
  const fs::path previous = fs::current_path();
  // The reserve path has to be the bare two characters, so the run works from inside the temporary
  // folder. The previous folder is restored before the first assertion, which could otherwise
  // leave the test early and the process in a folder about to be removed.
  fs::current_path(dir.path());
  const Outcome out = Recover("out.mxf", "ab");
  fs::current_path(previous);
  ASSERT_FALSE(out.threw) << out.what;
  // The clip file's 5 units; the reserve file does not continue them.
  EXPECT_EQ(out.status, 9);
  ExpectRebuilt(dir / "out.mxf", rec, stream, 5, out);
}

TEST(OrvendApi, ExceptionFields) {
  const char* what = "Unable to read rsv file.";
  const ClipRecoveryException e(what, 4, "here.cpp", 77, "ClipRecovery::doClipRecovery");
  const ClipRecoveryException copy = e;
  // EXPECT_EQ on two char pointers compares addresses, so this passes only if the copy holds the
  // very same pointer. The EXPECT_STREQ checks compare characters.
  EXPECT_EQ(copy.what(), what) << "copies share the texts";
  EXPECT_EQ(copy.code(), 4);
  EXPECT_STREQ(copy.file(), "here.cpp");
  EXPECT_EQ(copy.line(), 77u);
  EXPECT_STREQ(copy.function(), "ClipRecovery::doClipRecovery");
  const ClipRecoveryException empty;
  EXPECT_EQ(empty.code(), -1);
  EXPECT_EQ(empty.line(), 0u);
  EXPECT_STREQ(empty.what(), "");
  EXPECT_STREQ(empty.file(), "");
  EXPECT_STREQ(empty.function(), "");
}
