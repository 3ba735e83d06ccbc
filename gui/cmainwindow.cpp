/*
 * Builds the main window from panels wrapped in docks and connects them to each other and, in a
 * second stage, to the engine. The constructor makes the panels first, in an order where later
 * steps use earlier ones: the scope docks need the viewer, and the layouts come last. setEngine
 * then hands the engine to those panels and ties its parameter and playlist managers to them. The
 * EDL choices pass through two apply functions that keep menu, EDL window, playlist manager and
 * settings file in step. Closing asks about open tasks first, then stores the layout.
 */
#include "cmainwindow.h"

#include "ClipBrowser/cclipbrowser.h"
#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/chistogram.h"
#include "ClipViewer/clipviewercover.h"
#include "ClipViewer/clutview.h"
#include "ClipViewer/cvecscope.h"
#include "ClipViewer/cwaveform.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/caboutdialog.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomwidget.h"
#include "CommonUi/titlechrome.h"
#include "EDL/cedlimport.h"
#include "EDL/graphview.h"
#include "EDL/playlistboard.h"
#include "Engine/Playlist/playlistmanager.h"
#include "EDL/playlisttreewidget.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/SendMail/addaddressdialog.h"
#include "Engine/SendMail/mailsetdialog.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cengine.h"
#include "ParameterSetting/cparametersetting.h"
#include "Tools/createorl.h"
#include "quillmarsettings.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QToolButton>

#include <fendrel/Host.h>

namespace {

// The grading panel's recomputations reach the waveform and vectorscope
// panels through the window.
class WindowScopeSink : public IScopeTargetSink {
 public:
  explicit WindowScopeSink(CMainWindow* window) : m_window(window) {}
  void setWaveformScale(bool logScale, bool hdrOutput, int hdrCurve) override {
    m_window->setWaveformScale(logScale, hdrOutput, hdrCurve);
  }
  void setVecscopeTarget(int gamut, int gamma) override { m_window->setVecscopeTarget(gamut, gamma); }

 private:
  // Not owned. The window holds this sink in m_scopeSink, so the pointer stays valid for as long
  // as the sink exists.
  CMainWindow* m_window;
};

}  // namespace

CDockContainer::CDockContainer(const QString& title, QWidget* parent)
    : QDockWidget(title, parent), m_titleBar(new CHTitleBar(this)) {
  // Qt's saveState and restoreState tell docks apart by object name, so a title must be unique
  // among the window's docks, and a changed title no longer matches a state stored under the old
  // one.
  setObjectName(title);
  m_titleBar->titleLabel()->setText(title);
  // A panel's title bar has only its caption and the close button.
  m_titleBar->minButton()->hide();
  m_titleBar->maxButton()->hide();
  m_titleBar->showHideButton()->hide();
  m_titleBar->setResizable(false);
  setTitleBarWidget(m_titleBar);
  // Closing a dock hides it and deletes nothing, so the panel keeps its contents and the toggle
  // action can show it again.
  connect(m_titleBar->closeButton(), &QToolButton::clicked, this, &QDockWidget::close);
}

CDockContainer::~CDockContainer() = default;

// The length is a difference and not a size: a floating dock of 400 by 300 given (0, 50) becomes
// 450 by 300, and given (1, -50) it becomes 400 by 250.
void CDockContainer::slotResize(int orientation, int length) {
  if (!isFloating()) return;
  if (orientation == 0) {
    resize(width() + length, height());
  } else {
    resize(width(), height() + length);
  }
}

