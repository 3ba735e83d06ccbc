/*
 * Computes the data of the waveform, histogram and vectorscope panels on a background thread, for
 * two views. The GUI thread leaves a copy of the latest frame per view; run() takes it,
 * computeFrame() splits it into vertical stripes for the workers and adds up their results, and
 * process() hands these to the visible panels. m_jobMutex guards the waiting frames, m_panelMutex
 * the panel pointers and their use count, and m_deliverMutex keeps delivery and clearing apart. A
 * generation number per view marks results that have become outdated while being computed.
 */
#include "ClipViewer/calculatergbthread.h"

#include "ClipViewer/chistogram.h"
#include "ClipViewer/cvecscope.h"
#include "ClipViewer/cwaveform.h"
#include "ClipViewer/rgbthread.h"

#include <algorithm>
#include <cstring>
#include <utility>

CalculateRGBThread::CalculateRGBThread(QObject* parent)
    : QThread(parent),
      m_histogram(std::make_unique<ScopeHistogram>()),
      m_histogramParts(std::make_unique<ScopeHistogram[]>(kStripes)),
      m_planes(std::make_unique<VectorPlane[]>(kStripes)),
      m_plane(std::make_unique<VectorPlane>()) {
  for (int k = 0; k < kStripes; ++k) {
    m_workers[static_cast<size_t>(k)] = std::make_unique<RGBThread>();
    // A histogram part per worker lets the stripes count in parallel without sharing counters;
    // computeFrame() adds the parts up.
    m_workers[static_cast<size_t>(k)]->setHistogramPart(&m_histogramParts[static_cast<size_t>(k)]);
  }
  std::memset(m_histogram->counts, 0, sizeof(m_histogram->counts));
  std::memset(m_plane->cells, 0, sizeof(m_plane->cells));
  // Started last, because run() may use the workers and buffers at once.
  start();
}

CalculateRGBThread::~CalculateRGBThread() {
  {
    // Set under the lock, so run() cannot check the flag, miss the notification and then sleep for
    // good.
    std::lock_guard<std::mutex> lock(m_jobMutex);
    m_quit.store(true);
  }
  m_jobCondition.notify_all();
  {
    std::unique_lock<std::mutex> lock(m_jobMutex);
    m_jobCondition.wait(lock, [this] { return m_runEnded; });
  }
  wait();
  // The panels may outlive the viewer: they no longer signal its hand-off.
  for (CScopePanel* panel : {m_waveform, m_histogramPanel, m_vecscope}) {
    // A panel that has since been linked to another scope thread keeps that link.
    if (panel == nullptr || panel->scopeThread() != this) continue;
    panel->setScopeThread(nullptr);
    panel->setViewer(nullptr);
  }
}

// In fast mode a width of 1920 gives step 2 and 3840 gives 4; otherwise the step is 1 at any
// width.
int CalculateRGBThread::stepFor(int width, bool fastMode) {
  if (!fastMode) return 1;
  return width < 3840 ? 2 : 4;
}

// Swaps the pointer, then waits until nobody is between usePanels() and endPanelUse(). After the
// return process() no longer holds the old panel. Calling this from inside such a use would wait
// for itself.
void CalculateRGBThread::replacePanel(CScopePanel** slot, CScopePanel* panel) {
  CScopePanel* old = *slot;
  {
    std::unique_lock<std::mutex> lock(m_panelMutex);
    *slot = panel;
    m_panelIdle.wait(lock, [this] { return m_panelUsers == 0; });
  }
  // Setting the same panel again must not unlink it, and a panel linked elsewhere is left alone.
  if (old != nullptr && old != panel && old->scopeThread() == this) old->setScopeThread(nullptr);
  if (panel != nullptr) panel->setScopeThread(this);
}

void CalculateRGBThread::setWaveformDisplay(DisplayWaveForm* panel) { replacePanel(&m_waveform, panel); }

void CalculateRGBThread::setHistogramDisplay(DisplayHistoGram* panel) { replacePanel(&m_histogramPanel, panel); }

void CalculateRGBThread::setVecscopeDisplay(DisplayVecscope* panel) { replacePanel(&m_vecscope, panel); }

void CalculateRGBThread::detachPanel(CScopePanel* panel) {
  for (CScopePanel** slot : {&m_waveform, &m_histogramPanel, &m_vecscope}) {
    if (*slot == panel) replacePanel(slot, nullptr);
  }
}

// Counts the use and copies the pointers under one lock, so a replacement is either seen here or
// waits for this use to end. Each call needs a matching endPanelUse(). The casts hold because each
// slot is filled through its own typed setter.
CalculateRGBThread::Panels CalculateRGBThread::usePanels() {
  std::lock_guard<std::mutex> lock(m_panelMutex);
  ++m_panelUsers;
  return Panels{static_cast<DisplayWaveForm*>(m_waveform), static_cast<DisplayHistoGram*>(m_histogramPanel),
                static_cast<DisplayVecscope*>(m_vecscope)};
}

