// The viewer's scope calculation thread. The viewer hands it each shown
// frame (frameShown, GUI thread), which sets the paint state of the shown
// scope panels' view to 5 and wakes the thread. The thread splits the frame
// into eight stripes, runs its eight RGBThread workers at once, adds their
// results into the frame histogram and one vectorscope plane and hands the
// data to the panels, whose views then paint and signal the viewer.
//
// Locks: the job mutex and the panel mutex are never held while a view's
// mutex is taken; the panel mutex may be taken under the viewer's wake-up
// mutex and takes nothing itself. A panel in use by the thread is not let
// go (detachPanel, setXDisplay) until the use ends.
#pragma once

#include "ClipViewer/scopedata.h"

#include <QImage>
#include <QThread>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class CScopePanel;
class DisplayHistoGram;
class DisplayVecscope;
class DisplayWaveForm;
class RGBThread;

class CalculateRGBThread : public QThread {
  Q_OBJECT

 public:
  static constexpr int kStripes = 8;

  // Which outputs a calculation fills.
  struct Outputs {
    bool waveform = false;
    bool histogram = false;
    bool vector = false;
  };

  explicit CalculateRGBThread(QObject* parent = nullptr);
  // Stops the thread, lets go of the panels.
  ~CalculateRGBThread() override;

  // GUI thread: the panels (or none); each waits until the thread no longer
  // uses the panel it replaces.
  void setWaveformDisplay(DisplayWaveForm* panel);
  void setHistogramDisplay(DisplayHistoGram* panel);
  void setVecscopeDisplay(DisplayVecscope* panel);
  // GUI thread: the panel goes (called by its destructor).
  void detachPanel(CScopePanel* panel);

  // Sampling every 2nd (narrower than 3840) or 4th pixel instead of every.
  void setFastMode(bool fast) { m_fastMode.store(fast); }
  static int stepFor(int width, bool fastMode);

  // GUI thread: when a scope panel is shown, keeps a copy of the frame for
  // the view (0 Before, 1 After), sets the paint state 5 on every shown
  // panel for that view (1 on the others) and wakes the thread. A frame
  // arriving while the view's previous one is computed cancels it.
  void frameShown(const QImage& frame, int view);
  // GUI thread: when a panel is shown, recomputes the kept frames, the
  // given frame (copied) in place of the one kept for its view; else drops
  // the pending work.
  void wake(const QImage& current = QImage(), int view = 0);
  bool anyPanelShown() const;
  // GUI thread: drops the kept frames and clears every panel's views.
  void clearViews();

  // Any thread (the viewer's worker): every panel's state of views 0 and 1
  // is below 3.
  bool displaysReady() const;
  // Any thread: the states of both views of every panel become 0 (1 on
  // hidden ones).
  void resetPaintStates();

  // The scope data of one frame on the eight workers, on the calling
  // thread's behalf: stripe k gets the columns from k * (W / 8), the last
  // stripe the rest up to W. Buffers of the outputs not asked for are left
  // as they were.
  void computeFrame(const QImage& frame, int step, Outputs outputs, const ScopeTarget& target);
  // The results of the last computeFrame (the column list is shared with
  // the views it was handed to and unshared before the next refill).
  const ScopeColumns& columns() const { return m_columns; }
  const ScopeHistogram& histogram() const { return *m_histogram; }
  const VectorPlane& plane() const { return *m_plane; }

 protected:
  void run() override;

 private:
  struct Panels {
    DisplayWaveForm* waveform = nullptr;
    DisplayHistoGram* histogram = nullptr;
    DisplayVecscope* vecscope = nullptr;
  };
  struct ViewJob {
    QImage frame;
    bool pending = false;
  };

  Panels usePanels();
  void endPanelUse();
  void replacePanel(CScopePanel** slot, CScopePanel* panel);
  void process(const QImage& frame, int view, unsigned generation);

  std::array<std::unique_ptr<RGBThread>, kStripes> m_workers;
  ScopeColumns m_columns;
  std::unique_ptr<ScopeHistogram> m_histogram;
  // Each stripe's part of the histogram, added by its worker.
  std::unique_ptr<ScopeHistogram[]> m_histogramParts;
  std::unique_ptr<VectorPlane[]> m_planes;
  std::unique_ptr<VectorPlane> m_plane;
  std::atomic<bool> m_fastMode{false};

  // Panels: written on the GUI thread under m_panelMutex.
  mutable std::mutex m_panelMutex;
  std::condition_variable m_panelIdle;
  int m_panelUsers = 0;
  CScopePanel* m_waveform = nullptr;
  CScopePanel* m_histogramPanel = nullptr;
  CScopePanel* m_vecscope = nullptr;

  // Held while results go to the panels and while the views are cleared,
  // so that a cleared view never receives the data of an earlier frame.
  // Taken before m_jobMutex and before a view's mutex.
  std::mutex m_deliverMutex;
  std::mutex m_jobMutex;
  std::condition_variable m_jobCondition;
  std::array<ViewJob, 2> m_jobs;
  std::array<std::atomic<unsigned>, 2> m_generation{};
  std::atomic<bool> m_quit{false};
  // The end of run, told under m_jobMutex (Qt's own thread join is not
  // visible to the thread checker).
  bool m_runEnded = false;
};
