// The encoder's threaded mode: pictures submitted on one thread come out on
// another in submission order, byte for byte as the synchronous mode codes
// them; the test delay; fetch with too little room; end of stream.
#include "HelvoTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using helvotest::MakeEncoder;
using helvotest::Settings;
using helvotest::Submit;

// Checks the threaded encoder through its public calls, the first two tests against bytes from a
// second, synchronous encoder with the same code, profile and thread count. Submit hands in a
// picture without an output buffer, WaitReady polls until one can be taken, and FetchOutput copies
// it out and reports its size. Initialize has to come first, since it yields the maxBytes that
// sizes the fetch buffers. EndOfStream refuses further pictures and releases those still held
// back.
constexpr int kWidth = 2048;
constexpr int kHeight = 1080;
constexpr std::int32_t kCode = 1707;

// Codes frames 0 to frames - 1 one call at a time, so index f holds the bytes that a threaded
// encoder must deliver as picture f. Callers pass the thread count of the encoder under test,
// which leaves the mode as the setting that differs.
std::vector<std::vector<unsigned char>> CodeSynchronously(int frames, std::uint32_t threads) {
  auto e = MakeEncoder();
  const auto settings = Settings(false, 1, false, threads);
  std::uint32_t maxBytes = 0;
  EXPECT_EQ(e->Initialize(kCode, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);
  std::vector<std::vector<unsigned char>> coded;
  for (int f = 0; f < frames; ++f) {
    std::vector<unsigned char> out;
    EXPECT_EQ(helvotest::EncodeSync(*e, helvotest::Smooth(kWidth, kHeight, f), out, maxBytes), helvo::HELVO_OK);
    coded.push_back(out);
  }
  return coded;
}

// Polls until a picture is ready (0) or the encoder reports an error.
std::int32_t WaitReady(helvo::HelvoEncoder& e) {
  // Positive results mean "not yet" and keep the loop going. There is no time limit, so call this
  // only when a submitted picture is due to come out.
  for (;;) {
    const std::int32_t r = e.PollOutput();
    if (r <= 0) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(HelvoEncoderThreaded, DeliversInSubmissionOrderWhileAnotherThreadSubmits) {
  constexpr int kFrames = 8;
  const auto expected = CodeSynchronously(kFrames, 3);

  auto e = MakeEncoder();
  const auto settings = Settings(true, 1, false, 3);
  std::uint32_t maxBytes = 0;
  ASSERT_EQ(e->Initialize(kCode, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);

  std::vector<std::vector<unsigned char>> fetched;
  // The main thread leaves fetched alone until join returns, so the vector needs no lock. On an
  // error the consumer returns early, and the size comparison after the join then fails.
  std::thread consumer([&] {
    std::vector<unsigned char> room(maxBytes);
    for (int f = 0; f < kFrames; ++f) {
      if (WaitReady(*e) != 0) return;
      std::uint32_t bytes = maxBytes;
      if (e->FetchOutput(room.data(), &bytes) != helvo::HELVO_OK) return;
      fetched.emplace_back(room.begin(), room.begin() + bytes);
    }
  });
  for (int f = 0; f < kFrames; ++f) {
    ASSERT_EQ(e->CheckStatus(), helvo::HELVO_OK);
    // The picture is a temporary that dies with this statement, so the encoder cannot go back to
    // its planes after Encode returns.
    ASSERT_EQ(Submit(*e, helvotest::Smooth(kWidth, kHeight, f)), helvo::HELVO_OK);
  }
  EXPECT_EQ(e->EndOfStream(), helvo::HELVO_OK);
  consumer.join();
  ASSERT_EQ(fetched.size(), expected.size());
  for (int f = 0; f < kFrames; ++f) EXPECT_EQ(fetched[f], expected[f]) << "picture " << f;
  EXPECT_EQ(Submit(*e, helvotest::Smooth(kWidth, kHeight, 0)), helvo::HELVO_ERR_STATE) << "after end of stream";
}

TEST(HelvoEncoderThreaded, TestDelayHoldsPicturesUntilLaterOnesArrive) {
  // Set before Initialize and cleared right after it, so the delay of 2 must stay with this
  // encoder: picture n comes out once picture n + 2 is submitted.
  setTavrinHelvoTestOutputDelay(2);
  auto e = MakeEncoder();
  const auto settings = Settings(true, 1, false, 2);
  std::uint32_t maxBytes = 0;
  ASSERT_EQ(e->Initialize(kCode, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);
  setTavrinHelvoTestOutputDelay(0);  // later encoders are not delayed

  ASSERT_EQ(Submit(*e, helvotest::Smooth(kWidth, kHeight, 0)), helvo::HELVO_OK);
  ASSERT_EQ(Submit(*e, helvotest::Smooth(kWidth, kHeight, 1)), helvo::HELVO_OK);
  // Both pictures get coded, but picture 0 stays held while only one later
  // picture was submitted.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(e->PollOutput(), helvo::HELVO_NOT_READY);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(Submit(*e, helvotest::Smooth(kWidth, kHeight, 2)), helvo::HELVO_OK);
  ASSERT_EQ(WaitReady(*e), 0);
  std::vector<unsigned char> room(maxBytes);
  std::uint32_t bytes = maxBytes;
  ASSERT_EQ(e->FetchOutput(room.data(), &bytes), helvo::HELVO_OK);
  room.resize(bytes);
  const auto expected = CodeSynchronously(3, 2);
  EXPECT_EQ(room, expected[0]);
  // Picture 1 waits for a fourth picture or the end of input.
  EXPECT_EQ(e->PollOutput(), helvo::HELVO_NOT_READY);
  ASSERT_EQ(e->EndOfStream(), helvo::HELVO_OK);
  for (int f = 1; f < 3; ++f) {
    ASSERT_EQ(WaitReady(*e), 0);
    // The last resize shrank the buffer to one picture's coded size; it must have maxBytes again
    // before that much room is offered.
    room.assign(maxBytes, 0);
    bytes = maxBytes;
    ASSERT_EQ(e->FetchOutput(room.data(), &bytes), helvo::HELVO_OK);
    room.resize(bytes);
    EXPECT_EQ(room, expected[f]) << "picture " << f;
  }
}

TEST(HelvoEncoderThreaded, FetchWithTooLittleRoomKeepsThePicture) {
  auto e = MakeEncoder();
  const auto settings = Settings(true, 1, false, 2);
  std::uint32_t maxBytes = 0;
  ASSERT_EQ(e->Initialize(kCode, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);
  std::uint32_t bytes = maxBytes;
  std::vector<unsigned char> room(maxBytes, 0xCD);
  EXPECT_EQ(e->FetchOutput(room.data(), &bytes), helvo::HELVO_NOT_READY) << "nothing submitted";
  EXPECT_EQ(bytes, 0u);

  ASSERT_EQ(Submit(*e, helvotest::Smooth(kWidth, kHeight, 0)), helvo::HELVO_OK);
  ASSERT_EQ(WaitReady(*e), 0);
  bytes = 16;
  EXPECT_EQ(e->FetchOutput(room.data(), &bytes), helvo::HELVO_ERR_OUTPUT_ROOM);
  // The refused call replaces the offered 16 with the size needed, which the successful fetch
  // below must match.
  EXPECT_GT(bytes, 16u);
  EXPECT_EQ(room[0], 0xCD) << "nothing copied";
  const std::uint32_t needed = bytes;
  bytes = maxBytes;
  ASSERT_EQ(e->FetchOutput(room.data(), &bytes), helvo::HELVO_OK);
  EXPECT_EQ(bytes, needed);
  EXPECT_EQ(e->PollOutput(), helvo::HELVO_NOT_READY);
}

TEST(HelvoEncoderThreaded, DestroyWithPicturesQueuedStopsCleanly) {
  auto e = MakeEncoder();
  const auto settings = Settings(true, 1, false, 2);
  std::uint32_t maxBytes = 0;
  ASSERT_EQ(e->Initialize(kCode, settings.data(), &maxBytes, nullptr), helvo::HELVO_OK);
  // Nothing is fetched, so the encoder is destroyed while it still holds pictures, coded or not.
  for (int f = 0; f < 4; ++f) ASSERT_EQ(Submit(*e, helvotest::Smooth(kWidth, kHeight, f)), helvo::HELVO_OK);
  e.reset();  // joins the coding thread with work left; ASan/TSan see no fault
  SUCCEED();
}

}  // namespace
