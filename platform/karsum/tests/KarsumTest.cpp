// Digests against md5sum and openssl at the block edges; .sum files that
// md5sum -c accepts and .sum files md5sum wrote; checks that find changed
// and missing files; hostile .sum files refused before any file is read.
#include "TestSupport.h"
#include "Tools.h"

#include <karsum/Karsum.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The unit the progress checks count in: test sizes sit one byte either side of it, and the
// expected number of progress calls is the file size divided by it, rounded up.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Fills the file with the low byte of each generator draw. The C++ standard fixes the mt19937
// sequence, so a seed gives the same bytes on every run, while different seeds keep the files of
// one test from sharing a digest.
void writeRandom(const fs::path& file, std::uint64_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  testsupport::WriteFile(file, bytes);
}

// Single quotes keep blanks in a path from splitting it into several shell words. The path itself
// must hold no single quote.
std::string quoted(const fs::path& path) { return std::string("'").append(path.string()).append("'"); }

// Takes the digest from a tool's output line, where it stands before the first blank. Without a
// blank, find gives npos and the whole text comes back.
std::string firstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

class KarsumTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  // A clip folder with a dotted name, as cards have.
  fs::path clipFolder() const { return dir.path() / "CARD.01" / "CLIPS"; }
  // Creates the missing parents along with SUB, so each test starts with a clip folder whose only
  // entry is SUB.
  void SetUp() override { fs::create_directories(clipFolder() / "SUB"); }
};

TEST_F(KarsumTest, DigestAgreesWithMd5sumAndOpensslAtBlockEdges) {
  QM_REQUIRE_TOOL("md5sum");
  QM_REQUIRE_TOOL("openssl");
  // Empty, a single byte, either side of one block, and two whole blocks with a short tail. The
  // expected progress calls are 0, 1, 1, 1, 2 and 3.
  const std::uint64_t sizes[] = {0, 1, kMiB - 1, kMiB, kMiB + 1, 2 * kMiB + 17};
  unsigned seed = 1;
  for (const std::uint64_t size : sizes) {
    SCOPED_TRACE(size);
    const fs::path file = clipFolder() / ("clip_" + std::to_string(size) + ".bin");
    writeRandom(file, size, seed++);
    std::vector<int> percents;
    const karsum::Digest digest = karsum::md5OfFile(file, [&percents](int percent) {
      percents.push_back(percent);
      return true;
    });
    ASSERT_EQ(digest.status, karsum::Status::Ok) << digest.detail;
    const auto [md5sumStatus, md5sumOut] = testsupport::Run("md5sum " + quoted(file));
    ASSERT_EQ(md5sumStatus, 0);
    EXPECT_EQ(digest.hex, firstWord(md5sumOut));
    const auto [opensslStatus, opensslOut] = testsupport::Run("openssl dgst -md5 -r " + quoted(file));
    ASSERT_EQ(opensslStatus, 0);
    EXPECT_EQ(digest.hex, firstWord(opensslOut));
    // One call a block, rising to 100; none for an empty file.
    EXPECT_EQ(percents.size(), (size + kMiB - 1) / kMiB);
    // The empty file yields no calls, and back() on an empty vector is undefined.
    if (!percents.empty()) {
      EXPECT_EQ(percents.back(), 100);
      EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    }
  }
}

TEST_F(KarsumTest, DigestStopsAndReportsUnreadableFiles) {
  const fs::path file = clipFolder() / "A001C001.MXF";
  writeRandom(file, 3 * kMiB, 7);
  int calls = 0;
  // The callback returns true on its first call and false on its second, so hashing must end after
  // two of the three blocks. The digest has to stay empty, or a partial one could pass for the
  // whole file's.
  const karsum::Digest stopped = karsum::md5OfFile(file, [&calls](int) { return ++calls < 2; });
  EXPECT_EQ(stopped.status, karsum::Status::Stopped);
  EXPECT_TRUE(stopped.hex.empty());
  EXPECT_EQ(calls, 2);

  const karsum::Digest missing = karsum::md5OfFile(clipFolder() / "none.MXF", {});
  EXPECT_EQ(missing.status, karsum::Status::Unreadable);
  EXPECT_FALSE(missing.detail.empty());
  // A folder opens but is no file.
  EXPECT_EQ(karsum::md5OfFile(clipFolder() / "SUB", {}).status, karsum::Status::Unreadable);
}

