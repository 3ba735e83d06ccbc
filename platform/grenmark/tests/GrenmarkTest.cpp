/*
 * Drives the look-file generator through its public interface and checks both output records, the
 * reported statuses and the ways a run ends early. Reports come in on the generator's thread and
 * are appended to one global log under a mutex; the test thread waits on that log before it reads
 * a record. The fixture gives each test an empty log and no fault, and a test that starts another
 * run has to clear the log first. Input cubes and companion slots belong to the test, so they have
 * to stay alive until the run is over.
 */
#include "grenmark/Grenmark.h"
#include "grenmark/GrenmarkTesting.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every report of the runs, in order, from the generator's thread.
struct Reports {
  // Guards seen and thread, which the generator's thread writes while a test reads them.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, int>> seen;
  std::thread::id thread;
};
// Global because OrlStatusCallback is a plain function pointer with no context argument, so the
// callback has no other way to reach its log.
Reports g_reports;

void recordStatus(int progress, OrlEnum::ORL_STATUS status) {
  std::lock_guard lock(g_reports.mutex);
  g_reports.seen.emplace_back(progress, status);
  g_reports.thread = std::this_thread::get_id();
  g_reports.changed.notify_all();
}

// Needed before a further run in the same test: waitForEnd looks at the last report, so a leftover
// 3, 4 or 5 would end the wait before the new run has reported.
void clearReports() {
  std::lock_guard lock(g_reports.mutex);
  g_reports.seen.clear();
}

std::thread::id reportThread() {
  std::lock_guard lock(g_reports.mutex);
  return g_reports.thread;
}

std::vector<std::pair<int, int>> reportsSoFar() {
  std::lock_guard lock(g_reports.mutex);
  return g_reports.seen;
}

// Waits (bounded) until a report with one of the end statuses came in.
int waitForEnd() {
  std::unique_lock lock(g_reports.mutex);
  // The condition is tested before the first sleep, so an end report that came in before this call
  // is not missed.
  g_reports.changed.wait_for(lock, testsupport::kWorkWait, [] {
    return !g_reports.seen.empty() && g_reports.seen.back().second >= OrlEnum::ORL_STATUS_FAILED;
  });
  // After a timeout this is the last status seen, such as 2 for a run that still goes, or -1 if
  // nothing was reported; either fails the caller's comparison.
  return g_reports.seen.empty() ? -1 : g_reports.seen.back().second;
}

// An N-cube (red slowest) whose entry is its own coordinate: the identity.
std::vector<OrlCubeEntry> identityCube(int n) {
  std::vector<OrlCubeEntry> cube(static_cast<std::size_t>(n) * n * n);
  // For n = 17, entry 1000 is r = 3, g = 7, b = 14, since (3 * 17 + 7) * 17 + 14 = 1000.
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b)
        cube[(static_cast<std::size_t>(r) * n + g) * n + b] = {r / float(n - 1), g / float(n - 1), b / float(n - 1), 0};
  return cube;
}

void fillInput(OrlGenInput& in, const std::vector<OrlCubeEntry>& cube, int n) {
  in = OrlGenInput();
  in.inputEncoding = 1;
  in.outputEncoding = 2;
  in.outputRange = 1;
  std::strcpy(in.cameraModel, "LTV-5140");
  std::strcpy(in.orlFileName, "dusk.orl");
  std::strcpy(in.application, "Quillmar");
  std::strcpy(in.applicationVersion, "4.0");
  // The line break is there on purpose: the image keeps it as it is, while the metadata text has
  // to escape it.
  std::strcpy(in.description, "warm\nlow contrast");
  std::strcpy(in.cubeFileName, "dusk.cube");
  in.cubeSize = static_cast<std::uint8_t>(n);
  // Borrows the vector's storage, so the cube must not be resized or destroyed while a run uses
  // this input.
  in.cubeData = cube.data();
  std::strcpy(in.cubeNameModel1, "S3todusk.cube");
}

// Low byte first: 0x34, 0x12 reads as 0x1234.
unsigned u16(const std::uint8_t* at) { return at[0] | (at[1] << 8); }

class GrenmarkThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    grenmark::testing::clearFault();
    clearReports();
    gen.orl_initialize();
    gen.orl_set_callback(&recordStatus);
  }
  void TearDown() override {
    // Finalizing waits for the thread, so a run left over from a failed assertion cannot write
    // into the next test's log.
    gen.orl_finalize();
    grenmark::testing::clearFault();
  }

  // The end status of the run, once the generator no longer reads as
  // running (its last report is out).
  int endOfRun() {
    // The end report goes out while the status still reads as running. Without the second wait, a
    // status check or a new start right after it could come too early.
    const int end = waitForEnd();
    testsupport::WaitUntil([&] { return gen.orl_get_status() != OrlEnum::ORL_STATUS_RUNNING; },
                           std::chrono::milliseconds(1));
    return end;
  }

  Grenmark gen;
  OrlGenInput input;
};

TEST(GrenmarkRecords, InputLayoutAndZeroedConstruction) {
  EXPECT_EQ(sizeof(OrlGenInput), 968u);
  EXPECT_EQ(offsetof(OrlGenInput, cubeSize), 861u);
  EXPECT_EQ(offsetof(OrlGenInput, cubeData), 864u);
  OrlGenInput in;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&in);
  for (std::size_t i = 0; i < sizeof(in); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(GrenmarkRecords, ExecBeforeInitializeIsRefused) {
  Grenmark gen;
  OrlGenInput in;
  // The record holds its image inline, 2752 + 215622 + 4096 = 222470 bytes, so it goes on the heap
  // rather than the stack.
  auto out = std::make_unique<OrlGenOutput>();
  EXPECT_EQ(gen.orl_get_status(), OrlEnum::ORL_STATUS_IDLE);
  EXPECT_FALSE(gen.orl_exec_async(in, *out));
}

TEST_F(GrenmarkThreaded, FirstModelRunFillsImageSlotsAndHeader) {
  const int n = 17;
  const auto cube = identityCube(n);
  fillInput(input, cube, n);
  auto out = std::make_unique<OrlGenOutput>();
  std::vector<OrlCubeEntry> slot0(cube.size()), slot1(cube.size());
  out->cube[0] = slot0.data();
  out->cube[1] = slot1.data();
  ASSERT_TRUE(gen.orl_exec_async(input, *out));
  ASSERT_EQ(endOfRun(), OrlEnum::ORL_STATUS_FINISHED);
  const auto seen = reportsSoFar();
  EXPECT_EQ(seen.front(), std::make_pair(0, 2));
  // Stops one short of the end: all reports but the last must be 2, with progress that may stay
  // level but not fall.
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].second, OrlEnum::ORL_STATUS_RUNNING);
    EXPECT_LE(seen[i].first, seen[i + 1].first);
  }
  EXPECT_EQ(seen.back(), std::make_pair(99, 5));
  EXPECT_NE(reportThread(), std::this_thread::get_id());
  EXPECT_EQ(gen.orl_get_status(), OrlEnum::ORL_STATUS_FINISHED);

  // The fixed part.
  EXPECT_EQ(std::memcmp(out->image, "GRNMORL", 8), 0);
  EXPECT_EQ(u16(out->image + 8), 1u);
  // Byte 10 tells the models apart: 0 here, 1 in the first run of the extended record.
  EXPECT_EQ(out->image[10], 0);
  EXPECT_EQ(out->image[11], 1);
  EXPECT_EQ(out->image[12], 2);
  EXPECT_EQ(out->image[13], 1);
  EXPECT_EQ(out->image[14], n);
  EXPECT_EQ(out->image[15], 33);
  EXPECT_STREQ(reinterpret_cast<const char*>(out->image + 24), "LTV-5140");
  EXPECT_STREQ(reinterpret_cast<const char*>(out->image + 58), "dusk.orl");
  EXPECT_STREQ(reinterpret_cast<const char*>(out->image + 238), "warm\nlow contrast");
  EXPECT_STREQ(reinterpret_cast<const char*>(out->image + 882), "S3todusk.cube");
  // The identity cube resampled: each grid value is its coordinate.
  const std::uint8_t* grid = out->image + grenmark::kFixedPart;
  // A 17-point cube read at 33 points needs interpolation: grid index 5 lies at source position 5
  // * 16 / 32 = 2.5. The expected value there is 5 * 65535 / 32 = 10239.8, and the tolerance of 2
  // leaves room for rounding.
  for (int i : {0, 5, 32})
    for (int j : {0, 16, 31})
      for (int k : {0, 7, 32}) {
        const std::uint8_t* e = grid + ((static_cast<std::size_t>(i) * 33 + j) * 33 + k) * 6;
        EXPECT_NEAR(u16(e), i * 65535.0 / 32, 2.0);
        EXPECT_NEAR(u16(e + 2), j * 65535.0 / 32, 2.0);
        EXPECT_NEAR(u16(e + 4), k * 65535.0 / 32, 2.0);
      }
  const std::uint32_t meta = out->image[20] | (out->image[21] << 8) | (out->image[22] << 16) | (out->image[23] << 24);
  EXPECT_EQ(out->variableLength, grenmark::kGridBytes + meta);
  const std::string metaText(reinterpret_cast<const char*>(grid + grenmark::kGridBytes), meta);
  EXPECT_EQ(metaText, out->metadata.text());
  // Entries end with a line break, so a raw one inside the value would split the entry in two.
  EXPECT_NE(metaText.find("Description=warm\\nlow contrast\r\n"), std::string::npos);

  // The companion slots: the input through the two documented matrices.
  for (int s = 0; s < 2; ++s) {
    const float* m = grenmark::testing::companionMatrix(s);
    const std::vector<OrlCubeEntry>& slot = s == 0 ? slot0 : slot1;
    // The first and last entries are black and white; entry 1000 has three different channels, so
    // a mixed-up matrix column shows.
    for (std::size_t i : {std::size_t{0}, std::size_t{1000}, cube.size() - 1}) {
      const OrlCubeEntry& e = cube[i];
      EXPECT_FLOAT_EQ(slot[i].red, m[0] * e.red + m[1] * e.green + m[2] * e.blue);
      EXPECT_FLOAT_EQ(slot[i].green, m[3] * e.red + m[4] * e.green + m[5] * e.blue);
      EXPECT_FLOAT_EQ(slot[i].blue, m[6] * e.red + m[7] * e.green + m[8] * e.blue);
      EXPECT_EQ(slot[i].zero, 0.0f);
    }
  }
  EXPECT_STREQ(out->cubeHeader, "TITLE \"dusk.orl\"\r\n# Grenmark companion cube\r\nLUT_3D_SIZE 17\r\n");
}