// A grading panel passed in is taken over: addDock puts it into a dock that is a child of the
// window, so it is destroyed with the window and the caller must not delete it.
CMainWindow::CMainWindow(CParameterSetting* panel, QWidget* parent)
    : QMainWindow(parent), m_parameterSetting(panel != nullptr ? panel : new CParameterSetting()) {
  setObjectName(QStringLiteral("CMainWindow"));
  setWindowTitle(QStringLiteral("Quillmar"));
  resize(1880, 1000);
  // Nesting lets one dock area be split both ways, so panels can stand beside and below each other
  // in the same area.
  setDockNestingEnabled(true);
  m_clipBrowser = new CClipBrowser();
  // The browser's tree shows the file system: the home folder and the
  // mounted volumes.
  m_clipBrowser->addFileSystemRoots();
  m_clipBrowserDock = addDock(m_clipBrowser, QStringLiteral("Clip Browser"), Qt::TopDockWidgetArea,
                              CClipBrowser::kPanelId, QKeySequence(QStringLiteral("Ctrl+B")));
  // The viewer beside the browser.
  m_clipViewerCover = new ClipViewerCover();
  m_clipViewerDock = addDock(m_clipViewerCover, QStringLiteral("Clip Viewer"), Qt::TopDockWidgetArea,
                             ClipViewerCover::kPanelId);
  // Both docks were added to the top area; the split fixes the browser on the left and the viewer
  // on the right of it.
  splitDockWidget(m_clipBrowserDock, m_clipViewerDock, Qt::Horizontal);
  // Qt treats these widths as proportions when they do not add up to the room there is: 760 to 840
  // gives the browser 47.5 percent of the shared width and the viewer 52.5.
  resizeDocks({m_clipBrowserDock, m_clipViewerDock}, {760, 840}, Qt::Horizontal);
  // The viewer dock's stored layout state (window property file).
  m_clipViewerCover->loadClipViewerProperty();
  connectViewer();
  // The scope panels are connected to the viewer inside m_clipViewerCover, so the cover has to
  // exist before this call.
  buildScopeDocks();
  buildMenus();
  // The menu bar shows menus in the order they are added, so the EDL menu made here comes after
  // Help.
  buildEdlWindow();
  // The grading panel: its dock at the right, the scope targets of its
  // recomputations, its stored layout state.
  m_parameterSettingDock = addDock(m_parameterSetting, QStringLiteral("Parameter Setting"), Qt::RightDockWidgetArea,
                                   CParameterSetting::kPanelId);
  // The panel receives a bare pointer to the sink. m_scopeSink keeps the object alive, and the
  // destructor takes the pointer back before that member goes.
  m_scopeSink = std::make_unique<WindowScopeSink>(this);
  m_parameterSetting->setScopeTargetSink(m_scopeSink.get());
  m_parameterSetting->loadProperty(nullptr, true);
  buildExportDock();
  buildGammaEditor();
  // The task queue, before the mail dialogs: the restored tasks are looked
  // for while it is built.
  buildTaskQueue();

  m_aboutDialog = new CAboutDialog();
  m_aboutDialog->setWindowTitle(QStringLiteral("About Quillmar"));
  m_aboutDialog->setFocusPolicy(Qt::NoFocus);
  m_aboutFrame = new CCustomModalDialog(this);
  m_aboutFrame->setContentWidget(m_aboutDialog);
  m_aboutFrame->disableResize();
  // The dialog is only the content of the frame, so its own close request has to be passed on to
  // the frame, which is the window the user sees.
  connect(m_aboutDialog, &CAboutDialog::sigClose, m_aboutFrame, &CCustomModalDialog::slotClose);

  // Notification mail: the account and the address book, each in a modal
  // frame that cannot be resized.
  m_mailSetDialog = new MailSetDialog();
  m_mailSetDialog->setWindowTitle(QStringLiteral("Mail Account"));
  m_mailSetFrame = new CCustomModalDialog(this);
  m_mailSetFrame->setContentWidget(m_mailSetDialog);
  m_mailSetFrame->disableResize();
  connect(m_mailSetDialog, &MailSetDialog::sigClose, m_mailSetFrame, &CCustomModalDialog::slotClose);
  m_addAddressDialog = new AddAddressDialog();
  m_addAddressDialog->setWindowTitle(QStringLiteral("Add Mail Address"));
  m_addAddressFrame = new CCustomModalDialog(this);
  m_addAddressFrame->setContentWidget(m_addAddressDialog);
  m_addAddressFrame->disableResize();
  connect(m_addAddressDialog, &AddAddressDialog::sigClose, m_addAddressFrame, &CCustomModalDialog::slotClose);

  // The look-file tool: a window of its own whose title bar has only a
  // close button.
  m_createOrl = std::make_unique<CreateORL>();
  // With CustomizeWindowHint Qt shows just the hints listed here, which is how the minimise and
  // maximise buttons are left out.
  m_createOrl->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  m_createOrl->setWindowTitle(QStringLiteral("ORL Generator"));

  // The 3D LUT view, a diagnostic dock, only when the settings ask for it.
  if (QuillmarSettings::boolValue(QStringLiteral("/Debug/3DLutView"), false)) {
    m_lutView = new CLutView();
    m_lutViewDock = addDock(m_lutView, QStringLiteral("3DLUT Viewer"), Qt::BottomDockWidgetArea, 9,
                            QKeySequence(QStringLiteral("Ctrl+L")));
    // The link goes both ways: the view gets the grading panel to work with, and the panel gets
    // the view. Without the setting neither call is made and m_lutView stays null.
    m_lutView->setParameterSetting(m_parameterSetting);
    m_parameterSetting->setLutView(m_lutView);
  }
  // The "Window" menu and the layouts, once every panel stands.
  buildLayouts();
}

