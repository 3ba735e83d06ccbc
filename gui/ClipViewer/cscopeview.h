// What the three scope views and their panels share: the paint hand-off
// with the viewer and the visibility the viewer's threads read.
//
// A view's paint state (0 or 1 idle, 2 painted, 5 waiting for paint) is
// written under the view's mutex and read without it by the viewer's
// worker. The view's mutex is always taken before the viewer's wake-up
// mutex. A repaint asked for from another thread is queued to the GUI
// thread.
#pragma once

#include "CommonUi/ccustomwidget.h"

#include <QWidget>

#include <atomic>
#include <mutex>

struct PaintWakeup;
class CalculateRGBThread;

class CScopeView : public QWidget {
  Q_OBJECT

 public:
  explicit CScopeView(QWidget* parent = nullptr);
  ~CScopeView() override;

  // The viewer's wake-up block the paint signals.
  void setViewer(PaintWakeup* viewer);
  // Any thread: the state when the view is visible, else 1.
  void setPaintState(int state);
  // Any thread, without the mutex.
  int paintState() const { return m_paintState.load(); }
  // Any thread: whether the widget is visible (kept by its show and hide
  // events).
  bool isViewVisible() const { return m_visible.load(); }

 protected:
  // Any thread: queues a repaint to the GUI thread.
  void requestRepaint();
  // GUI thread, at the end of a paint: 5 becomes 2 and the viewer's
  // wake-up block is signalled, under the view's mutex.
  void completeHandOff();
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  mutable std::mutex m_mutex;

 private:
  std::atomic<int> m_paintState{0};
  std::atomic<bool> m_visible{false};
  PaintWakeup* m_viewer = nullptr;  // guarded by m_mutex
};

// Base of the three scope panels: two views (0 Before, 1 After), the
// panel's shown flag for any thread, and the scope calculation it is
// registered with (detached when the panel goes).
class CScopePanel : public CCustomWidget {
  Q_OBJECT

 public:
  explicit CScopePanel(QWidget* parent);
  ~CScopePanel() override;

  // Any thread: the panel's dock shows it.
  bool isPanelVisible() const { return m_panelVisible.load(); }
  // 1 when the panel is not shown or view is not 0 or 1 or that view is
  // hidden; else that view's state.
  int paintState(int view) const;
  // 1 when the panel is not shown; views other than 0 and 1 are ignored.
  void setPaintState(int state, int view);
  void setViewer(PaintWakeup* viewer);
  // Set by the scope calculation when it takes the panel (GUI thread).
  void setScopeThread(CalculateRGBThread* thread) { m_scopeThread = thread; }
  CalculateRGBThread* scopeThread() const { return m_scopeThread; }

  void onVisibilityChanged(bool visible) override;

 protected:
  virtual CScopeView* view(int index) const = 0;
  // Told after the shown flag changed.
  virtual void onPanelVisibilityChanged(bool visible) = 0;
  // The panel's destructor calls this first: the calculation lets go of the
  // panel (waiting until it no longer uses it).
  void detachFromScopeThread();

 private:
  std::atomic<bool> m_panelVisible{false};
  CalculateRGBThread* m_scopeThread = nullptr;
};
