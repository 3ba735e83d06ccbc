// The viewer dock's content (panel id 1): the clip viewer in the dock's
// splitter. The overlay settings panel beside the viewer and the stored
// layout state join it later.
#pragma once

#include "CommonUi/ccustomwidget.h"

class CClipViewer;
class QSplitterEx;

class ClipViewerCover : public CCustomWidget {
  Q_OBJECT

 public:
  static constexpr int kPanelId = 1;

  explicit ClipViewerCover(QWidget* parent = nullptr);
  ~ClipViewerCover() override;

  CClipViewer* clipViewer() const { return m_viewer; }
  QSplitterEx* splitter() const { return m_splitter; }

  // Passes the dock's state on to the viewer.
  void onVisibilityChanged(bool visible) override;

 private:
  QSplitterEx* m_splitter;
  CClipViewer* m_viewer;
};