// The dialog is built once and reused, so loadMailServer is called ahead of each showing, before
// the frame appears.
void CMainWindow::on_actionServerSetting_triggered() {
  m_mailSetDialog->loadMailServer();
  m_mailSetFrame->showDialog(true);
}

void CMainWindow::on_actionAddAddress_triggered() {
  m_addAddressDialog->loadMailAddress();
  m_addAddressFrame->showDialog(true);
}

// Destruction runs in three stages: this body, while the child widgets still stand, then the
// members, m_scopeSink among them, and last the children in Qt's base destructor. Whatever needs
// both the panels and the members has to happen here.
CMainWindow::~CMainWindow() {
  // The viewer goes back into its dock before the docks go (and before the
  // layout is kept, which holds the viewer's dock).
  leaveViewerFullScreen();
  // A window that goes without closing (a shutdown) keeps its layout too.
  if (!m_sessionSaved) saveSessionLayout();
  // The panel goes with the window's children, after the scope sink.
  if (m_parameterSetting != nullptr) m_parameterSetting->setScopeTargetSink(nullptr);
}

// The object names match the on_..._triggered slots, but the connections are made by hand. A call
// to QMetaObject::connectSlotsByName on the window would connect those slots a second time, and
// each click would then run them twice.
void CMainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  m_actionExit = file->addAction(QStringLiteral("Exit"));
  m_actionExit->setObjectName(QStringLiteral("actionExit"));
  m_actionExit->setShortcut(QKeySequence::Quit);
  // Exit closes the window instead of quitting the application, so it takes the path through
  // closeEvent with its question about tasks and its saving.
  connect(m_actionExit, &QAction::triggered, this, &QWidget::close);
  QMenu* mail = menuBar()->addMenu(QStringLiteral("Mail Setting"));
  m_actionServerSetting = mail->addAction(QStringLiteral("Mail Account"));
  m_actionServerSetting->setObjectName(QStringLiteral("actionServerSetting"));
  connect(m_actionServerSetting, &QAction::triggered, this, &CMainWindow::on_actionServerSetting_triggered);
  m_actionAddAddress = mail->addAction(QStringLiteral("Add Mail Address"));
  m_actionAddAddress->setObjectName(QStringLiteral("actionAddAddress"));
  connect(m_actionAddAddress, &QAction::triggered, this, &CMainWindow::on_actionAddAddress_triggered);
  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  m_actionCreateOrl = tools->addAction(QStringLiteral("Create ORL"));
  m_actionCreateOrl->setObjectName(QStringLiteral("actionCreate_ORL"));
  connect(m_actionCreateOrl, &QAction::triggered, this, &CMainWindow::on_actionCreate_ORL_triggered);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  m_actionAbout = help->addAction(QStringLiteral("About"));
  m_actionAbout->setObjectName(QStringLiteral("actionAbout"));
  connect(m_actionAbout, &QAction::triggered, this, &CMainWindow::on_actionAbout_triggered);
}

