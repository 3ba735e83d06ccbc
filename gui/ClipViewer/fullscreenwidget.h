// The container of the viewer's picture region. While the viewer is in full
// screen it shows the viewer's top bar, bottom bar and overlay settings
// panel as the mouse, without a button held, comes within 10 pixels of the
// top, bottom or right edge, and hides them as it moves away.
#pragma once

#include <QWidget>

class CClipViewer;

class FullScreenWidget : public QWidget {
  Q_OBJECT

 public:
  // Within this many pixels of an edge the bar on that side shows.
  static constexpr int kEdgeBand = 10;

  explicit FullScreenWidget(QWidget* parent = nullptr);
  ~FullScreenWidget() override;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // The viewer the container belongs to: its enclosing viewer, else the main
  // window's.
  CClipViewer* viewer() const;
};
