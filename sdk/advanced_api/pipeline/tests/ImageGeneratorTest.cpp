// The image generator's queue, cancels, suspension, size modes, images and
// destruction, with a decode the test holds at a gate.
#include "ImageGeneratorTestSupport.h"

#include "pipeline/ImageDecode.h"
#include "pipeline/ImageGenerator.h"
#include "pipeline/ImageObject.h"
#include "rawdev/ProcessorTopology.h"

#include "AllocationFailure.h"
#include "LogCapture.h"

#include "transcode/FakeClip.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <thread>

using namespace corvel;
using imagegen_test::GatedDecode;
using imagegen_test::ImageListener;
using imagegen_test::NoHost;
using imagegen_test::WaitFinal;

namespace {

// Tests the image generator with its worker under controlled timing. GatedDecode supplies the
// decode: it records the frames, reports when one has started and holds it until OpenAll. A
// typical test sends one request, waits for its start, adds requests that must then queue,
// performs the cancel, suspension or destruction, and opens the gate. Results give the outcome by
// their state, and ImageListener records the notices in order. Size modes, creation and the image
// object are tested without the gate.
constexpr auto kCancelled = CResult::RESULT_STATE_CANCELLED;
constexpr auto kCompleted = CResult::RESULT_STATE_COMPLETED;
constexpr auto kFailed = CResult::RESULT_STATE_FAILED;

std::int32_t QueueCount(CImageGenerator& g) {
  // Starts at -1 so that a call which writes nothing cannot pass for an empty queue.
  std::int32_t n = -1;
  EXPECT_EQ(g.GetRemainQueueCount(&n), rc::OK);
  return n;
}

// Waits until the queue holds n requests.
bool WaitQueue(CImageGenerator& g, std::int32_t n) {
  // The wait has a limit, so a request that never queues fails the test instead of hanging it.
  // Tests use this when another thread makes the request and they must not act before it is
  // queued.
  const auto end = std::chrono::steady_clock::now() + testsupport::kWorkWait;
  while (std::chrono::steady_clock::now() < end) {
    if (QueueCount(g) == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

RESULT Async(CImageGenerator& g, testsupport::FakeClip& clip, std::uint32_t frame, CImageResult& result,
             bool priority = false) {
  // The request and parameters live only for this call, while the clip and the result must last
  // until the entry is final.
  ImageRequest request{&clip, frame, 4};
  EDL_PARAM param{nullptr, 100, FLIP_TYPE_NONE};
  // The fifth argument, 1, makes the call return without waiting; the synchronous tests pass 0
  // there.
  return g.CreateImage(&request, &param, 1, priority ? 1 : 0, 1, &result);
}

}  // namespace

TEST(ImageGeneratorThreaded, PrioritisedRequestsGoLatestFirstAheadOfWaitingOnes) {
  GatedDecode decode;
  CImageGenerator g(NoHost(), ImageClipAccess{}, decode.Fn());
  testsupport::FakeClip clip;
  CImageResult a, b, c, d;
  ASSERT_EQ(Async(g, clip, 1, a), rc::OK);
  // Frame 1 must already be decoding, or the prioritised requests could overtake it too and the
  // expected order would change.
  ASSERT_TRUE(decode.WaitStarted(1));
  ASSERT_EQ(Async(g, clip, 2, b), rc::OK);
  ASSERT_EQ(Async(g, clip, 3, c, true), rc::OK);
  ASSERT_EQ(Async(g, clip, 4, d, true), rc::OK);
  // The entry being decoded is not counted: four requests were made and three wait.
  EXPECT_EQ(QueueCount(g), 3);
  EXPECT_EQ(a.GetState(), CResult::RESULT_STATE_EXECUTING);
  EXPECT_EQ(b.GetState(), CResult::RESULT_STATE_QUEUED);
  decode.OpenAll();
  for (CImageResult* r : {&a, &b, &c, &d}) {
    ASSERT_TRUE(WaitFinal(*r));
    EXPECT_EQ(r->GetState(), kCompleted);
    ASSERT_NE(r->GetImage(), nullptr);
  }
  // Frame 1 was under way. Frame 3 then went ahead of 2, and frame 4, being later, ahead of 3,
  // which leaves 4, 3, 2.
  EXPECT_EQ(decode.Frames(), (std::vector<std::uint32_t>{1, 4, 3, 2}));
  IMAGE_INFO info;
  ASSERT_EQ(d.GetImage()->GetImageInfo(&info), rc::OK);
  EXPECT_EQ(info.frame, 4u);
  std::vector<IImage*> images;
  ASSERT_EQ(g.GetImageAll(&images), rc::OK);
  // The generator lists its images in the order they were completed, not requested.
  EXPECT_EQ(images, (std::vector<IImage*>{a.GetImage(), d.GetImage(), c.GetImage(), b.GetImage()}));
  EXPECT_EQ(QueueCount(g), 0);
}

TEST(ImageGeneratorThreaded, SynchronousRequestCancelledWhileQueuedReturnsAtOnce) {
  GatedDecode decode;
  CImageGenerator g(NoHost(), ImageClipAccess{}, decode.Fn());
  testsupport::FakeClip clip;
  CImageResult first, waited;
  ASSERT_EQ(Async(g, clip, 1, first), rc::OK);
  ASSERT_TRUE(decode.WaitStarted(1));
  // The call blocks until its result is final, so it needs a thread of its own.
  auto caller = std::async(std::launch::async, [&] {
    ImageRequest request{&clip, 2, 4};
    EDL_PARAM param{nullptr, 100, FLIP_TYPE_NONE};
    return g.CreateImage(&request, &param, 1, 0, 0, &waited);
  });
  // Without this the cancel could run before the request exists and find nothing to cancel.
  ASSERT_TRUE(WaitQueue(g, 1));
  EXPECT_EQ(g.CancelByResult(&waited), rc::OK);
  // The waiter returns while the first decode is still held.
  ASSERT_EQ(caller.wait_for(testsupport::kWorkWait), std::future_status::ready);
  // A cancelled wait is not an error of the call: it returns OK and the state tells the outcome.
  EXPECT_EQ(caller.get(), rc::OK);
  EXPECT_EQ(waited.GetState(), kCancelled);
  EXPECT_EQ(waited.GetImage(), nullptr);
  EXPECT_EQ(QueueCount(g), 0);
  decode.OpenAll();
  ASSERT_TRUE(WaitFinal(first));
  // Frame 2 was taken out of the queue and never reached the decoder.
  EXPECT_EQ(decode.Frames(), (std::vector<std::uint32_t>{1}));
}

TEST(ImageGeneratorThreaded, CancelByClipCancelsOnlyThatClipsEntriesWithTheirPositions) {
  GatedDecode decode;
  // The listener and the results outlive the generator: its worker may still
  // be telling the listener of the last completion when the test ends.
  ImageListener listener;
  testsupport::FakeClip x, y;
  CImageResult busy;
  CImageResultMulti multi;
  CImageGenerator g(NoHost(), ImageClipAccess{}, decode.Fn());
  g.SetListener(&listener);
  // Occupies the worker with an entry of clip x, so that the cancel meets both queued entries and
  // one being decoded.
  ASSERT_EQ(Async(g, x, 1, busy), rc::OK);
  ASSERT_TRUE(decode.WaitStarted(1));

  // One request with three entries that alternate between the clips, so the cancel has to take the
  // outer two and leave the middle one.
  ImageRequest r0{&x, 10, 4}, r1{&y, 11, 4}, r2{&x, 12, 4};
  EDL_PARAM p{nullptr, 100, FLIP_TYPE_NONE};
  std::vector<ImageRequest*> requests{&r0, &r1, &r2};
  std::vector<EDL_PARAM*> params{&p, &p, &p};
  ASSERT_EQ(g.CreateImageMulti(&requests, &params, 2, 0, 1, &multi), rc::OK);
  ASSERT_EQ(multi.GetTotalCount(), 3);
  // The entries' results keep the order of the request: index i stands for frame 10 + i.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(multi.GetResult(i)->GetRequestedFrame(), 10u + static_cast<unsigned>(i));

  // The held entry is of clip x too, and is cancelled as well.
  auto cancel = std::async(std::launch::async, [&] { return g.CancelByClip(&x); });
  // All three notices arrive while the gate is still shut, so the listener hears of a cancel
  // before the decode has ended.
  ASSERT_TRUE(listener.WaitCount(3));
  const auto events = listener.Events();
  // Queued entries first, by their positions; then the entry being decoded.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].result, multi.GetResult(0));
  // The notice's value is the entry's position in its request: 0 and 2, with 1 left for clip y.
  EXPECT_EQ(events[0].value, 0u);
  EXPECT_EQ(events[1].result, multi.GetResult(2));
  EXPECT_EQ(events[1].value, 2u);
  EXPECT_EQ(events[2].result, &busy);
  for (const auto& e : events) EXPECT_EQ(e.state, kCancelled);
  EXPECT_EQ(QueueCount(g), 1);  // the request stays queued for clip y

  // The cancel runs on another thread and is joined only after this, because it may wait for the
  // held decode.
  decode.OpenAll();
  EXPECT_EQ(cancel.get(), rc::OK);
  ASSERT_TRUE(WaitFinal(*multi.GetResult(1)));
  EXPECT_EQ(multi.GetResult(0)->GetState(), kCancelled);
  EXPECT_EQ(multi.GetResult(1)->GetState(), kCompleted);
  EXPECT_EQ(multi.GetResult(2)->GetState(), kCancelled);
  // Frames 10 and 12 are missing: a cancelled entry is passed over within a request that goes on.
  EXPECT_EQ(decode.Frames(), (std::vector<std::uint32_t>{1, 11}));
}

TEST(ImageGenerator, RefusedArgumentsQueueNothing) {
  GatedDecode decode;
  // With the gate open, an entry queued by mistake could run and would then show in Frames().
  decode.OpenAll();
  CImageGenerator g(NoHost(), ImageClipAccess{}, decode.Fn());
  testsupport::FakeClip clip;
  ImageRequest good{&clip, 1, 4}, noClip{nullptr, 1, 4};
  EDL_PARAM p{nullptr, 100, FLIP_TYPE_NONE};
  CImageResult result;
  EXPECT_EQ(g.CreateImage(&good, &p, 1, 0, 1, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(g.CreateImage(nullptr, &p, 1, 0, 1, &result), rc::INVALID_ARG);
  EXPECT_EQ(g.CreateImage(&noClip, &p, 1, 0, 1, &result), rc::INVALID_ARG);

  CImageResultMulti multi;
  std::vector<ImageRequest*> two{&good, &good};
  std::vector<ImageRequest*> none;
  std::vector<ImageRequest*> withNull{&good, nullptr};
  std::vector<EDL_PARAM*> oneParam{&p};
  std::vector<EDL_PARAM*> twoParams{&p, &p};
  std::vector<EDL_PARAM*> noParams;
  struct Case {
    const char* name;
    const std::vector<ImageRequest*>* requests;
    const std::vector<EDL_PARAM*>* params;
    CImageResultMulti* result;
  };
  // Each row has one thing wrong and the rest valid, so a refusal can be traced to it. "null
  // request" has a good entry first, which shows that one bad entry refuses the whole list.
  for (const Case& c : {Case{"unequal", &two, &oneParam, &multi}, Case{"empty", &none, &noParams, &multi},
                        Case{"null result", &two, &twoParams, nullptr}, Case{"null vector", nullptr, &twoParams, &multi},
                        Case{"null request", &withNull, &twoParams, &multi}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(g.CreateImageMulti(c.requests, c.params, 1, 0, 1, c.result), rc::INVALID_ARG);
  }
  // A refused call leaves the results as they were: no entries here, and the single result below
  // still in its initial state.
  EXPECT_EQ(multi.GetTotalCount(), 0);
  EXPECT_EQ(result.GetState(), CResult::RESULT_STATE_INITIAL);
  EXPECT_EQ(QueueCount(g), 0);
  EXPECT_TRUE(decode.Frames().empty());
  std::int32_t n = 0;
  EXPECT_EQ(g.GetRemainQueueCount(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(g.GetRemainQueueCount(&n), rc::OK);
}

TEST(ImageGeneratorThreaded, SuspendHoldsAfterTheDecodeInProgressAndResumeGoesOn) {
  GatedDecode decode;
  CImageGenerator g(NoHost(), ImageClipAccess{}, decode.Fn());
  testsupport::FakeClip clip;
  // Idle: straight to 4 and back.
  EXPECT_EQ(g.Resume(), rc::ALREADY_DONE);
  EXPECT_EQ(g.Suspend(), rc::OK);
  EXPECT_EQ(g.GetState(), CImageGenerator::kStateSuspended);
  EXPECT_EQ(g.Suspend(), rc::ALREADY_DONE);
  EXPECT_EQ(g.Resume(), rc::OK);
  EXPECT_EQ(g.GetState(), CImageGenerator::kStateRunning);
  EXPECT_EQ(g.Resume(), rc::ALREADY_DONE);

  // Busy: Suspend returns once the held decode has ended; the next entry
  // waits until Resume.
  CImageResult a, b, c;
  ImageRequest r0{&clip, 1, 4}, r1{&clip, 2, 4};
  EDL_PARAM p{nullptr, 100, FLIP_TYPE_NONE};
  std::vector<ImageRequest*> requests{&r0, &r1};
  std::vector<EDL_PARAM*> params{&p, &p};
  CImageResultMulti multi;
  // Two entries in one request and then a second request, so that the suspension has to stop
  // between two entries of the same request.
  ASSERT_EQ(g.CreateImageMulti(&requests, &params, 1, 0, 1, &multi), rc::OK);
  ASSERT_EQ(Async(g, clip, 3, c), rc::OK);
  // Suspend has to find the decode in progress, or it would return at once as in the idle case
  // above.
  ASSERT_TRUE(decode.WaitStarted(1));
  auto suspend = std::async(std::launch::async, [&] { return g.Suspend(); });
  // The timeout is the expected outcome: Suspend is still waiting for the held decode.
  EXPECT_EQ(suspend.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  decode.OpenAll();
  EXPECT_EQ(suspend.get(), rc::OK);
  EXPECT_EQ(g.GetState(), CImageGenerator::kStateSuspended);
  ASSERT_TRUE(WaitFinal(*multi.GetResult(0)));
  // The gate is open by now, so only the suspension keeps this entry from being decoded.
  EXPECT_EQ(multi.GetResult(1)->GetState(), CResult::RESULT_STATE_QUEUED);
  // Cancelled while held: passed over.
  EXPECT_EQ(g.CancelByResult(multi.GetResult(1)), rc::OK);
  EXPECT_EQ(multi.GetResult(1)->GetState(), kCancelled);
  // With its last entry cancelled the first request no longer counts, and what remains is the
  // request for frame 3.
  EXPECT_EQ(QueueCount(g), 1);
  EXPECT_EQ(g.Resume(), rc::OK);
  ASSERT_TRUE(WaitFinal(c));
  EXPECT_EQ(c.GetState(), kCompleted);
  EXPECT_EQ(decode.Frames(), (std::vector<std::uint32_t>{1, 3}));
}

TEST(ImageGenerator, SizeModes) {
  // This decode gives no image; the size modes are checked without any request.
  CImageGenerator g(NoHost(), ImageClipAccess{}, [](CImageGenerator&, IClip*, std::uint32_t, const EDL_PARAM&) {
    return std::unique_ptr<CImageObject>();
  });
  std::int32_t mode = 0;
  // Before the first SetSizeMode the values of mode 5 are in force.
  ASSERT_EQ(g.GetSizeMode(&mode), rc::OK);
  EXPECT_EQ(mode, 5);
  EXPECT_EQ(g.ScaleCode(), 1024);
  struct Case {
    std::int32_t mode;
    RESULT code;
    std::int32_t scale;
  };
  // The rows build on each other, since a refused mode must leave the former one in force: 0 after
  // 1 keeps 256, 7 after 2 keeps 256, and -1 after 6 keeps 1280. Modes 1 and 2 share one scale
  // code.
  for (const Case& c : {Case{1, rc::OK, 256}, Case{0, rc::INVALID_ARG, 256}, Case{2, rc::OK, 256},
                        Case{7, rc::INVALID_ARG, 256}, Case{3, rc::OK, 512}, Case{4, rc::OK, 768},
                        Case{5, rc::OK, 1024}, Case{6, rc::OK, 1280}, Case{-1, rc::INVALID_ARG, 1280}}) {
    SCOPED_TRACE(c.mode);
    // `mode` still holds the value read in the previous row, which a refusal must not change.
    const std::int32_t before = mode;
    EXPECT_EQ(g.SetSizeMode(c.mode), c.code);
    ASSERT_EQ(g.GetSizeMode(&mode), rc::OK);
    EXPECT_EQ(mode, c.code == rc::OK ? c.mode : before);
    EXPECT_EQ(g.ScaleCode(), c.scale);
  }
  EXPECT_EQ(g.GetSizeMode(nullptr), rc::INVALID_ARG);
  void* out = nullptr;
  EXPECT_EQ(g.QueryInterface(IID_IMAGE_GENERATOR, &out), rc::OK);
  // The address must be that of the interface itself, as callers use the void pointer as an
  // IImageGenerator.
  EXPECT_EQ(out, static_cast<IImageGenerator*>(&g));
  EXPECT_EQ(g.QueryInterface(20, &out), rc::NOT_PROVIDED);
  EXPECT_EQ(g.QueryInterface(IID_IMAGE_GENERATOR, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(g.Initialize(), rc::OK);
  EXPECT_EQ(g.SetValue(7), rc::OK);
}

TEST(ImageGeneratorThreaded, ReleasesAndANullListener) {
  GatedDecode decode;
  decode.OpenAll();
  CImageGenerator g(NoHost(), ImageClipAccess{}, decode.Fn());
  ASSERT_EQ(g.SetListener(nullptr), rc::OK);
  testsupport::FakeClip clip;
  CImageResult r[3], failed;
  // For this frame number the decode gives no image, which must end in the failed state.
  ImageRequest bad{&clip, GatedDecode::kFailFrame, 4};
  for (std::uint32_t i = 0; i < 3; ++i) {
    ImageRequest request{&clip, i, 4};
    // Null parameters are accepted for a single request.
    ASSERT_EQ(g.CreateImage(&request, nullptr, 1, 0, 0, &r[i]), rc::OK);
    EXPECT_EQ(r[i].GetState(), kCompleted);
  }
  ASSERT_EQ(g.CreateImage(&bad, nullptr, 1, 0, 0, &failed), rc::OK);
  EXPECT_EQ(failed.GetState(), kFailed);
  EXPECT_EQ(failed.GetImage(), nullptr);

  IImage* first = r[0].GetImage();
  EXPECT_EQ(g.ReleaseImage(first), rc::OK);
  // After its release the pointer may only be compared, not followed; here it is looked up and no
  // longer found.
  EXPECT_EQ(g.ReleaseImage(first), rc::NOT_FOUND);
  EXPECT_EQ(g.ReleaseImage(nullptr), rc::INVALID_ARG);
  std::vector<IImage*> some{r[1].GetImage(), first};
  // One unknown image makes the call return NOT_FOUND, yet the known one is released: only r[2] is
  // left below.
  EXPECT_EQ(g.ReleaseImages(&some), rc::NOT_FOUND);
  std::vector<IImage*> left;
  ASSERT_EQ(g.GetImageAll(&left), rc::OK);
  EXPECT_EQ(left, (std::vector<IImage*>{r[2].GetImage()}));
  std::vector<IImage*> empty;
  // An empty list is valid and does nothing, while a null list is refused.
  EXPECT_EQ(g.ReleaseImages(&empty), rc::OK);
  EXPECT_EQ(g.ReleaseImages(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(g.GetImageAll(nullptr), rc::INVALID_ARG);
  // Drops the images still held, here that of r[2].
  EXPECT_EQ(g.Reset(), rc::OK);
  ASSERT_EQ(g.GetImageAll(&left), rc::OK);
  EXPECT_TRUE(left.empty());
}

// Destruction and cancels while a decode runs: nothing is freed or written
// while the decode can still reach it (the address sanitizer watches).
TEST(ImageGeneratorThreaded, DestroyingDuringASlowDecodeWaitsForIt) {
  GatedDecode decode;
  testsupport::FakeClip clip;
  ImageListener listener;
  auto g = std::make_unique<CImageGenerator>(NoHost(), ImageClipAccess{}, decode.Fn());
  g->SetListener(&listener);
  // On the heap so that it can be freed before the test ends, which gives the address sanitizer
  // the chance to catch a late access.
  auto result = std::make_unique<CImageResult>();
  CImageResult queued;
  ASSERT_EQ(Async(*g, clip, 1, *result), rc::OK);
  ASSERT_TRUE(decode.WaitStarted(1));
  ASSERT_EQ(Async(*g, clip, 2, queued), rc::OK);
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    // The destructor blocks until the decode ends, so it needs a thread beside the one that opens
    // the gate.
    g.reset();
    destroyed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The wait before this gives the destructor time to finish if it did not wait; the flag alone
  // would prove nothing without it.
  EXPECT_FALSE(destroyed.load());  // still waiting for the held decode
  EXPECT_EQ(decode.Finished(), 0);
  // Must come before the join, or the two threads would wait for each other.
  decode.OpenAll();
  destroyer.join();
  // The decode ran to its end, but the entry was cancelled first, so its image is not handed over.
  EXPECT_EQ(result->GetState(), kCancelled);
  EXPECT_EQ(result->GetImage(), nullptr);
  EXPECT_EQ(queued.GetState(), kCancelled);
  EXPECT_EQ(decode.Frames(), (std::vector<std::uint32_t>{1}));
  // The caller's listener heard nothing during destruction.
  EXPECT_TRUE(listener.Events().empty());
  // The cancel has returned: the result may go now.
  result.reset();
}

TEST(ImageGeneratorThreaded, DestroyingDuringASynchronousWaitReleasesTheWaiter) {
  GatedDecode decode;
  testsupport::FakeClip clip;
  auto g = std::make_unique<CImageGenerator>(NoHost(), ImageClipAccess{}, decode.Fn());
  CImageResult held, waited;
  ASSERT_EQ(Async(*g, clip, 1, held), rc::OK);
  ASSERT_TRUE(decode.WaitStarted(1));
  // The waiter uses a plain pointer because the destroyer changes `g` itself while the call is
  // still running.
  CImageGenerator* raw = g.get();
  auto waiter = std::async(std::launch::async, [&] {
    ImageRequest request{&clip, 2, 4};
    return raw->CreateImage(&request, nullptr, 1, 0, 0, &waited);
  });
  // The call must be queued and waiting before the destruction starts, or it could enter an object
  // that is being destroyed.
  ASSERT_TRUE(WaitQueue(*g, 1));
  std::thread destroyer([&] { g.reset(); });
  // The gate is still shut, so it is the cancel that frees the waiter and not the end of the first
  // decode.
  ASSERT_EQ(waiter.wait_for(testsupport::kWorkWait), std::future_status::ready);
  EXPECT_EQ(waiter.get(), rc::OK);
  EXPECT_EQ(waited.GetState(), kCancelled);
  // The queued request is cancelled before the one being decoded: the decode
  // may end only once the destroyer has reached it too, else it completes.
  const auto end = std::chrono::steady_clock::now() + testsupport::kWorkWait;
  while (held.GetState() != kCancelled && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Opened only after the held entry shows as cancelled; the destroyer can then finish and be
  // joined.
  decode.OpenAll();
  destroyer.join();
  EXPECT_EQ(held.GetState(), kCancelled);
}

TEST(ImageGeneratorThreaded, CancelOfTheEntryBeingDecodedKeepsItCancelled) {
  GatedDecode decode;
  testsupport::FakeClip clip;
  ImageListener listener;
  // On the heap so that it can be freed right after the cancel returns, while the generator is
  // still working.
  auto result = std::make_unique<CImageResult>();
  CImageResult next;  // outlives the generator, whose worker may still name it
  CImageGenerator g(NoHost(), ImageClipAccess{}, decode.Fn());
  g.SetListener(&listener);
  ASSERT_EQ(Async(g, clip, 1, *result), rc::OK);
  ASSERT_TRUE(decode.WaitStarted(1));
  ASSERT_EQ(Async(g, clip, 2, next), rc::OK);
  std::atomic<bool> returned{false};
  std::thread canceller([&] {
    EXPECT_EQ(g.CancelByResult(result.get()), rc::OK);
    returned = true;
  });
  // The notice comes before CancelByResult returns, which leaves a span in which the state is
  // final but the decode still runs.
  ASSERT_TRUE(listener.WaitCount(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());  // the decode still holds the result
  decode.OpenAll();
  canceller.join();
  // The address is kept for comparing with the event later, when the object itself is gone.
  CResult* cancelled = result.get();
  EXPECT_EQ(result->GetState(), kCancelled);
  EXPECT_EQ(result->GetImage(), nullptr);
  result.reset();  // the worker no longer touches it
  ASSERT_TRUE(WaitFinal(next));
  EXPECT_EQ(next.GetState(), kCompleted);
  // The final state can be seen before the listener has been told of it, so the notice needs a
  // wait of its own.
  ASSERT_TRUE(listener.WaitCount(2));
  const auto events = listener.Events();
  // Two events and no more: the end of the cancelled decode is not announced as a completion.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].result, cancelled);
  EXPECT_EQ(events[0].state, kCancelled);
  EXPECT_EQ(events[1].result, &next);
  std::vector<IImage*> images;
  ASSERT_EQ(g.GetImageAll(&images), rc::OK);
  // The image the cancelled decode produced is discarded and does not appear in the generator's
  // list.
  EXPECT_EQ(images, (std::vector<IImage*>{next.GetImage()}));
}

// A listener that holds the worker inside the completion notice of one
// result: the worker has given the result its final state but not yet ended
// its request.
class HoldingListener : public IStateListener {
 public:
  explicit HoldingListener(CResult* held) : m_held(held) {}
  RESULT NotifyStateChanged(CResult* result, std::uint32_t) override {
    // Compares addresses only and never follows the pointer. That matters because the test frees
    // the held result while the worker is inside this function.
    if (result != m_held) return 0;
    std::unique_lock<std::mutex> l(m_lock);
    m_inside = true;
    m_cv.notify_all();
    // Waiting releases the lock, so WaitInside and Open can take it while the worker is held here.
    m_cv.wait(l, [this] { return m_open; });
    return 0;
  }
  RESULT NotifyEvent(CResult*, std::uint32_t) override { return 0; }
  RESULT NotifyProgress(CResult*, std::uint32_t) override { return 0; }
  bool WaitInside() {
    std::unique_lock<std::mutex> l(m_lock);
    // Limited in time, so a missing notice fails the test rather than hanging it.
    return m_cv.wait_for(l, testsupport::kWorkWait, [this] { return m_inside; });
  }
  void Open() {
    std::lock_guard<std::mutex> l(m_lock);
    // The flag stays set, so the worker is not held if the gate was opened before it arrived or if
    // it comes again.
    m_open = true;
    m_cv.notify_all();
  }

 private:
  CResult* const m_held;
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_inside = false;
  bool m_open = false;
};

// A completed result is the caller's again: freed as soon as it shows its
// final state, a cancel arriving before the worker has ended that request
// must not read it (ASan: heap-use-after-free in the cancel before).
TEST(ImageGeneratorThreaded, ACompletedResultFreedByItsCallerIsNotReadByALaterCancel) {
  GatedDecode decode;
  decode.OpenAll();
  testsupport::FakeClip clip;
  auto result = std::make_unique<CImageResult>();
  HoldingListener listener(result.get());
  CImageGenerator g(NoHost(), ImageClipAccess{}, decode.Fn());
  g.SetListener(&listener);
  ASSERT_EQ(Async(g, clip, 1, *result), rc::OK);
  ASSERT_TRUE(listener.WaitInside());
  EXPECT_EQ(result->GetState(), kCompleted);
  // Freed while the worker is still inside the notice for it, the earliest moment a caller who
  // sees the final state could do so.
  result.reset();
  // On its own thread, as the cancel may wait for the request that the listener is holding;
  // joining before Open could block for good.
  std::thread canceller([&] { EXPECT_EQ(g.CancelAll(), rc::OK); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the cancel reaches the request
  listener.Open();
  canceller.join();
}

TEST(ImageGenerator, CreationFunction) {
  // A non-null value that is never followed, so the null found after the failed creation must have
  // been written by the function.
  IImageGenerator* out = reinterpret_cast<IImageGenerator*>(&out);
  EXPECT_EQ(CreateImageGenerator(nullptr, &out), rc::INVALID_ARG);
  EXPECT_EQ(CreateImageGenerator(NoHost(), nullptr), rc::INVALID_ARG);
  // Out of memory (the logger cannot record the line meanwhile).
  RESULT r = 0;
  {
    // The scope limits the failing allocations to this one call. The result is checked after it,
    // since the test framework may allocate memory itself.
    pipelinetest::FailAllocations failing;
    r = CreateImageGenerator(NoHost(), &out);
  }
  EXPECT_EQ(r, rc::OUT_OF_MEMORY);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(CreateImageGenerator(NoHost(), &out), rc::OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->SetSizeMode(5), rc::OK);
  // The caller owns the generator it was given.
  delete out;
}

TEST(ImageObject, SetDataAndTheReservedOperations) {
  ImageShape shape;
  shape.width = 4;
  shape.height = 2;
  shape.sourceWidth = 40;
  shape.sourceHeight = 20;
  shape.formatWord = 0x40000019;
  struct Case {
    const char* name;
    bool pixels;
    std::uint32_t size;
    std::uint32_t width;
  };
  // One fault in each row. The shape is 4 x 2 at four bytes a pixel, so 32 bytes fit it and 33 do
  // not.
  for (const Case& c : {Case{"no pixels", false, 32, 4}, Case{"size 0", true, 0, 4}, Case{"no area", true, 32, 0},
                        Case{"not a multiple", true, 33, 4}}) {
    SCOPED_TRACE(c.name);
    CImageObject image;
    ImageShape s = shape;
    s.width = c.width;
    // The buffer has 64 bytes in each row that passes pixels, more than any size named, so a
    // refusal cannot be due to lack of room.
    EXPECT_EQ(image.SetData(L"/a", s, c.pixels ? AllocImagePixels(64) : ImagePixels(), c.size, 3, 4), rc::INVALID_ARG);
  }
  CImageObject image;
  // Before any data this reserved operation answers NOT_READY; the same operation with data set
  // answers FAIL further down.
  EXPECT_EQ(image.Reserved9(0, &image), rc::NOT_READY);
  ImagePixels pixels = AllocImagePixels(32);
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(pixels.get()) % 16, 0u);
  // Taken before the move, after which `pixels` no longer owns the block. The check on GetBuffer
  // then shows that the image took over this very block without a copy.
  std::uint8_t* data = pixels.get();
  // A null path is allowed and reads back as an empty one.
  ASSERT_EQ(image.SetData(nullptr, shape, std::move(pixels), 32, 7, 4), rc::OK);
  IMAGE_INFO info;
  ASSERT_EQ(image.GetImageInfo(&info), rc::OK);
  EXPECT_EQ(info.bitsPerPixel, 32);
  EXPECT_EQ(info.width, 4u);
  EXPECT_EQ(info.height, 2u);
  EXPECT_EQ(info.sourceWidth, 40);
  EXPECT_EQ(info.sourceHeight, 20);
  EXPECT_EQ(info.formatWord, 0x40000019u);
  EXPECT_EQ(info.pixelFormat, 4u);
  EXPECT_EQ(info.frame, 7u);
  EXPECT_TRUE(info.path.empty());
  IMAGE_BUFFER buffer;
  ASSERT_EQ(image.GetBuffer(&buffer), rc::OK);
  EXPECT_EQ(buffer.data, data);
  EXPECT_EQ(buffer.size, 32u);
  EXPECT_EQ(image.GetBuffer(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(image.GetImageInfo(nullptr), rc::INVALID_ARG);
  void* out = nullptr;
  EXPECT_EQ(image.QueryInterface(0, &out), rc::NOT_PROVIDED);
  // The reserved operations check their arguments before failing: acceptable ones give FAIL, while
  // a zero, a null or a size of 31 for the 32-byte picture gives INVALID_ARG. Only Reserved5
  // reports OK.
  EXPECT_EQ(image.Reserved3(1), rc::FAIL);
  EXPECT_EQ(image.Reserved3(0), rc::INVALID_ARG);
  EXPECT_EQ(image.Reserved4(data, 32, 1), rc::FAIL);
  EXPECT_EQ(image.Reserved4(data, 31, 1), rc::INVALID_ARG);
  EXPECT_EQ(image.Reserved5(), rc::OK);
  EXPECT_EQ(image.Reserved7(1, 1), rc::FAIL);
  EXPECT_EQ(image.Reserved7(1, 0), rc::INVALID_ARG);
  EXPECT_EQ(image.Reserved8(data, 1, 1, 1), rc::FAIL);
  EXPECT_EQ(image.Reserved8(data, 1, 0, 1), rc::INVALID_ARG);
  EXPECT_EQ(image.Reserved9(0, data), rc::FAIL);
  EXPECT_EQ(image.Reserved9(0, nullptr), rc::INVALID_ARG);
  // Clearing resets the description as well as the pixels; `data` must not be used after this.
  EXPECT_EQ(image.Clear(), rc::OK);
  ASSERT_EQ(image.GetImageInfo(&info), rc::OK);
  EXPECT_EQ(info.frame, CImageObject::kNoFrame);
  EXPECT_EQ(info.width, 0u);
  ASSERT_EQ(image.GetBuffer(&buffer), rc::OK);
  EXPECT_EQ(buffer.data, nullptr);
}

// The worker runs on processors 0 to 3 of those the process may use, and
// says so with both masks (the one applied is 0 where none of them may be used).
TEST(ImageGeneratorThreaded, WorkerPinsItselfToTheFirstFourProcessors) {
  // Written by the worker and read only after the generator's scope has ended, when the worker no
  // longer runs.
  std::uint64_t seen = 0;
  // Made before the generator, so that the worker's line about its processors is not missed.
  testsupport::LogCapture log(2);
  {
    CImageGenerator g(NoHost(), ImageClipAccess{},
                      [&seen](CImageGenerator&, IClip*, std::uint32_t, const EDL_PARAM&) {
                        cpu_set_t set;
                        // The set must start empty, because only the bits of the reported
                        // processors are meant to count.
                        CPU_ZERO(&set);
                        if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) == 0) {
                          // Looks at the first 64 processors only, as many as the mask has bits.
                          for (int cpu = 0; cpu < 64; ++cpu)
                            if (CPU_ISSET(cpu, &set)) seen |= std::uint64_t{1} << cpu;
                        }
                        return imagegen_test::TinyImage(0);
                      });
    testsupport::FakeClip clip;
    ImageRequest request{&clip, 0, 4};
    CImageResult result;
    ASSERT_EQ(g.CreateImage(&request, nullptr, 1, 0, 0, &result), rc::OK);
  }
  const std::uint64_t allowed = rawdev_cpu::ProcessCpuMask();
  // For example, a process limited to processors 2 to 5 has the mask 0x3C, of which 0xC remains:
  // processors 2 and 3.
  const std::uint64_t expected = 0xF & allowed;
  // Where the process may use none of processors 0 to 3, pinning fails and
  // the worker keeps the processors it was given.
  EXPECT_EQ(seen, expected != 0 ? expected : allowed);
  char mask[32];
  // The log line shows the mask as eight hexadecimal digits with leading zeros, so 0xC is looked
  // for as "0000000c".
  std::snprintf(mask, sizeof mask, "%08lx", static_cast<unsigned long>(expected));
  EXPECT_TRUE(log.Has(std::string("<CImageGenerator::SettingDec> <node:0 threads:0 ") + mask + " result:"))
      << log.Text();
}