// The browser, the viewer and the three helpers are handed the engine even when it is null. The
// grading panel's connections need a parameter manager, and without one the function ends before
// them. Qt::UniqueConnection keeps a second call with the same engine from connecting these
// signals twice.
void CMainWindow::setEngine(CEngine* engine) {
  m_clipBrowser->setEngine(engine);
  m_clipViewerCover->clipViewer()->setEngine(engine);
  connectEdlWindow(engine);
  connectToExportWidget(engine);
  startGammaEditor(engine);
  if (engine == nullptr || engine->parameterMng() == nullptr) return;
  connect(engine->parameterMng(), &ParameterMng::sigCurrentClipChanged, m_parameterSetting,
          &CParameterSetting::slotCurrentClipChanged, Qt::UniqueConnection);
  connect(engine->parameterMng(), &ParameterMng::sigCurrentPlaylistChanged, m_parameterSetting,
          &CParameterSetting::slotCurrentPlaylistChanged, Qt::UniqueConnection);
  connect(engine->parameterMng(), &ParameterMng::sigCurPLItemChanged, m_parameterSetting,
          &CParameterSetting::slotCurPLItemChanged, Qt::UniqueConnection);
  // The grading panel works with the engine's RAW development object and
  // gives the playlist manager its current values.
  corvel::IRawDevelopment* development = nullptr;
  // Without a local host, or when the request fails, setRawDevelopment is not called and the panel
  // stays as it was.
  if (engine->localHost() != nullptr && corvel::Succeeded(engine->localHost()->GetRawDevelopment(&development)))
    m_parameterSetting->setRawDevelopment(development);
  if (PlaylistManager* playlists = engine->playlistManager()) {
    // The callback is kept by an object this window does not own, so it holds a QPointer to the
    // panel and not the window itself. Once the panel is gone the caller's data is left untouched.
    playlists->currentParamSource = [panel = QPointer<CParameterSetting>(m_parameterSetting)](ParamSettingData& data) {
      if (panel != nullptr) panel->getCurrentParam(data);
    };
  }
}

CDockContainer* CMainWindow::addDock(CCustomWidget* panel, const QString& title, Qt::DockWidgetArea area,
                                     int panelId, const QKeySequence& shortcut) {
  auto* dock = new CDockContainer(title, this);
  // The dock takes ownership of the panel here, and the window owns the dock, so a panel made with
  // new needs no delete.
  dock->setWidget(panel);
  // Connected before the dock joins the window, so the panel also hears the visibility changes
  // that adding and first showing the dock bring about.
  connect(dock, &QDockWidget::visibilityChanged, panel, &CCustomWidget::slotVisibilityChanged);
  connect(panel, &CCustomWidget::sigResize, dock, &CDockContainer::slotResize);
  panel->setPanelId(panelId);
  addDockWidget(area, dock);
  if (!shortcut.isEmpty()) {
    QAction* toggle = dock->toggleViewAction();
    toggle->setShortcut(shortcut);
    // A shortcut works only while its action belongs to a widget. Adding the toggle to the window
    // keeps the key working when the dock itself is hidden, which is when it is needed to open the
    // panel.
    addAction(toggle);
  }
  return dock;
}

CClipViewer* CMainWindow::clipViewer() const {
  return m_clipViewerCover != nullptr ? m_clipViewerCover->clipViewer() : nullptr;
}

void CMainWindow::slotShowViewer() {
  CClipViewer* viewer = clipViewer();
  // In full screen the dock does not hold the viewer's content, so showing the dock would bring up
  // nothing useful.
  if (viewer == nullptr || viewer->isFullScreen()) return;
  // A dock that merely lies behind another tab does not count as hidden; for that case the raise
  // below is what brings it to the front.
  if (m_clipViewerDock->isHidden()) m_clipViewerDock->show();
  m_clipViewerDock->raise();
}

