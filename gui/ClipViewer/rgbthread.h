// A data worker of the viewer's scope calculation: turns one vertical
// stripe of a frame into the per-column counters of the waveform and the
// histogram and into its own vectorscope plane. The calculation starts the
// same eight workers for every frame, one per stripe, and waits for all.
#pragma once

#include "ClipViewer/scopedata.h"

#include <QImage>
#include <QThread>

#include <condition_variable>
#include <mutex>

class RGBThread : public QThread {
  Q_OBJECT

 public:
  RGBThread();
  ~RGBThread() override;

  // Stores the job and starts the thread with the caller's priority. The
  // stripe is the frame columns x0 .. x0 + width - 1, rows y0 .. y0 +
  // height - 1, sampled every step rows and columns. columns points at the
  // frame's first column record and planes at the frame's eight planes, of
  // which the worker writes plane `stripe`; both are only written where the
  // stripe lies, and zeroed there first. matrix and lut are read only.
  void startStripe(int stripe, int x0, int width, int y0, int height, int step, const QImage* frame,
                   ScopeColumn* columns, VectorPlane* planes, bool waveformOn, bool histogramOn, bool vectorOn,
                   int vectorMode, const float* matrix, const float* lut, bool hdrScale);

  // With the histogram on, the stripe's part of the frame histogram (the
  // sum of its columns' counters 0-767) goes here; none by default.
  void setHistogramPart(ScopeHistogram* part) { m_histogramPart = part; }

  // Waits until the started stripe is done (its data then visible to the
  // caller) and the thread has finished.
  void waitStripe();

  // The stripe's work on the calling thread (what run does).
  void runStripe();

 protected:
  void run() override;

 private:
  int m_stripe = 0;
  int m_x0 = 0;
  int m_width = 0;
  int m_y0 = 0;
  int m_height = 0;
  int m_step = 1;
  const QImage* m_frame = nullptr;
  ScopeColumn* m_columns = nullptr;
  VectorPlane* m_planes = nullptr;
  bool m_hdrScale = false;
  bool m_waveformOn = false;
  bool m_histogramOn = false;
  bool m_vectorOn = false;
  int m_vectorMode = 0;
  const float* m_matrix = nullptr;
  const float* m_lut = nullptr;
  ScopeHistogram* m_histogramPart = nullptr;
  // The end of a run, told under a std mutex (Qt's own thread join is not
  // visible to the thread checker).
  std::mutex m_doneMutex;
  std::condition_variable m_doneCondition;
  bool m_done = true;
};
