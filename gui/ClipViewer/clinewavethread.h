// The line waveforms' computation thread: it reads the asked column and row
// of a picture area's frame on its own thread and hands the levels to its
// deliverer (which the viewer's line waveforms pass on to the GUI thread).
// A request not yet taken is replaced by the next one, so a playing clip
// never queues more than one read. The destructor stops and joins the
// thread; the picture areas asked about must outlive it.
#pragma once

#include "ClipViewer/linewavelevels.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CViewRadar;

class CLineWaveThread {
 public:
  using Deliver = std::function<void(LineWaveLevels)>;

  explicit CLineWaveThread(Deliver deliver);
  ~CLineWaveThread();
  CLineWaveThread(const CLineWaveThread&) = delete;
  CLineWaveThread& operator=(const CLineWaveThread&) = delete;

  // Any thread: read column and row (-1: the middle) of the picture area's
  // frame.
  void request(const CViewRadar* picture, int column, int row);

 private:
  void run();

  Deliver m_deliver;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  // Guarded by m_mutex.
  bool m_quit = false;
  bool m_pending = false;
  const CViewRadar* m_picture = nullptr;
  int m_column = -1;
  int m_row = -1;
  std::thread m_thread;
};