// The panel ids 5, 6 and 8 used here, and 9 for the 3D LUT view, are plain numbers, while other
// panels bring a kPanelId. Look at both when choosing an id for a new panel.
void CMainWindow::buildScopeDocks() {
  CClipViewer* viewer = clipViewer();
  auto* wave = new DisplayWaveForm();
  m_waveformDisplay = wave;
  m_waveformDock = addDock(wave, QStringLiteral("Waveform"), Qt::BottomDockWidgetArea, 5,
                           QKeySequence(QStringLiteral("Ctrl+W")));
  auto* histogram = new DisplayHistoGram();
  m_histogramDisplay = histogram;
  m_histogramDock = addDock(histogram, QStringLiteral("Histogram"), Qt::BottomDockWidgetArea, 6,
                            QKeySequence(QStringLiteral("Ctrl+I")));
  auto* vector = new DisplayVecscope();
  m_vecscopeDisplay = vector;
  m_vecscopeDock = addDock(vector, QStringLiteral("Vector"), Qt::BottomDockWidgetArea, 8,
                           QKeySequence(QStringLiteral("Ctrl+R")));
  for (CDockContainer* dock : {m_waveformDock, m_histogramDock, m_vecscopeDock}) dock->hide();
  // Without a viewer the three panels and their docks still exist, hidden, and only the wiring is
  // left out.
  if (viewer == nullptr) return;
  viewer->setWaveformDisplay(wave);
  viewer->setHistogramDisplay(histogram);
  viewer->setVecscopeDisplay(vector);
  // The panels show the view of the viewer's show mode, now and after each
  // change.
  wave->slotModeChanged(viewer->showMode());
  histogram->slotModeChanged(viewer->showMode());
  vector->slotModeChanged(viewer->showMode());
  connect(viewer, &CClipViewer::sigModeChanged, wave, &DisplayWaveForm::slotModeChanged);
  connect(viewer, &CClipViewer::sigModeChanged, histogram, &DisplayHistoGram::slotModeChanged);
  connect(viewer, &CClipViewer::sigModeChanged, vector, &DisplayVecscope::slotModeChanged);
  // Traffic in the other direction: the show signals of all three panels end in the same viewer
  // slot.
  connect(wave, &DisplayWaveForm::sigWavefromShow, viewer, &CClipViewer::slotWakeCalculaterThread);
  connect(histogram, &DisplayHistoGram::sigHistogramShow, viewer, &CClipViewer::slotWakeCalculaterThread);
  connect(vector, &DisplayVecscope::sigVecscopeShow, viewer, &CClipViewer::slotWakeCalculaterThread);
}

DisplayWaveForm* CMainWindow::waveformDisplay() const { return m_waveformDisplay.data(); }

DisplayHistoGram* CMainWindow::histogramDisplay() const { return m_histogramDisplay.data(); }

DisplayVecscope* CMainWindow::vecscopeDisplay() const { return m_vecscopeDisplay.data(); }

// The grading panel gets here through WindowScopeSink. The member is a QPointer that turns null
// when the panel is destroyed, and the values are then dropped.
void CMainWindow::setWaveformScale(bool logScale, bool hdrOutput, int hdrCurve) {
  if (m_waveformDisplay != nullptr) m_waveformDisplay->setOutputGammaInfo(logScale, hdrOutput, hdrCurve);
}

void CMainWindow::setVecscopeTarget(int gamut, int gamma) {
  if (m_vecscopeDisplay != nullptr) m_vecscopeDisplay->setColorSpace(gamut, gamma, false);
}

CAboutDialog* CMainWindow::aboutDialog() const { return m_aboutDialog.data(); }

bool CMainWindow::openFolder(const QString& path) { return m_clipBrowser->selectFolder(path); }

void CMainWindow::on_actionAbout_triggered() {
  if (m_aboutFrame != nullptr) m_aboutFrame->showDialog(true);
}

// One tool window serves the whole session: it is shown again after being closed, with whatever it
// held before.
void CMainWindow::on_actionCreate_ORL_triggered() {
  if (m_createOrl == nullptr) return;
  if (m_createOrl->isVisible()) {
    m_createOrl->raise();
    m_createOrl->activateWindow();
  } else {
    m_createOrl->show();
  }
}