TEST_F(GrenmarkThreaded, SecondModelRunFillsFourRunsAndDigestBlock) {
  const int n = 16;
  const auto cube = identityCube(n);
  fillInput(input, cube, n);
  auto out = std::make_unique<OrlGenOutputExtended>();
  std::vector<OrlCubeEntry> slot0(cube.size()), slot1(cube.size());
  out->cube[0] = slot0.data();
  out->cube[1] = slot1.data();
  ASSERT_TRUE(gen.orl_exec_async(input, *out));
  ASSERT_EQ(endOfRun(), OrlEnum::ORL_STATUS_FINISHED);
  EXPECT_EQ(out->firstRunLength, grenmark::kFixedPart);
  EXPECT_EQ(out->firstRun[10], 1);
  EXPECT_EQ(out->secondRunLength, grenmark::kGridBytes);
  EXPECT_EQ(out->binaryLength, out->binary.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out->binary.data()), out->binary.size()), out->metadata.text());
  unsigned char digest[64];
  unsigned int len = 0;
  // The block is the SHA-512 digest of the second run alone, taken over exactly secondRunLength
  // bytes.
  EVP_Digest(out->secondRun, out->secondRunLength, digest, &len, EVP_sha512(), nullptr);
  ASSERT_EQ(len, 64u);
  EXPECT_EQ(std::memcmp(digest, out->block, 64), 0);
  // Entry 5 of a 16-cube has red 0, green 0 and blue 5/15, so a non-zero red can only come from
  // the matrix mixing blue in.
  EXPECT_NE(slot1[5].red, 0.0f);
}

