/*
 * A single worker sleeps until a request is pending, copies it out under the mutex, and reads and
 * delivers the lines with the mutex released.
 */
#include "ClipViewer/clinewavethread.h"

#include "ClipViewer/cviewradar.h"

#include <utility>

CLineWaveThread::CLineWaveThread(Deliver deliver) : m_deliver(std::move(deliver)) {
  // Started in the body, when the mutex and the condition variable that run uses are already
  // constructed.
  m_thread = std::thread([this] { run(); });
}

CLineWaveThread::~CLineWaveThread() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CLineWaveThread::request(const CViewRadar* picture, int column, int row) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_picture = picture;
    m_column = column;
    m_row = row;
    m_pending = true;
  }
  m_wake.notify_all();
}

void CLineWaveThread::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [this] { return m_quit || m_pending; });
    if (m_quit) return;
    // Cleared before the read, so a request arriving meanwhile sets it again and gets its own
    // pass.
    m_pending = false;
    const CViewRadar* picture = m_picture;
    const int column = m_column;
    const int row = m_row;
    // The picture area's mutex is never taken under this one.
    lock.unlock();
    LineWaveLevels levels;
    if (picture != nullptr) levels = picture->frameLines(column, row);
    m_deliver(std::move(levels));
    lock.lock();
  }
}