void CMainWindow::closeEvent(QCloseEvent* event) {
  // Asked before anything else, so a refused close leaves the viewer in full screen and writes no
  // layout.
  if (!confirmCloseWithTasks()) {
    event->ignore();
    return;
  }
  // The layout kept holds the viewer in its dock.
  leaveViewerFullScreen();
  saveSessionLayout();
  QMainWindow::closeEvent(event);
  // The gamma library is written only for a close that goes through, unlike the layout, which is
  // stored before the base class handles the event.
  if (event->isAccepted()) saveGammaLibrary();
  // The tool window has no parent, so Qt does not close it along with this one. Left open, it
  // would keep the application running under Qt's default rule of quitting with the last window.
  if (event->isAccepted() && m_createOrl != nullptr) m_createOrl->close();
}

// ---- The EDL window ----

namespace {

// Group and key in the settings file. Despite its name the first key holds a format number from 0
// to 2, not a file name. Reading and storing share these constants, so a renamed key loses the
// user's earlier choice.
const char* const kEdlFormatKey = "EDLSetting/EdlFileName";
const char* const kUseClipNameKey = "EDLSetting/UseClipName";

}  // namespace

void CMainWindow::buildEdlWindow() {
  m_edlImport = new CEDLImport();
  m_edlImportDock = addDock(m_edlImport, QStringLiteral("EDL"), Qt::BottomDockWidgetArea, CEDLImport::kPanelId);
  m_edlImport->loadProperty();

  m_edlMenu = menuBar()->addMenu(QStringLiteral("EDL"));
  m_edlMenu->setObjectName(QStringLiteral("menuEDL"));
  m_edlFormatGroup = new QActionGroup(this);
  m_edlFormatGroup->setExclusive(true);
  // The position in this table is the format number. It is stored in the settings and used as an
  // index by edlFormatAction, so the order must stay; a further format goes at the end and raises
  // the limit in the loop and in the check of the stored value.
  const char* const names[] = {"CMX3600", "File16", "File32"};
  for (int format = 0; format < 3; ++format) {
    QAction* action = m_edlMenu->addAction(QLatin1String(names[format]));
    action->setObjectName(QStringLiteral("action") + QLatin1String(names[format]));
    action->setCheckable(true);
    action->setData(format);
    m_edlFormatGroup->addAction(action);
    // triggered comes from the user's choice and not from setChecked, so applyEdlNameFormat can
    // set the check mark without being called again.
    connect(action, &QAction::triggered, this, [this, format] { applyEdlNameFormat(format, true); });
  }
  m_edlMenu->addSeparator();
  m_actionUseClipName = m_edlMenu->addAction(QStringLiteral("UseClipName"));
  m_actionUseClipName->setObjectName(QStringLiteral("actionUseClipName"));
  m_actionUseClipName->setCheckable(true);
  connect(m_actionUseClipName, &QAction::triggered, this, [this](bool on) { applyUseClipName(on, true); });

  // The stored choices; a format outside 0..2 reads as 0.
  int format = QuillmarSettings::value(QLatin1String(kEdlFormatKey), 0).toInt();
  // A stored 5 or -1 becomes 0, and text that is no number has already become 0 in toInt, so the
  // menu starts with one format checked.
  if (format < 0 || format > 2) format = 0;
  // Both calls pass false for store because the values were just read from the file. No engine is
  // known yet either, so the playlist manager gets them later, in connectEdlWindow.
  applyUseClipName(QuillmarSettings::boolValue(QLatin1String(kUseClipNameKey), false), false);
  applyEdlNameFormat(format, false);
}

// QActionGroup lists its actions in the order they were added, so the index equals the format
// number. A number outside the list, or a call before the menu is built, gives null.
QAction* CMainWindow::edlFormatAction(int format) const {
  if (m_edlFormatGroup == nullptr) return nullptr;
  const QList<QAction*> actions = m_edlFormatGroup->actions();
  return format >= 0 && format < actions.size() ? actions[format] : nullptr;
}

