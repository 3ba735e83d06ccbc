// The parallel writer's encoder worker with a scripted encoder, and the
// byte copy of its completion step.
#include "helvo/HelvoEncoder.h"
#include "writers/HelvoParallelEncoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using tavrin::parallel::CTavrinHelvoEnc;

// Answers the ready test from a script (then `readyAfterScript`), and each
// fetch with the next scripted size, writing min(size, room) bytes of
// 0xA0 + fetch number.
class ScriptedEncoder : public helvo::HelvoEncoder {
 public:
  // Returned by Initialize. Any value but 0 makes the worker's Init fail.
  std::int32_t initResult = 0;
  // Reported as the largest output of one picture. The worker sizes its output room by it, so a
  // scripted size of 65 is one byte too many.
  std::uint32_t capacity = 64;
  // Poll results read as 0 for a picture that is ready, 1 for not yet, and a negative value for an
  // error.
  std::int32_t readyAfterScript = 0;
  // Both counters are atomic because the worker thread raises them while the test thread reads
  // them.
  std::atomic<int> fetches{0};
  std::atomic<int> polls{0};

  // Replaces both queues under the lock. Polls and fetches use up separate queues, so a "not
  // ready" entry does not consume a size.
  void Script(std::deque<std::int32_t> ready, std::deque<std::uint32_t> sizes) {
    const std::lock_guard lock(mutex_);
    ready_ = std::move(ready);
    sizes_ = std::move(sizes);
  }

  std::int32_t Initialize(std::int32_t, const void*, std::uint32_t* maxOutputBytes, std::uint32_t*) override {
    *maxOutputBytes = capacity;
    return initResult;
  }
  std::int32_t CheckStatus() override { return 0; }
  // Leaves its arguments alone. The tests announce pictures with AddPending, so no real input has
  // to pass through the encoder.
  std::int32_t Encode(const void*, std::uint32_t, const void*, std::uint32_t, const void*, std::uint32_t, bool, void*,
                      std::uint32_t*, std::int32_t) override {
    return 0;
  }
  std::int32_t EndOfStream() override { return 0; }
  std::int32_t PollOutput() override {
    ++polls;
    const std::lock_guard lock(mutex_);
    if (ready_.empty()) return readyAfterScript;
    const std::int32_t r = ready_.front();
    ready_.pop_front();
    return r;
  }
  // On entry *bytes is the room in the output, on return the size of the picture.
  std::int32_t FetchOutput(void* output, std::uint32_t* bytes) override {
    const int n = fetches++;
    // Used once the size script has run out, so tests that don't care about sizes get 16 bytes per
    // picture.
    std::uint32_t size = 16;
    {
      const std::lock_guard lock(mutex_);
      if (!sizes_.empty()) {
        size = sizes_.front();
        sizes_.pop_front();
      }
    }
    // The fill is cut to the room, but the full size is reported. An oversized picture can thus be
    // simulated without writing past the buffer.
    std::memset(output, 0xA0 + n, std::min(size, *bytes));
    *bytes = size;
    return 0;
  }

 private:
  // Guards the two queues, which the test thread fills and the worker thread drains.
  std::mutex mutex_;
  std::deque<std::int32_t> ready_;
  std::deque<std::uint32_t> sizes_;
};

// Holds the encoder, a count of its releases and the shared output buffer. The entry points
// capture `this`, so a Harness must outlive the worker built from it, which is why each test
// declares it first.
struct Harness {
  ScriptedEncoder encoder;
  std::atomic<int> destroyed{0};
  std::shared_ptr<GRVNDefaultBuffer> output = std::make_shared<GRVNDefaultBuffer>();
  tavrin::parallel::HelvoEncoderEntryPoints entry() {
    return {[this] { return static_cast<helvo::HelvoEncoder*>(&encoder); },
            [this](helvo::HelvoEncoder*) { ++destroyed; }};
  }
};