void CalculateRGBThread::endPanelUse() {
  {
    std::lock_guard<std::mutex> lock(m_panelMutex);
    --m_panelUsers;
  }
  m_panelIdle.notify_all();
}

bool CalculateRGBThread::anyPanelShown() const {
  std::lock_guard<std::mutex> lock(m_panelMutex);
  for (const CScopePanel* panel : {m_waveform, m_histogramPanel, m_vecscope}) {
    if (panel != nullptr && panel->isPanelVisible()) return true;
  }
  return false;
}

// A state of 3 or more in either view means not ready: the 5 set by frameShown() blocks, its 1 for
// hidden panels and the 0 of resetPaintStates() do not. Empty slots are skipped, so without panels
// the answer is true.
bool CalculateRGBThread::displaysReady() const {
  std::lock_guard<std::mutex> lock(m_panelMutex);
  for (const CScopePanel* panel : {m_waveform, m_histogramPanel, m_vecscope}) {
    if (panel == nullptr) continue;
    if (panel->paintState(0) >= 3 || panel->paintState(1) >= 3) return false;
  }
  return true;
}

void CalculateRGBThread::resetPaintStates() {
  const Panels panels = usePanels();
  for (CScopePanel* panel : {static_cast<CScopePanel*>(panels.waveform), static_cast<CScopePanel*>(panels.histogram),
                             static_cast<CScopePanel*>(panels.vecscope)}) {
    if (panel == nullptr) continue;
    panel->setPaintState(0, 0);
    panel->setPaintState(0, 1);
  }
  endPanelUse();
}

void CalculateRGBThread::frameShown(const QImage& frame, int view) {
  if ((view != 0 && view != 1) || frame.isNull() || !anyPanelShown()) return;
  // Panels are replaced on this thread only: no use count needed here.
  for (CScopePanel* panel : {m_waveform, m_histogramPanel, m_vecscope}) {
    // Marked before the job is queued, so displaysReady() is already false for a visible panel
    // when the thread takes the frame.
    if (panel != nullptr) panel->setPaintState(panel->isPanelVisible() ? 5 : 1, view);
  }
  // The deep copy frees the caller to reuse its pixels, and making it before locking does not hold
  // up run().
  QImage copy = frame.copy();
  {
    std::lock_guard<std::mutex> lock(m_jobMutex);
    // A frame still waiting is overwritten, so just the latest one per view is computed; the
    // raised generation also drops a result of this view that is under way.
    m_jobs[static_cast<size_t>(view)].frame = std::move(copy);
    m_jobs[static_cast<size_t>(view)].pending = true;
    m_generation[static_cast<size_t>(view)].fetch_add(1);
  }
  m_jobCondition.notify_all();
}

// Queues the kept frames of both views again when a panel is shown. With none shown it clears the
// pending flags but keeps the frames. A null current image leaves the view's older frame in place.
void CalculateRGBThread::wake(const QImage& current, int view) {
  const bool shown = anyPanelShown();
  // Frames shown while every panel was hidden were not kept: the caller's
  // current frame replaces the view's older one.
  QImage copy = shown && (view == 0 || view == 1) ? current.copy() : QImage();
  {
    std::lock_guard<std::mutex> lock(m_jobMutex);
    if (!copy.isNull()) m_jobs[static_cast<size_t>(view)].frame = std::move(copy);
    for (size_t v = 0; v < m_jobs.size(); ++v) {
      m_jobs[v].pending = shown && !m_jobs[v].frame.isNull();
      m_generation[v].fetch_add(1);
    }
  }
  m_jobCondition.notify_all();
}

void CalculateRGBThread::clearViews() {
  // Taken before m_jobMutex. A delivery has either finished, and is wiped below, or will find the
  // raised generation and drop its data.
  const std::lock_guard<std::mutex> deliver(m_deliverMutex);
  {
    std::lock_guard<std::mutex> lock(m_jobMutex);
    for (size_t v = 0; v < m_jobs.size(); ++v) {
      m_jobs[v] = ViewJob();
      m_generation[v].fetch_add(1);
    }
  }
  // Delivery of a frame under way is cancelled; the views' data goes.
  if (m_waveform != nullptr) static_cast<DisplayWaveForm*>(m_waveform)->clearViews();
  if (m_histogramPanel != nullptr) static_cast<DisplayHistoGram*>(m_histogramPanel)->clearViews();
  if (m_vecscope != nullptr) static_cast<DisplayVecscope*>(m_vecscope)->clearViews();
}

