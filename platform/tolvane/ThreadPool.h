// A small pool of worker threads that share one loop of independent items.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane_dev::detail {

class ThreadPool {
 public:
  // threads counts the calling thread too; 0 means every processor.
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // Calls fn(item, worker) for every item in [0, count) and returns when all
  // are done. worker is 0 for the calling thread and 1..size()-1 for the pool,
  // so callers can keep scratch memory per worker. The first exception thrown
  // by fn is rethrown here after every item has finished.
  void run(size_t count, const std::function<void(size_t, unsigned)>& fn);

 private:
  void workerLoop(unsigned id);
  void drain(unsigned id);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(size_t, unsigned)>* job_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
  unsigned busy_ = 0;          // pool workers still inside the current job
  unsigned long generation_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace tolvane_dev::detail
