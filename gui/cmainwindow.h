// Quillmar's main window: the dockable panels (each in a CDockContainer
// whose title bar is a CHTitleBar), the hidden grading panel the GUI engine
// layer reads, the clip browser, the menu bar (File > Exit, Tools > Create
// ORL, Help > About) and the look-file tool's "ORL Generator" window.
#pragma once

#include <QDockWidget>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class AddAddressDialog;
class CAboutDialog;
class CClipBrowser;
class CClipViewer;
class CCustomModalDialog;
class CCustomWidget;
class CEDLImport;
class CEngine;
class ExportWidget;
class CHTitleBar;
class CLutView;
class CParameterSetting;
class CTaskQueue;
class ClipViewerCover;
class MailSetDialog;
class DisplayHistoGram;
class DisplayVecscope;
class DisplayWaveForm;
class QAction;
class QActionGroup;
class QMenu;
class CreateORL;
class CXmlPropertyFile;
class AddLayoutDialog;
class ManageLayoutsDialog;
class IScopeTargetSink;

// A panel's dock: the caption and close button in a CHTitleBar.
class CDockContainer : public QDockWidget {
  Q_OBJECT

 public:
  CDockContainer(const QString& title, QWidget* parent = nullptr);
  ~CDockContainer() override;

  CHTitleBar* titleBar() const { return m_titleBar; }

 public slots:
  // Only while the dock floats: grows it by length, in width for
  // orientation 0 and in height otherwise. A docked dock is left alone.
  void slotResize(int orientation, int length);

 private:
  CHTitleBar* m_titleBar;
};

class CMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window with the grading panel given (the window becomes its parent)
  // or, without one, a new panel. The window builds its panels; setEngine
  // connects them to the engine facade.
  explicit CMainWindow(CParameterSetting* panel = nullptr, QWidget* parent = nullptr);
  ~CMainWindow() override;

  // Connects the parameter manager's current-clip signal to the grading
  // panel and gives the clip browser the facade.
  void setEngine(CEngine* engine);

  // Wraps the panel in a dock container titled title (in the given area,
  // toggled by the shortcut when one is given), connects the dock's
  // visibilityChanged to the panel's slotVisibilityChanged and the panel's
  // sigResize to the dock's slotResize, and gives the panel its id.
  CDockContainer* addDock(CCustomWidget* panel, const QString& title, Qt::DockWidgetArea area, int panelId,
                          const QKeySequence& shortcut = QKeySequence());

  // Opens the folder in the clip browser; false when it does not exist.
  bool openFolder(const QString& path);
  // Once the window is first shown: Qt shares the room out again then, so a
  // start on the default layout asks for its panel sizes once more.
  void settleAfterShow();

  // The grading panel, in its dock "Parameter Setting".
  CParameterSetting* parameterSetting() const { return m_parameterSetting; }
  CDockContainer* parameterSettingDock() const { return m_parameterSettingDock; }
  CClipBrowser* clipBrowser() const { return m_clipBrowser; }
  CDockContainer* clipBrowserDock() const { return m_clipBrowserDock; }
  // The viewer inside the viewer dock (null when there is none).
  CClipViewer* clipViewer() const;
  ClipViewerCover* clipViewerCover() const { return m_clipViewerCover; }
  CDockContainer* clipViewerDock() const { return m_clipViewerDock; }
  QAction* exitAction() const { return m_actionExit; }
  QAction* aboutAction() const { return m_actionAbout; }
  // The about box's frame (made at construction).
  CCustomModalDialog* aboutFrame() const { return m_aboutFrame; }
  CAboutDialog* aboutDialog() const;
  // Notification mail: the account and address-book dialogs in their
  // frames, and the "Mail Setting" menu's two actions.
  MailSetDialog* mailSetDialog() const { return m_mailSetDialog; }
  AddAddressDialog* addAddressDialog() const { return m_addAddressDialog; }
  QAction* serverSettingAction() const { return m_actionServerSetting; }
  QAction* addAddressAction() const { return m_actionAddAddress; }
  // The look-file tool: the "ORL Generator" window (no parent) and its action.
  CreateORL* createOrl() const { return m_createOrl.get(); }
  QAction* createOrlAction() const { return m_actionCreateOrl; }
  // The 3D LUT view and its dock "3DLUT Viewer" (dock type 9, bottom,
  // Ctrl+L): made only when the settings key "/Debug/3DLutView" is true;
  // null otherwise.
  CLutView* lutView() const { return m_lutView; }
  CDockContainer* lutViewDock() const { return m_lutViewDock; }

  // Scopes: the waveform, histogram and vectorscope panels and their docks
  // (hidden at start).
  DisplayWaveForm* waveformDisplay() const;
  DisplayHistoGram* histogramDisplay() const;
  DisplayVecscope* vecscopeDisplay() const;
  CDockContainer* waveformDock() const { return m_waveformDock; }
  CDockContainer* histogramDock() const { return m_histogramDock; }
  CDockContainer* vecscopeDock() const { return m_vecscopeDock; }
  // The colour calculation's waveform scale and vectorscope target, passed
  // to the panels when they exist.
  void setWaveformScale(bool logScale, bool hdrOutput, int hdrCurve);
  void setVecscopeTarget(int gamut, int gamma);

  // ---- The EDL window (docked "EDL", panel 7) and the EDL menu ----
  CEDLImport* edlImport() const { return m_edlImport; }
  CDockContainer* edlImportDock() const { return m_edlImportDock; }
  QMenu* edlMenu() const { return m_edlMenu; }
  // CMX3600, File16, File32 (exclusive) for formats 0, 1, 2.
  QAction* edlFormatAction(int format) const;
  QAction* useClipNameAction() const { return m_actionUseClipName; }
  // ---- end of the EDL window ----

  // ---- The export panel: docked "Export" (Ctrl+O), cmainwindow_export.cpp ----
  ExportWidget* exportWidget() const { return m_exportWidget; }
  CDockContainer* exportDock() const { return m_exportDock; }

 public slots:
  // The export panel's "EDL" source: shows the EDL dock when hidden and
  // raises it.
  void parameterEDL_triggered();

 private:
  // The panel in its dock, with its wiring to the browser, the EDL window
  // and the grading panel; then, with the engine, the current clip.
  void buildExportDock();
  void connectToExportWidget(CEngine* engine);
  ExportWidget* m_exportWidget = nullptr;  // in its dock
  CDockContainer* m_exportDock = nullptr;
  // ---- end of the export panel ----

 public slots:
  void on_actionAbout_triggered();
  void on_actionServerSetting_triggered();
  void on_actionAddAddress_triggered();
  // Unless the viewer is full screen: shows its dock when hidden and raises
  // it.
  void slotShowViewer();
  // Shows the "ORL Generator" window, or raises and activates it.
  void on_actionCreate_ORL_triggered();

 protected:
  // Closes the "ORL Generator" window with the main window.
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void buildScopeDocks();
  // The EDL window: its dock and menu; with the engine, its wiring to the
  // playlist manager, the clip browser and the parameter manager.
  void buildEdlWindow();
  void connectEdlWindow(CEngine* engine);
  void applyEdlNameFormat(int format, bool store);
  void applyUseClipName(bool use, bool store);

  CParameterSetting* m_parameterSetting;  // a child of the window
  CClipBrowser* m_clipBrowser = nullptr;  // in its dock
  CDockContainer* m_clipBrowserDock = nullptr;
  ClipViewerCover* m_clipViewerCover = nullptr;  // in its dock
  CDockContainer* m_clipViewerDock = nullptr;
  QAction* m_actionExit = nullptr;
  QAction* m_actionAbout = nullptr;
  QPointer<CAboutDialog> m_aboutDialog;       // owned by its frame
  CCustomModalDialog* m_aboutFrame = nullptr;  // a child of the window (its frame too)
  QAction* m_actionServerSetting = nullptr;
  QAction* m_actionAddAddress = nullptr;
  MailSetDialog* m_mailSetDialog = nullptr;        // owned by its frame
  AddAddressDialog* m_addAddressDialog = nullptr;  // owned by its frame
  CCustomModalDialog* m_mailSetFrame = nullptr;    // a child of the window
  CCustomModalDialog* m_addAddressFrame = nullptr;  // a child of the window
  std::unique_ptr<CreateORL> m_createOrl;      // a window of its own
  QAction* m_actionCreateOrl = nullptr;
  // Scopes: each panel in its dock (null once a panel is gone).
  QPointer<DisplayWaveForm> m_waveformDisplay;
  QPointer<DisplayHistoGram> m_histogramDisplay;
  QPointer<DisplayVecscope> m_vecscopeDisplay;
  CDockContainer* m_waveformDock = nullptr;
  CDockContainer* m_histogramDock = nullptr;
  CDockContainer* m_vecscopeDock = nullptr;
  CLutView* m_lutView = nullptr;  // in its dock
  CDockContainer* m_lutViewDock = nullptr;
  // The EDL window.
  CEDLImport* m_edlImport = nullptr;  // in its dock
  CDockContainer* m_edlImportDock = nullptr;
  QMenu* m_edlMenu = nullptr;
  QActionGroup* m_edlFormatGroup = nullptr;
  QAction* m_actionUseClipName = nullptr;
  QPointer<CEngine> m_edlEngine;
  // Grading panel wiring: its dock and the scope targets of its
  // recomputations.
  CDockContainer* m_parameterSettingDock = nullptr;
  std::unique_ptr<IScopeTargetSink> m_scopeSink;

  // ---- The gamma editor (docked "Gamma Editor", Ctrl+G; cmainwindow_gamma.cpp) ----
 public:
  class GammaEditor* gammaEditor() const { return m_gammaEditor; }
  CDockContainer* gammaEditorDock() const { return m_gammaEditorDock; }

 private:
  // The editor in its dock, hidden until shown (Ctrl+G).
  void buildGammaEditor();
  // Once, when the window gets an engine (its viewer's player exists): the
  // library loaded, the editor wired to the grading panel and the players,
  // then every gamma announced.
  void startGammaEditor(CEngine* engine);
  // On close: the library written back (a failed write is logged).
  void saveGammaLibrary();
  GammaEditor* m_gammaEditor = nullptr;  // in its dock
  CDockContainer* m_gammaEditorDock = nullptr;
  bool m_gammaLibraryLoaded = false;
  // ---- end of the gamma editor ----
  // ---- The task queue (docked "Task Queue", Ctrl+T; cmainwindow_queue.cpp) ----
 public:
  CTaskQueue* taskQueue() const { return m_taskQueue; }
  CDockContainer* taskQueueDock() const { return m_taskQueueDock; }
  // Asks "Confirmation" while tasks are unfinished; false keeps the window.
  bool confirmCloseWithTasks();

 private:
  void buildTaskQueue();
  CTaskQueue* m_taskQueue = nullptr;  // in its dock
  CDockContainer* m_taskQueueDock = nullptr;
  // ---- end of the task queue ----
  // ---- Panels menu and layouts (cmainwindow_layouts.cpp) ----
 public:
  // The "Window" menu: one checkable entry per panel (its dock's toggle
  // action, which carries the panel's shortcut where it has one; an entry
  // that shows a panel also raises it), then the "Layout" menu.
  QMenu* windowMenu() const { return m_windowMenu; }
  QMenu* layoutMenu() const { return m_layoutMenu; }
  QAction* addLayoutAction() const { return m_actionAddLayout; }
  QAction* manageLayoutsAction() const { return m_actionManageLayouts; }
  QAction* defaultLayoutAction() const { return m_actionDefault; }
  // The dock of every panel, in the menu's order.
  QList<CDockContainer*> panelDocks() const;
  // The folder of the saved layouts: Data/Layout in the program's folder,
  // with "index.ini" (the names and their files) and one XML property file
  // per layout.
  static QString layoutFolder();
  // The saved layouts' names, in the order they were first saved.
  QStringList layoutNames() const;
  // Saves the window's size, position and docks and the panels' states
  // (viewer, grading panel, export panel) as the named layout, replacing a
  // layout of that name. False for an empty name or when a file cannot be
  // written (the layouts saved before stay).
  bool saveLayout(const QString& name);
  // Applies the named layout: the window's size, position and docks, then
  // each panel's state from the layout's file. False (nothing changed)
  // when no layout has that name or its file cannot be read.
  bool loadLayout(const QString& name);
  // loadLayout for the user: a layout that cannot be read is told in a
  // warning box.
  bool applyLayout(const QString& name);
  // Takes the named layout out of index.ini, then removes its file (unless
  // another entry names it) and its menu entry. False (nothing changed)
  // when no saved layout has that name or the index cannot be written.
  // The Default layout is not in the index: it cannot be deleted.
  bool deleteLayout(const QString& name);
  // The "Add Layout" and "Manage Layouts" dialogs (made at construction,
  // each in a modal frame that cannot be resized).
  AddLayoutDialog* addLayoutDialog() const { return m_addLayoutDialog; }
  ManageLayoutsDialog* manageLayoutsDialog() const { return m_manageLayoutsDialog; }
  CCustomModalDialog* addLayoutFrame() const { return m_addLayoutFrame; }
  CCustomModalDialog* manageLayoutsFrame() const { return m_manageLayoutsFrame; }
  // Keeps the window's size, position and docks in the window property
  // file (section "MainWindow"); the window does it when it closes and
  // when it goes.
  void saveSessionLayout();
  // Puts the window inside its screen's available area, smaller when it
  // does not fit there.
  void fitToScreen();

 public slots:
  // The layout the window was built with ("Default"): its docks and
  // sizes, and every panel's state from the default layout's file.
  void on_actionDefault_triggered();
  // Shows "Add Layout" with an empty name.
  void on_actionAddLayout_triggered();
  // Shows "Manage Layouts" with the layouts saved now.
  void on_actionManageLayouts_triggered();

 private:
  // Called last by the constructor: the "Window" menu, the default layout
  // and the last session's layout.
  void buildLayouts();
  // The default layout's sizes of the docked panels.
  void defaultDockSizes();
  // Puts the shown window's docked panels at the sizes given once Qt has
  // laid them out (widths and heights with any tab bar over the panel).
  void settleDockSizes(const QList<QDockWidget*>& docks, const QList<int>& widths, const QList<int>& heights);
  void refreshLayoutMenu();
  void restoreSessionLayout();
  // The window's part of a layout file, and the panels' parts.
  void writeLayoutFile(CXmlPropertyFile& file);
  bool applyWindowLayout(const QByteArray& geometry, const QByteArray& state);
  // True when the docked panels at their least sizes fit the screen's
  // available area (the window manager's frame counted).
  bool leastSizesFitScreen() const;
  // A layout of a larger screen whose docked panels cannot all keep their
  // least sizes here: the clip browser goes under the viewer, as the
  // default layout of a narrow screen puts it, and the 3D LUT view floats.
  void makeRoomForLeastSizes();
  // The docks' state with each shown docked panel's size, and back; false
  // (nothing changed) for bytes that are no such state.
  QByteArray dockState() const;
  bool restoreDockState(const QByteArray& bytes);
  // Where each panel stands, whatever the sizes: hidden, floating, or its
  // dock area with the panels of its tab group.
  QString dockArrangement() const;
  void loadPanelStates(CXmlPropertyFile& file);
  // Makes the dock float, centred on the window's screen and inside it.
  void floatOnScreen(CDockContainer* dock);
  // Moves a shown floating dock inside its screen's available area (grown
  // to its minimum size first).
  void keepOnScreen(CDockContainer* dock);
  QMenu* m_windowMenu = nullptr;
  QMenu* m_layoutMenu = nullptr;
  QAction* m_actionAddLayout = nullptr;
  QAction* m_actionManageLayouts = nullptr;
  AddLayoutDialog* m_addLayoutDialog = nullptr;          // owned by its frame
  ManageLayoutsDialog* m_manageLayoutsDialog = nullptr;  // owned by its frame
  CCustomModalDialog* m_addLayoutFrame = nullptr;        // a child of the window
  CCustomModalDialog* m_manageLayoutsFrame = nullptr;    // a child of the window
  QAction* m_actionDefault = nullptr;
  QByteArray m_defaultState;     // the docks as built
  QByteArray m_defaultGeometry;  // the window as built, fitted to its screen
  QString m_defaultArrangement;  // dockArrangement() as built
  bool m_sessionSaved = false;
  bool m_defaultAtStart = false;
  // The default layout puts the browser under the viewer (a narrow screen).
  bool m_browserUnderViewer = false;
  // ---- end of the panels menu and layouts ----
  // ---- The viewer's full screen and its previous/next clip keys (cmainwindow_viewer.cpp) ----
 public:
  // The window that holds the viewer dock's content while the viewer is
  // full screen (null otherwise).
  QWidget* viewerFullScreenWindow() const { return m_viewerFullScreen; }

 public slots:
  // The viewer's double click: its dock content (viewer and overlay
  // settings) goes full screen in a window of its own, with the viewer's
  // bars hidden until the mouse comes near an edge; the next double click
  // (or Esc) puts it back into its dock.
  void slotViewerFullScreen();

 private:
  void connectViewer();
  void enterViewerFullScreen();
  void leaveViewerFullScreen();
  QPointer<QWidget> m_viewerFullScreen;
  QPointer<QWidget> m_viewerDockPlaceholder;
  // ---- end of the viewer's full screen ----
};
