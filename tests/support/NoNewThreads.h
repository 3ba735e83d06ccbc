// Threads that cannot be created, for tests of callers that must cope with
// the engine refusing to start for want of a thread (the engine logger
// answers 0x80000001 when its writer thread cannot be made, as it does when
// the thread has not run within its one second).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <mutex>

namespace testsupport {

// From Hold until Release (or the destructor), every thread of this process
// created with the default attributes (std::thread, the engine's workers)
// fails to start: the default stack size is made larger than any address
// space can map. Threads already running are not touched, so a test makes
// the threads it needs itself before it holds.
class NoNewThreads {
 public:
  NoNewThreads() = default;
  ~NoNewThreads() { Release(); }
  NoNewThreads(const NoNewThreads&) = delete;
  NoNewThreads& operator=(const NoNewThreads&) = delete;

  // False when the default could not be changed (the test cannot run).
  bool Hold() {
    std::lock_guard lock(m_mutex);
    if (m_holding) return true;
    pthread_attr_t current;
    if (pthread_getattr_default_np(&current) != 0) return false;
    const bool read = pthread_attr_getstacksize(&current, &m_savedSize) == 0;
    pthread_attr_destroy(&current);
    if (!read) return false;
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    m_holding = pthread_attr_setstacksize(&huge, std::size_t{1} << 46) == 0 && pthread_setattr_default_np(&huge) == 0;
    pthread_attr_destroy(&huge);
    return m_holding;
  }
  // Threads start again. Any thread may call it, more than once.
  void Release() {
    std::lock_guard lock(m_mutex);
    if (!m_holding) return;
    pthread_attr_t normal;
    pthread_attr_init(&normal);
    pthread_attr_setstacksize(&normal, m_savedSize);
    pthread_setattr_default_np(&normal);
    pthread_attr_destroy(&normal);
    m_holding = false;
  }

 private:
  std::mutex m_mutex;
  std::size_t m_savedSize = 0;
  bool m_holding = false;
};

}  // namespace testsupport
