// Helpers the viewer suites share: a record of the frames the picture area
// paints for the first time (the paint that completes the hand-off), and
// mouse events for the timeline's labels.
#pragma once

#include "ClipViewer/cviewradar.h"
#include "ClipViewer/cviewslider.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace viewertest {

class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(CViewRadar* radar) : m_radar(radar), m_watched(radar) { radar->installEventFilter(this); }
  ~PaintRecorder() override {
    if (m_watched) m_watched->removeEventFilter(this);
  }
  // Frame numbers in the order their paints completed the hand-off.
  std::vector<int> painted;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == m_watched.data() && m_radar->paintState() == 5) {
      if (const auto held = m_radar->heldBuffer()) painted.push_back(held->GetFrameNumber());
    }
    return false;
  }

 private:
  CViewRadar* m_radar;
  QPointer<QObject> m_watched;  // the radar may go first
};

// The list without repeats of the same frame in a row.
inline std::vector<int> withoutRepeats(const std::vector<int>& frames) {
  std::vector<int> out;
  for (int f : frames) {
    if (out.empty() || out.back() != f) out.push_back(f);
  }
  return out;
}

// Sends a mouse event to a part of the timeline at a point in the
// timeline's coordinates.
inline void sendTimelineMouse(CViewSlider& timeline, QWidget* target, QEvent::Type type, int timelineX, int y,
                              Qt::MouseButtons held) {
  const QPointF local = target->mapFrom(&timeline, QPoint(timelineX, y));
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

}  // namespace viewertest