TEST_F(GrenmarkThreaded, FaultsCancelAndRefusals) {
  const int n = 16;
  const auto cube = identityCube(n);
  fillInput(input, cube, n);
  auto out = std::make_unique<OrlGenOutput>();
  std::vector<OrlCubeEntry> slot0(cube.size()), slot1(cube.size());
  out->cube[0] = slot0.data();
  out->cube[1] = slot1.data();

  // The failure hook: 2, then 3.
  grenmark::testing::setFault({true, 0, false});
  ASSERT_TRUE(gen.orl_exec_async(input, *out));
  EXPECT_EQ(endOfRun(), OrlEnum::ORL_STATUS_FAILED);
  EXPECT_EQ(reportsSoFar().front().second, OrlEnum::ORL_STATUS_RUNNING);
  EXPECT_EQ(gen.orl_get_status(), OrlEnum::ORL_STATUS_FAILED);

  // Stuck at 2: a second start is refused; a cancel ends it with 4.
  grenmark::testing::setFault({false, 0, true});
  clearReports();
  ASSERT_TRUE(gen.orl_exec_async(input, *out));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(gen.orl_get_status(), OrlEnum::ORL_STATUS_RUNNING);
  EXPECT_FALSE(gen.orl_exec_async(input, *out));
  gen.orl_cancel();
  EXPECT_EQ(endOfRun(), OrlEnum::ORL_STATUS_CANCELED);

  // A slow run cancelled in the middle (once it has reported progress)
  // stops before it ends.
  grenmark::testing::setFault({false, 20, false});
  clearReports();
  ASSERT_TRUE(gen.orl_exec_async(input, *out));
  {
    // The first report carries progress 0, so waiting for more than 0 makes sure the cancel lands
    // in a run that is already working.
    std::unique_lock lock(g_reports.mutex);
    ASSERT_TRUE(g_reports.changed.wait_for(lock, testsupport::kWorkWait, [] {
      return !g_reports.seen.empty() && g_reports.seen.back().first > 0;
    }));
  }
  gen.orl_cancel();
  EXPECT_EQ(endOfRun(), OrlEnum::ORL_STATUS_CANCELED);
  EXPECT_LT(reportsSoFar().back().first, 99);

  // Sizes outside 16..129 and a missing slot fail.
  grenmark::testing::clearFault();
  // The start is still accepted; the size is judged by the run and comes back as status 3. Both
  // values lie just outside the range.
  for (int bad : {15, 130}) {
    clearReports();
    input.cubeSize = static_cast<std::uint8_t>(bad);
    ASSERT_TRUE(gen.orl_exec_async(input, *out));
    EXPECT_EQ(endOfRun(), OrlEnum::ORL_STATUS_FAILED) << bad;
  }
  // Back to a valid size, so that the null slot is the one reason left to fail.
  input.cubeSize = n;
  out->cube[1] = nullptr;
  clearReports();
  ASSERT_TRUE(gen.orl_exec_async(input, *out));
  EXPECT_EQ(endOfRun(), OrlEnum::ORL_STATUS_FAILED);
}

TEST_F(GrenmarkThreaded, FinalizeEndsAStuckRun) {
  const auto cube = identityCube(16);
  fillInput(input, cube, 16);
  auto out = std::make_unique<OrlGenOutput>();
  std::vector<OrlCubeEntry> slot0(cube.size()), slot1(cube.size());
  out->cube[0] = slot0.data();
  out->cube[1] = slot1.data();
  grenmark::testing::setFault({false, 0, true});
  ASSERT_TRUE(gen.orl_exec_async(input, *out));
  // No wait is needed before reading the log, because finalizing cancels the run and returns after
  // its thread has ended.
  gen.orl_finalize();
  EXPECT_EQ(gen.orl_get_status(), OrlEnum::ORL_STATUS_IDLE);
  EXPECT_EQ(reportsSoFar().back().second, OrlEnum::ORL_STATUS_CANCELED);
}

}  // namespace