// One choice goes to as many as four places. Picking File32 checks that action, which unchecks the
// others through the exclusive group, then gives 2 to the EDL window, to the playlist manager if
// an engine is known, and to the settings file.
void CMainWindow::applyEdlNameFormat(int format, bool store) {
  if (QAction* action = edlFormatAction(format)) action->setChecked(true);
  m_edlImport->setEdlNameFormat(format);
  if (m_edlEngine != nullptr && m_edlEngine->playlistManager() != nullptr) {
    m_edlEngine->playlistManager()->edlNameFormat = format;
  }
  // The temporary QSettings is destroyed at the end of the statement, and its destructor writes
  // the value out, so no separate sync is needed.
  if (store) QSettings(QuillmarSettings::filePath(), QSettings::IniFormat).setValue(QLatin1String(kEdlFormatKey), format);
}

// Takes the same route as applyEdlNameFormat. The action and the EDL window must exist, since
// neither is checked for null.
void CMainWindow::applyUseClipName(bool use, bool store) {
  m_actionUseClipName->setChecked(use);
  m_edlImport->setUseClipName(use);
  if (m_edlEngine != nullptr && m_edlEngine->playlistManager() != nullptr) {
    m_edlEngine->playlistManager()->useClipName = use;
  }
  if (store) QSettings(QuillmarSettings::filePath(), QSettings::IniFormat).setValue(QLatin1String(kUseClipNameKey), use);
}