// The ready script plays out as not ready, 10 bytes, 20 bytes, not ready, 30 bytes. A "not ready"
// answer must neither lose a picture nor count as one.
TEST(HelvoWorkerThreaded, FetchesEachPictureInOrderIntoTheOutput) {
  Harness h;
  h.encoder.Script({1, 0, 0, 1, 0}, {10, 20, 30});
  std::vector<std::vector<std::uint8_t>> seen;  // written on the worker, read after WaitDone
  // The completion callback copies the bytes, since the next picture is fetched into the same
  // buffer.
  CTavrinHelvoEnc enc([&] { seen.push_back(h.output->bytes()); return 0; }, 4, h.entry());
  ASSERT_TRUE(enc.Init(1, 0, 1, h.output));
  EXPECT_EQ(enc.OutputCapacity(), 64u);
  // Init must make the room before the first fetch writes into the buffer.
  EXPECT_GE(h.output->bytes().capacity(), 64u);
  for (int i = 0; i < 3; ++i) enc.AddPending();
  EXPECT_TRUE(enc.WaitDone());
  EXPECT_EQ(enc.Pending(), 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::vector<std::uint8_t>(10, 0xA0));
  EXPECT_EQ(seen[1], std::vector<std::uint8_t>(20, 0xA1));
  EXPECT_EQ(seen[2], std::vector<std::uint8_t>(30, 0xA2));
  EXPECT_TRUE(enc.Stop());
  EXPECT_EQ(h.destroyed, 1);
  EXPECT_TRUE(enc.Stop());
  EXPECT_EQ(h.destroyed, 1) << "a second Stop finds nothing to release";
}

// The first picture completes and takes the count from 2 to 1, then the second poll returns -1.
// WaitDone must notice the end of the worker, because the count will never reach 0.
TEST(HelvoWorkerThreaded, EncoderErrorEndsTheWorkerAndWakesTheDrain) {
  Harness h;
  h.encoder.Script({0, -1}, {12});
  int completions = 0;
  CTavrinHelvoEnc enc([&] { ++completions; return 0; }, 2, h.entry());
  ASSERT_TRUE(enc.Init(1, 0, 1, h.output));
  enc.AddPending();
  enc.AddPending();
  EXPECT_FALSE(enc.WaitDone()) << "returns instead of waiting for ever";
  EXPECT_TRUE(enc.Failed());
  EXPECT_EQ(enc.Pending(), 1) << "the count keeps its value";
  EXPECT_EQ(completions, 1);
  enc.Stop();
  EXPECT_EQ(h.destroyed, 1);
}

// The reported 65 exceeds the capacity of 64, so the size cannot be trusted as a length. The
// worker fails before the completion callback and leaves the output empty.
TEST(HelvoWorkerThreaded, FetchReportingMoreThanTheRoomIsAnEncoderError) {
  Harness h;
  h.encoder.Script({0}, {65});
  int completions = 0;
  CTavrinHelvoEnc enc([&] { ++completions; return 0; }, 2, h.entry());
  ASSERT_TRUE(enc.Init(1, 0, 1, h.output));
  enc.AddPending();
  EXPECT_FALSE(enc.WaitDone());
  EXPECT_TRUE(enc.Failed());
  EXPECT_EQ(completions, 0) << "bytes past the room are never written to the file";
  EXPECT_EQ(h.output->getLength(), 0u);
  EXPECT_LE(h.output->bytes().size(), 64u);
}

// A picture of 0 bytes still runs the callback and lowers the count, otherwise WaitDone would
// hang.
TEST(HelvoWorkerThreaded, ZeroSizeAndEmptyCallbackStillCount) {
  Harness h;
  h.encoder.Script({0, 0}, {0, 5});
  std::vector<std::size_t> sizes;
  {
    CTavrinHelvoEnc enc([&] { sizes.push_back(h.output->getLength()); return 0; }, 2, h.entry());
    ASSERT_TRUE(enc.Init(1, 0, 1, h.output));
    enc.AddPending();
    enc.AddPending();
    EXPECT_TRUE(enc.WaitDone());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 5}));

  Harness h2;
  // An empty std::function would throw if called, so the worker has to check it first. The picture
  // is still fetched and counted, with the default 16 bytes.
  CTavrinHelvoEnc empty({}, 2, h2.entry());
  ASSERT_TRUE(empty.Init(1, 0, 1, h2.output));
  empty.AddPending();
  EXPECT_TRUE(empty.WaitDone());
  EXPECT_EQ(h2.output->getLength(), 16u);
}

