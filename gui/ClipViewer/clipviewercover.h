// The viewer dock's content: the clip viewer and the overlay settings panel
// side by side in the dock's splitter. The cover shows and hides the panel
// (the viewer's Config toggle pins it open; the full-screen edge band shows
// it only while it is not pinned), grows or shrinks a floating dock by the
// panel's width, and keeps the viewer's layout state in section
// "ClipViewer" of the window property file.
#pragma once

#include "CommonUi/ccustomwidget.h"

class CClipViewer;
class CViewerConfig;
class CXmlPropertyFile;
class QSplitterEx;

class ClipViewerCover : public CCustomWidget {
  Q_OBJECT

 public:
  // The panel id the main window gives the viewer dock.
  static constexpr int kPanelId = 1;
  // The splitter handle's width.
  static constexpr int kHandleWidth = 2;

  explicit ClipViewerCover(QWidget* parent = nullptr);
  // Stores the layout state in the global window property file first.
  ~ClipViewerCover() override;

  CClipViewer* clipViewer() const { return m_viewer; }
  CViewerConfig* viewerConfig() const { return m_config; }
  QSplitterEx* splitter() const { return m_splitter; }
  int configWidth() const { return m_configWidth; }
  bool isConfigPinned() const { return m_configPinned; }

  // Restores (stores) the layout state from (in) a property file; a null
  // file means the global window property file.
  void loadClipViewerProperty(CXmlPropertyFile* config = nullptr);
  void saveClipViewerProperty(CXmlPropertyFile* config = nullptr);

  // Passes the dock's state on to the viewer.
  void onVisibilityChanged(bool visible) override;

 public slots:
  // The viewer's Config toggle: hides the panel (unpinned) or shows it
  // pinned, resizing a floating dock by its width and the handle.
  void slotShowConfigWidget(int nShowCmd);
  // Automatic showing and hiding; ignored while the panel is pinned.
  void slotFullShowConfig(bool bShow, bool bChangeWidth);

 private:
  QSplitterEx* m_splitter;
  CClipViewer* m_viewer;
  CViewerConfig* m_config;
  int m_configWidth = 250;
  bool m_configPinned = false;
};
