/*
 * Shares the items of a loop between the calling thread and the workers through one atomic
 * counter. run publishes the job under the mutex and wakes the workers, drain takes items until
 * none are left, and run returns once the last worker has reported back. The job fields hold one
 * loop at a time, so runs on the same pool must not overlap.
 */
#include "ThreadPool.h"

#include <cstdarg>
#include <cstdio>

#include "Common.h"

namespace tolvane_dev::detail {

std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 511 characters is cut off.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

ThreadPool::ThreadPool(unsigned threads) {
  if (threads == 0) threads = std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  if (threads > 256) threads = 256;
  workers_.reserve(threads - 1);
  try {
    for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this, i] { workerLoop(i); });
  } catch (...) {
    // Fewer workers than asked: the pool still works with those it has.
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void ThreadPool::drain(unsigned id) {
  for (;;) {
    // Each fetch_add hands out a different index, so no item runs twice. Relaxed order is enough
    // because the job fields were published under the mutex.
    size_t i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= count_) break;
    try {
      (*job_)(i, id);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
  }
}

void ThreadPool::run(size_t count, const std::function<void(size_t, unsigned)>& fn) {
  if (count == 0) return;
  if (workers_.empty() || count == 1) {
    for (size_t i = 0; i < count; ++i) fn(i, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &fn;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    // Counts all workers, even those that will find no item left: run must not return while one of
    // them could still read job_, which points at the caller's function.
    busy_ = static_cast<unsigned>(workers_.size());
    error_ = nullptr;
    ++generation_;
  }
  wake_.notify_all();
  drain(0);
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
    error = error_;
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

void ThreadPool::workerLoop(unsigned id) {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      // Remembers the job just taken, so a worker that wakes again without a new one goes back to
      // waiting.
      seen = generation_;
    }
    drain(id);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
      if (busy_ == 0) done_.notify_one();
    }
  }
}

}  // namespace tolvane_dev::detail