void CalculateRGBThread::run() {
  std::unique_lock<std::mutex> lock(m_jobMutex);
  while (!m_quit.load()) {
    m_jobCondition.wait(lock, [this] { return m_quit.load() || m_jobs[0].pending || m_jobs[1].pending; });
    if (m_quit.load()) break;
    const int view = m_jobs[0].pending ? 0 : 1;
    ViewJob& job = m_jobs[static_cast<size_t>(view)];
    // Cleared before computing, so a frame that arrives meanwhile sets it again and gets its own
    // pass. With both views pending, view 0 goes first.
    job.pending = false;
    const QImage frame = job.frame;
    // Read under the same lock as the frame, so the number belongs to it.
    const unsigned generation = m_generation[static_cast<size_t>(view)].load();
    // Released during the work so that frames can be queued. Keeping it could also deadlock with
    // clearViews(), which holds m_deliverMutex while it takes this lock.
    lock.unlock();
    process(frame, view, generation);
    lock.lock();
  }
  // Set with the lock held again; the destructor waits for it on the same condition.
  m_runEnded = true;
  m_jobCondition.notify_all();
}

void CalculateRGBThread::process(const QImage& frame, int view, unsigned generation) {
  const Panels panels = usePanels();
  Outputs outputs;
  // Visibility is read once, so a panel shown during the computation is not given data that was
  // never computed.
  outputs.waveform = panels.waveform != nullptr && panels.waveform->isPanelVisible();
  outputs.histogram = panels.histogram != nullptr && panels.histogram->isPanelVisible();
  outputs.vector = panels.vecscope != nullptr && panels.vecscope->isPanelVisible();
  ScopeTarget target;
  // Copied under the panel's lock: the GUI thread may change it meanwhile.
  if (outputs.vector) target = panels.vecscope->targetSnapshot();
  if (outputs.waveform || outputs.histogram || outputs.vector) {
    computeFrame(frame, stepFor(frame.width(), m_fastMode.load()), outputs, target);
    const std::lock_guard<std::mutex> deliver(m_deliverMutex);
    // Checked under m_deliverMutex, so clearViews() cannot slip in between this test and the
    // setData() calls.
    const bool cancelled = m_quit.load() || m_generation[static_cast<size_t>(view)].load() != generation;
    if (!cancelled) {
      if (outputs.waveform) panels.waveform->setData(m_columns, frame.width(), frame.height(), view);
      if (outputs.histogram) panels.histogram->setData(m_histogram.get(), frame.width(), frame.height(), view);
      if (outputs.vector) panels.vecscope->setData(m_plane.get(), frame.width(), frame.height(), view);
    }
  }
  // Ends the use only after delivery; until then replacePanel() waits and the pointers stay valid.
  endPanelUse();
}

void CalculateRGBThread::computeFrame(const QImage& frame, int step, Outputs outputs, const ScopeTarget& target) {
  const int width = frame.width();
  const int height = frame.height();
  const bool columnsOn = outputs.waveform || outputs.histogram;
  if (width <= 0 || height <= 0 || (!columnsOn && !outputs.vector)) return;
  if (columnsOn) {
    // A list a view still holds is left to it; the workers zero their own
    // columns of an unshared one.
    if (!m_columns.isDetached() || m_columns.size() != width) {
      // Dropping the old list first avoids copying its contents when a view still shares it.
      m_columns = ScopeColumns();
      m_columns.resize(width);
    }
  }
  ScopeColumn* columns = columnsOn ? m_columns.data() : nullptr;
  // If there were 8 stripes, a width of 1003 would give seven of 125 columns and a last one of
  // 128. A width below kStripes gives 0, and the last stripe takes the whole frame.
  const int stripeWidth = width / kStripes;
  for (int k = 0; k < kStripes; ++k) {
    const int x0 = k * stripeWidth;
    // The last stripe takes the columns left over by the division.
    const int stripeEnd = k == kStripes - 1 ? width : x0 + stripeWidth;
    m_workers[static_cast<size_t>(k)]->startStripe(k, x0, stripeEnd - x0, 0, height, step, &frame, columns,
                                                   outputs.vector ? m_planes.get() : nullptr, outputs.waveform,
                                                   outputs.histogram, outputs.vector, target.vectorMode,
                                                   target.matrix.data(), target.lut.data(), target.hdrScale);
  }
  // The workers were given pointers to the frame, target and buffers, so all must finish before
  // the sums are read or this call returns.
  for (auto& worker : m_workers) worker->waitStripe();
  if (outputs.histogram) {
    std::int32_t* sum = m_histogram->counts;
    std::memset(sum, 0, sizeof(m_histogram->counts));
    for (int k = 0; k < kStripes; ++k) {
      const std::int32_t* part = m_histogramParts[static_cast<size_t>(k)].counts;
      for (int i = 0; i < 768; ++i) sum[i] += part[i];
    }
  }
  if (outputs.vector) {
    std::int32_t* sum = m_plane->cells;
    // Copying the first stripe's plane replaces zeroing the sum, hence the loop starts at 1.
    std::memcpy(sum, m_planes[0].cells, sizeof(m_plane->cells));
    for (int k = 1; k < kStripes; ++k) {
      const std::int32_t* cells = m_planes[static_cast<size_t>(k)].cells;
      for (int i = 0; i < VectorPlane::kCells; ++i) sum[i] += cells[i];
    }
  }
}
