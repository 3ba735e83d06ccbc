// Jobs on their own threads: two rebuilds at once, each with its own footer
// offset in its random index pack, and a cancel from another thread.
#include "OrvendTestSupport.h"
#include "OrvendUnit.h"

#include <atomic>
#include <thread>

using namespace orvendtest;
using recorder::Options;
using recorder::Recording;

namespace {


// The fields are atomic because progress runs during the job, off the thread that reads them. last
// keeps the newest percentage only, which is enough to see that a job ended on 100.
class CountingSink : public ProcessCallback {
 public:
  void progress(unsigned int percent) override {
    last.store(percent);
    calls.fetch_add(1);
  }
  std::atomic<unsigned> last{0};
  std::atomic<int> calls{0};
};

}  // namespace

TEST(OrvendThreaded, TwoJobsOnTwoThreads) {
  testsupport::TempDir dirA, dirB;
  Options a, b;
  // Only b departs from the default rate. Job A is left with 15 good units once the one before the
  // zero fill is dropped, and groups of 4 round that down to 12. Job B has no zero fill, so its
  // reserve ends on a unit boundary and all 30 units stay.
  b.editRate = {25, 1};
  const Recording recA(a), recB(b);
  const Bytes streamA = Stream(recA, 16), streamB = Stream(recB, 30);
  const Pair pa = WritePair(dirA.path(), streamA, recA.header().size() + 10 * kUnit + 5000, 2 * kUnit);
  const Pair pb = WritePair(dirB.path(), streamB, recB.header().size() + 20 * kUnit + 7000, 0);

  struct Run {
    Outcome out;
    CountingSink sink;
  } runA, runB;
  // A ClipRecoveryException is turned into fields here, since an exception that leaves a thread
  // function ends the whole program. The checks wait until both threads are joined.
  auto work = [](const Pair& p, Run& r) {
    ClipRecovery job(p.target.wstring(), p.reserve.wstring());
    job.setCallback(&r.sink);
    r.out.started = std::time(nullptr);
    try {
      r.out.status = job.doClipRecovery();
    } catch (const ClipRecoveryException& e) {
      r.out.threw = true;
      r.out.what = e.what();
    }
    r.out.finished = std::time(nullptr);
  };
  // std::thread copies its arguments unless they are wrapped. Run holds atomics and cannot be
  // copied, and its results must land in runA and runB.
  std::thread ta(work, std::cref(pa), std::ref(runA));
  std::thread tb(work, std::cref(pb), std::ref(runB));
  ta.join();
  tb.join();

  ASSERT_FALSE(runA.out.threw) << runA.out.what;
  ASSERT_FALSE(runB.out.threw) << runB.out.what;
  EXPECT_EQ(runA.out.status, 2);
  EXPECT_EQ(runB.out.status, 10);
  EXPECT_EQ(runA.sink.last.load(), 100u);
  EXPECT_EQ(runB.sink.last.load(), 100u);
  ExpectRebuilt(pa.target, recA, streamA, 12, runA.out);
  ExpectRebuilt(pb.target, recB, streamB, 30, runB.out);
}

TEST(OrvendThreaded, CancelFromAnotherThreadStopsTheCopy) {
  testsupport::TempDir dir;
  const Recording rec;
  const Pair p = WritePair(dir.path(), Stream(rec, 84), rec.header().size() + 80 * kUnit + 5000, 0);
  // Taken before the job starts, so that the comparison at the end shows a cancelled job leaves no
  // extra file behind.
  const auto names = Names(dir.path());

  // The job waits at the copy's first step until the other thread has
  // called cancel.
  class HoldingSink : public ProcessCallback {
   public:
    void progress(unsigned int percent) override {
      // The scan ends at 10, so 11 is the first value that belongs to the copy.
      if (percent != 11) return;
      reached.store(true);
      while (!released.load()) std::this_thread::yield();
    }
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
  } sink;
  ClipRecovery job(p.target.wstring(), p.reserve.wstring());
  job.setCallback(&sink);
  int code = 0;
  std::thread worker([&] {
    try {
      job.doClipRecovery();
    } catch (const ClipRecoveryException& e) {
      code = e.code();
    }
  });
  while (!sink.reached.load()) std::this_thread::yield();
  // cancel comes before released: the other way round, the copy could run to its end before it was
  // told to stop.
  EXPECT_TRUE(job.cancel());
  sink.released.store(true);
  worker.join();
  // code is a plain int; join orders the worker's write before this read.
  EXPECT_EQ(code, 15);
  EXPECT_EQ(Names(dir.path()), names);
}
