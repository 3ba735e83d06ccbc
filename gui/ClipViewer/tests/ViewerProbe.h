// Helpers both viewer suites use: a record of the frames the picture area
// paints for the first time (the paint that completes the hand-off).
#pragma once

#include "ClipViewer/cviewradar.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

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

}  // namespace viewertest