// A non-zero return from the callback ends the worker early. This is not an error, so Stop still
// returns true afterwards, and a single fetch shows that the second picture was left alone.
TEST(HelvoWorkerThreaded, CallbackAskingToStopEndsAfterCountingThePicture) {
  Harness h;
  h.encoder.Script({}, {});
  CTavrinHelvoEnc enc([] { return 1; }, 2, h.entry());
  ASSERT_TRUE(enc.Init(1, 0, 1, h.output));
  enc.AddPending();
  enc.AddPending();
  // The first picture is counted; the worker then ends and the second stays.
  while (enc.Pending() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(enc.Stop());
  EXPECT_EQ(h.encoder.fetches, 1);
  EXPECT_EQ(h.destroyed, 1);
}

// Stop has to work from both waiting states: no picture pending, and a pending picture the encoder
// has not finished.
TEST(HelvoWorkerThreaded, StopBeforeAnyPictureAndWhileOneIsNotReady) {
  {
    Harness h;
    CTavrinHelvoEnc enc([] { return 0; }, 2, h.entry());
    ASSERT_TRUE(enc.Init(1, 0, 1, h.output));
    EXPECT_TRUE(enc.Stop());
    // No poll at all shows that the worker asks the encoder only when a picture is pending.
    EXPECT_EQ(h.encoder.polls, 0);
    EXPECT_EQ(h.destroyed, 1);
  }
  {
    Harness h;
    h.encoder.readyAfterScript = 1;  // never ready
    CTavrinHelvoEnc enc([] { return 0; }, 2, h.entry());
    ASSERT_TRUE(enc.Init(1, 0, 1, h.output));
    // The loop after this waits for the first poll, so that Stop meets the worker while it is
    // polling and not before it has seen the picture.
    enc.AddPending();
    while (h.encoder.polls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(enc.Stop());
    EXPECT_EQ(h.encoder.fetches, 0) << "the picture stays in the encoder";
  }
}

// A refused encoder was already created, so it must still be released once. That happens when the
// worker object goes out of scope, not inside Init.
TEST(HelvoWorkerThreaded, RefusedOrMissingEncoder) {
  Harness h;
  h.encoder.initResult = 17;
  {
    CTavrinHelvoEnc enc([] { return 0; }, 2, h.entry());
    EXPECT_FALSE(enc.Init(1, 0, 1, h.output));
    EXPECT_EQ(h.destroyed, 0) << "kept for Stop";
  }
  EXPECT_EQ(h.destroyed, 1);
  // With no encoder created, Init fails and the release function must not be called with null.
  CTavrinHelvoEnc none([] { return 0; }, 2, {[] { return static_cast<helvo::HelvoEncoder*>(nullptr); },
                                             [](helvo::HelvoEncoder*) { ADD_FAILURE() << "nothing to release"; }});
  EXPECT_FALSE(none.Init(1, 0, 1, std::make_shared<GRVNDefaultBuffer>()));
}

// The target takes over length and content but keeps its allocation, so repeated copies do not
// allocate again. An empty source empties the target.
TEST(HelvoWorker, CopyDefaultBuffer) {
  auto source = std::make_shared<GRVNDefaultBuffer>();
  auto target = std::make_shared<GRVNDefaultBuffer>();
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  target->assign(bytes, bytes + 5);
  target->bytes().reserve(100);
  const std::size_t capacity = target->bytes().capacity();
  tavrin::parallel::copyDefaultBuffer(source, target);
  EXPECT_EQ(target->getLength(), 0u);
  EXPECT_EQ(target->bytes().capacity(), capacity);
  source->assign(bytes, bytes + 3);
  tavrin::parallel::copyDefaultBuffer(source, target);
  EXPECT_EQ(target->bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(target->bytes().capacity(), capacity);
  EXPECT_EQ(source.use_count(), 1) << "the call released its references";
  // Copying a buffer onto itself must not clear it before reading it.
  tavrin::parallel::copyDefaultBuffer(source, source);
  EXPECT_EQ(source->bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
}

// One encoder per eight processors, rounded down, but at least two: 23 / 8 gives 2, 24 / 8 gives
// 3, and a single processor still gets 2.
TEST(HelvoWorker, ParallelCountOfTheProcessors) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 2}, {8, 2}, {23, 2}, {24, 3}, {32, 4}, {64, 8}, {65, 8}};
  for (const auto& [cpus, count] : cases) EXPECT_EQ(tavrin::parallel::helvoParallelCountFor(cpus), count) << cpus;
  // The processor count of the test machine is unknown, so only the lower bound can be checked.
  EXPECT_GE(tavrin::parallel::helvoParallelCount(), 2u);
}

}  // namespace