TEST_F(KarsumTest, WrittenSumFilePassesMd5sumCheckAndOurs) {
  QM_REQUIRE_TOOL("md5sum");
  writeRandom(clipFolder() / "A001C001.MXF", kMiB + 5, 11);
  writeRandom(clipFolder() / "SUB" / "A001C001 chunk 2.MXF", 300, 12);
  // Names are relative to the clip folder, with a slash before the subfolder's file. The second
  // also holds blanks, which must not be taken for the separator after the digest.
  const std::vector<std::string> names = {"A001C001.MXF", "SUB/A001C001 chunk 2.MXF"};
  const fs::path sum = clipFolder() / "A001C001.sum";
  std::vector<int> percents;
  const karsum::Outcome made = karsum::writeSumFile(sum, clipFolder(), names, [&percents](int percent) {
    percents.push_back(percent);
    return true;
  });
  ASSERT_EQ(made.status, karsum::Status::Ok) << made.file << " " << made.detail;
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

  // Our form, byte for byte: digest, two blanks, relative name, CR LF.
  const std::string text = testsupport::ReadFile(sum);
  // Running inside the clip folder makes md5sum print the same relative names that the .sum file
  // has to hold.
  const auto [status, out] =
      testsupport::Run("cd " + quoted(clipFolder()) + " && md5sum 'A001C001.MXF' 'SUB/A001C001 chunk 2.MXF'");
  ASSERT_EQ(status, 0);
  std::string expected;
  // Turns each LF of md5sum's output into CR LF. It relies on every line ending in LF: on a last
  // line without one, end would be npos and end + 1 would wrap to 0, starting the loop over.
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    expected += out.substr(at, end - at) + "\r\n";
    at = end + 1;
  }
  EXPECT_EQ(text, expected);
  const auto [checkStatus, checkOut] = testsupport::Run("cd " + quoted(clipFolder()) + " && md5sum -c A001C001.sum");
  EXPECT_EQ(checkStatus, 0) << checkOut;

  EXPECT_EQ(karsum::checkSumFile(sum, clipFolder(), {}).status, karsum::Status::Ok);
  // No temporary file stays behind.
  int entries = 0;
  // The iterator does not descend into SUB, so the clip there is not counted. A temporary file
  // left beside the .sum would make the count 4.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(clipFolder())) ++entries;
  EXPECT_EQ(entries, 3);  // the clip, SUB, the .sum
}

TEST_F(KarsumTest, CheckFindsChangedAndMissingFilesAndReadsMd5sumFiles) {
  QM_REQUIRE_TOOL("md5sum");
  writeRandom(clipFolder() / "a.MXF", 1000, 1);
  writeRandom(clipFolder() / "b.MXF", 1000, 2);
  writeRandom(clipFolder() / "SUB" / "c.WAV", 1000, 3);
  // md5sum's own file (LF, lower case), with one digest upper-cased and one
  // line in its binary form.
  const auto [status, out] =
      testsupport::Run("cd " + quoted(clipFolder()) + " && md5sum a.MXF b.MXF SUB/c.WAV");
  ASSERT_EQ(status, 0);
  std::string md5sumText = out;
  // The first 32 characters are the first line's digest; the name after them must keep its case.
  std::transform(md5sumText.begin(), md5sumText.begin() + 32, md5sumText.begin(), ::toupper);
  const std::size_t second = md5sumText.find('\n') + 1;
  // A line is 32 digits, two separator characters, then the name at offset 34. Offset 33 is the
  // second separator, where an asterisk marks binary mode.
  md5sumText[second + 33] = '*';
  const fs::path sum = clipFolder() / "a.sum";
  testsupport::WriteFile(sum, md5sumText);
  EXPECT_EQ(karsum::checkSumFile(sum, clipFolder(), {}).status, karsum::Status::Ok);

  // One byte changed, one file gone.
  std::string bytes = testsupport::ReadFile(clipFolder() / "b.MXF");
  // Flipping one bit changes the byte whatever its random value was, and leaves the file's length
  // at 1000, so only the digest can reveal it.
  bytes[500] = static_cast<char>(bytes[500] ^ 1);
  testsupport::WriteFile(clipFolder() / "b.MXF", bytes);
  fs::remove(clipFolder() / "SUB" / "c.WAV");
  // Both findings must come from one check, so it may not end at the first bad file. With a
  // changed and a missing file together, the status is Mismatch.
  const karsum::Outcome checked = karsum::checkSumFile(sum, clipFolder(), {});
  EXPECT_EQ(checked.status, karsum::Status::Mismatch);
  EXPECT_EQ(checked.mismatched, std::vector<std::string>{"b.MXF"});
  EXPECT_EQ(checked.missing, std::vector<std::string>{"SUB/c.WAV"});

  // No .sum file at all.
  EXPECT_EQ(karsum::checkSumFile(clipFolder() / "none.sum", clipFolder(), {}).status, karsum::Status::NoSumFile);
  // A stop reports nothing found.
  const karsum::Outcome stopped = karsum::checkSumFile(sum, clipFolder(), [](int) { return false; });
  EXPECT_EQ(stopped.status, karsum::Status::Stopped);
  EXPECT_TRUE(stopped.mismatched.empty());
}