void CMainWindow::connectEdlWindow(CEngine* engine) {
  CEDLImport* window = m_edlImport;
  connect(window, &CEDLImport::sigTrackEdlFile, m_clipBrowser, &CClipBrowser::slotTrackEdlFile, Qt::UniqueConnection);
  connect(window, &CEDLImport::sigShowViewer, this, &CMainWindow::slotShowViewer, Qt::UniqueConnection);
  // The guard lets the rest run once for an engine passed repeatedly. Many connections below lack
  // Qt::UniqueConnection, so running them again would deliver each signal twice. The two
  // connections above need no engine and are made even for null.
  if (engine == nullptr || m_edlEngine == engine) return;
  m_edlEngine = engine;
  window->setEngine(engine);
  // The window's clip checks and dialog stay; the clips come from the
  // browser and the engine.
  CEDLImport::LinkHooks hooks = window->linkHooks();
  // The hooks are kept by the EDL window and run long after this function has returned, so they
  // hold QPointers. When the browser or the engine is gone they answer with an empty list or null,
  // or do nothing.
  QPointer<CClipBrowser> browser = m_clipBrowser;
  QPointer<CEngine> facade = engine;
  hooks.allClips = [browser] {
    QList<CClipDataNotifier*> clips;
    if (browser != nullptr) browser->getAllClipData(clips);
    return clips;
  };
  hooks.clipsByPaths = [browser](const QStringList& paths) {
    return browser != nullptr ? browser->getClipDataByPaths(paths) : QList<CClipDataNotifier*>();
  };
  hooks.currentClip = [facade]() -> CClipDataNotifier* {
    return facade != nullptr && facade->parameterMng() != nullptr ? facade->parameterMng()->currentClip() : nullptr;
  };
  hooks.clearCurrentClip = [facade](int scope) {
    if (facade != nullptr) facade->clearCurrentClip(scope);
  };
  // The set read from the window goes back whole, with four hooks replaced and the others as they
  // were. Starting from an empty LinkHooks would drop the window's own ones.
  window->setLinkHooks(std::move(hooks));
  if (engine->parameterMng() != nullptr) {
    connect(engine->parameterMng(), &ParameterMng::sigAddToEdlBtnEnabled, window, &CEDLImport::slotPlayBtnUncheck,
            Qt::UniqueConnection);
  }
  PlaylistManager* manager = engine->playlistManager();
  // The playlist manager has to exist when the engine is first passed in: m_edlEngine is already
  // set, so a later call with the same engine returns at the guard above and does not reach this
  // wiring.
  if (manager == nullptr) return;
  window->setPlaylistManager(manager);
  // The storyboard first, then the tree (before PlaylistManager::init).
  auto* tree = qobject_cast<PlaylistTreeWidget*>(window->playlistTree());
  auto* view = qobject_cast<GraphView*>(window->graphView());
  // Either cast gives null when the widget is of another type. The storyboard is then left out,
  // while the connections below are still made.
  if (tree != nullptr && view != nullptr) connectPlaylistBoard(*manager, *tree, *view, m_clipBrowser);
  // Brings the manager up to date with choices made before it was known: the stored settings and
  // any menu clicks so far reached only the EDL window.
  manager->edlNameFormat = window->edlNameFormat();
  manager->useClipName = window->useClipName();
  // The window asks and tells the manager.
  connect(window, &CEDLImport::sigAddUnlinkClips, manager, &PlaylistManager::slotAddUnlinkClips);
  connect(window, &CEDLImport::sigGetRecIn, manager, &PlaylistManager::slotGetRecIn);
  connect(window, &CEDLImport::sigUpdatePlaylistItems, manager, &PlaylistManager::slotUpdatePlaylistItems);
  connect(window, &CEDLImport::sigGetUnlinkClipIndex, manager, &PlaylistManager::slotGetUnlinkClipIndex);
  connect(window, &CEDLImport::sigSortPlaylistItem, manager, &PlaylistManager::slotSortPlaylistItem);
  connect(window, &CEDLImport::sigGetDropCondition, manager, &PlaylistManager::slotGetDropCondition);
  connect(window, &CEDLImport::sigSetDropCondition, manager, &PlaylistManager::slotSetDropCondition);
  connect(window, &CEDLImport::sigDoubleClickItem, manager, &PlaylistManager::slotPlayPLItem);
  connect(window, &CEDLImport::sigHandle, manager, &PlaylistManager::slotHandle);
  // The manager drives the rows.
  connect(manager, qOverload<int, EdlItemData, PlaylistItem*>(&PlaylistManager::sigUpdateEdlItem), window,
          qOverload<int, EdlItemData, PlaylistItem*>(&CEDLImport::slotUpdateEdlItem));
  // Signal and slot are both overloaded, so qOverload names the argument list on each side. The
  // rows are updated either from EDL data, as above, or from a clip, as here.
  connect(manager, qOverload<int, CClipDataNotifier*, PlaylistItem*>(&PlaylistManager::sigUpdateEdlItem), window,
          qOverload<int, CClipDataNotifier*, PlaylistItem*>(&CEDLImport::slotUpdateEdlItem));
  connect(manager, &PlaylistManager::sigUpdateEdlPlaylistItem, window, &CEDLImport::slotUpdateEdlPlaylistItem);
  connect(manager, &PlaylistManager::sigUpdateEdlRowCount, window, &CEDLImport::slotUpdateEdlRowCount);
  connect(manager, &PlaylistManager::sigMoveEdlItem, window, &CEDLImport::slotMoveEdlItem);
  connect(manager, &PlaylistManager::sigClearEdlItem, window, &CEDLImport::slotClearEdlItem);
  connect(manager, &PlaylistManager::sigRemoveEdlItem, window, &CEDLImport::slotRemoveEdlItem);
  connect(manager, &PlaylistManager::sigSetFPSText, window, &CEDLImport::slotSetFPSText);
  connect(manager, &PlaylistManager::sigSetOrgEdlFileName, window, &CEDLImport::slotSetOrgEdlFileName);
  connect(manager, &PlaylistManager::sigCanPlay, window, &CEDLImport::slotCanPlay);
  connect(manager, &PlaylistManager::sigUpdateEdlTc, window,
          qOverload<int, CClipDataNotifier*>(&CEDLImport::slotUpdateEdlTc));
  connect(manager, &PlaylistManager::sigInit, window, &CEDLImport::slotInit);
  connect(manager, &PlaylistManager::sigShowViewer, this, &CMainWindow::slotShowViewer);
  // A pasted item's parameters reach the viewer's player when it has that
  // playlist or item loaded.
  if (CClipViewer* viewer = clipViewer())
    connect(manager, &PlaylistManager::sigPLItemParamChange, viewer, &CClipViewer::slotPLItemParamChange);
}
// ---- end of the EDL window ----