TEST_F(KarsumTest, FailedWriteLeavesTheFormerSumFile) {
  writeRandom(clipFolder() / "a.MXF", 100, 1);
  const fs::path sum = clipFolder() / "a.sum";
  // This text is no valid .sum content, so any rewrite, even a partial one, shows up in the
  // comparisons below.
  testsupport::WriteFile(sum, "former");
  struct Case {
    const char* what;
    std::vector<std::string> names;
    karsum::Status status;
  };
  // The first case puts a readable file before the missing one, so the failure comes with part of
  // the list already usable.
  const Case cases[] = {
      {"a listed file is missing", {"a.MXF", "gone.MXF"}, karsum::Status::Unreadable},
      {"a name climbs out", {"../a.MXF"}, karsum::Status::BadName},
      {"an absolute name", {(clipFolder() / "a.MXF").string()}, karsum::Status::BadName},
      {"a line break in a name", {"a\r\n.MXF"}, karsum::Status::BadName},
      {"nothing to list", {}, karsum::Status::BadName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(karsum::writeSumFile(sum, clipFolder(), c.names, {}).status, c.status);
    EXPECT_EQ(testsupport::ReadFile(sum), "former");
  }
  // The list is valid here; the callback's refusal alone must keep the old file in place.
  EXPECT_EQ(karsum::writeSumFile(sum, clipFolder(), {"a.MXF"}, [](int) { return false; }).status,
            karsum::Status::Stopped);
  EXPECT_EQ(testsupport::ReadFile(sum), "former");
}

TEST_F(KarsumTest, HostileSumFilesAreRefusedWithTheirLine) {
  const std::string hex(32, 'a');
  std::string tooMany;
  // The inclusive bound makes one line more than the limit. Each line is well formed with its own
  // name, so only the count is wrong, and the line reported is the first one over.
  for (std::size_t i = 0; i <= karsum::kMaxSumEntries; ++i) tooMany += hex + "  f" + std::to_string(i) + "\n";
  // The name alone fills the size limit; digest, blanks and line end add 35 bytes.
  std::string tooLong = hex + "  " + std::string(karsum::kMaxSumFileBytes, 'x') + "\n";
  struct Case {
    const char* what;
    std::string text;
    // Counted from 1; 0 means the refusal concerns the file as a whole.
    std::size_t line;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"climbs out", hex + "  ../../etc/passwd\n", 1},
      {"climbs out inside", hex + "  SUB/../../x\n", 1},
      {"absolute", hex + "  /etc/passwd\n", 1},
      {"md5sum's escaped name", "\\" + hex + "  a\\nb\n", 1},
      {"short digest", std::string(31, 'a') + "  a.MXF\n", 1},
      {"not hex", std::string(31, 'a') + "g  a.MXF\n", 1},
      {"one blank", hex + " a.MXF\n", 1},
      {"no name", hex + "  \n", 1},
      {"NUL in the name", hex + "  a" + std::string(1, '\0') + "b\n", 1},
      {"empty line", hex + "  a.MXF\n\n", 2},
      {"too many lines", tooMany, karsum::kMaxSumEntries + 1},
      {"too large", tooLong, 0},
  };
  const fs::path sum = clipFolder() / "x.sum";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(sum, c.text);
    const karsum::SumFile read = karsum::readSumFile(sum);
    EXPECT_EQ(read.status, karsum::Status::BadSumFile);
    EXPECT_EQ(read.line, c.line);
    // Nothing read before the bad line may be handed out: the empty-line case has a good first
    // line, and it is dropped too.
    EXPECT_TRUE(read.entries.empty());
    // The check must pass on the reader's verdict and line. No a.MXF exists in this test, so going
    // on to the listed files would not end in this status.
    const karsum::Outcome checked = karsum::checkSumFile(sum, clipFolder(), {});
    EXPECT_EQ(checked.status, karsum::Status::BadSumFile);
    EXPECT_EQ(checked.line, c.line);
  }
  // Our own form reads back; a last line may lack its line end.
  std::string text = karsum::sumFileText({{hex, "SUB/a b.MXF"}, {std::string(32, 'F'), "c.MXF"}});
  // Cuts the final CR LF, leaving the last line without its end.
  text.resize(text.size() - 2);
  testsupport::WriteFile(sum, text);
  const karsum::SumFile read = karsum::readSumFile(sum);
  ASSERT_EQ(read.status, karsum::Status::Ok);
  ASSERT_EQ(read.entries.size(), 2U);
  // Written with upper-case digits, read back in lower case, so digests can be compared as plain
  // strings.
  EXPECT_EQ(read.entries[1].hex, std::string(32, 'f'));
  EXPECT_EQ(read.entries[0].name, "SUB/a b.MXF");
}

}  // namespace
