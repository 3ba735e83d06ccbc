// The main window's "Window" menu (every panel, shown or closed from the
// menu bar) and its layouts: the last session's window and docks, kept in
// the window property file, and the layouts a user saves by name, kept in
// Data/Layout ("index.ini" lists each name and its XML property file).
#include <QAction>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

#include "ClipViewer/clipviewercover.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "ParameterSetting/cparametersetting.h"
#include "TaskQueue/exportwidget.h"
#include "WindowPropertyConfig/cxmlpropertyfile.h"
#include "WindowPropertyConfig/windowconfig.h"
#include "capplog.h"
#include "cmainwindow.h"
#include "layoutdialogs.h"
#include "quillmarsettings.h"

namespace {

constexpr const char* kSource = "cmainwindow_layouts";
// The clip browser's width in the default layout beside the viewer: its
// folder tree and one tile beside it.
constexpr int kDefaultBrowserWidth = 560;
// The version QMainWindow::saveState stamps on the docks' state.
constexpr int kStateVersion = 1;
const QString kWindowSection = QStringLiteral("MainWindow");
const QString kGeometryKey = QStringLiteral("Geometry");
const QString kStateKey = QStringLiteral("State");
const QString kIndexGroup = QStringLiteral("Layouts");
// The last session's screen (its available size, "1366x768") and whether
// its panels stood as the default layout puts them ("1" or "0").
const QString kScreenKey = QStringLiteral("Screen");
const QString kDefaultArrangementKey = QStringLiteral("DefaultArrangement");

struct LayoutEntry {
  QString name;
  QString file;  // a file name inside the layout folder
};

QString indexPath() { return CMainWindow::layoutFolder() + QStringLiteral("/index.ini"); }

QList<LayoutEntry> readIndex() {
  QList<LayoutEntry> entries;
  QSettings index(indexPath(), QSettings::IniFormat);
  const int count = index.beginReadArray(kIndexGroup);
  for (int i = 0; i < count; ++i) {
    index.setArrayIndex(i);
    LayoutEntry entry{index.value(QStringLiteral("Name")).toString(), index.value(QStringLiteral("File")).toString()};
    // Only a plain file name of this folder counts: an entry never points
    // elsewhere.
    if (entry.name.isEmpty() || entry.file.isEmpty() || QFileInfo(entry.file).fileName() != entry.file ||
        entry.file.startsWith(QLatin1Char('.'))) {
      continue;
    }
    entries.append(entry);
  }
  index.endArray();
  return entries;
}

bool writeIndex(const QList<LayoutEntry>& entries) {
  QSettings index(indexPath(), QSettings::IniFormat);
  index.remove(kIndexGroup);
  index.beginWriteArray(kIndexGroup, static_cast<int>(entries.size()));
  for (int i = 0; i < entries.size(); ++i) {
    index.setArrayIndex(i);
    index.setValue(QStringLiteral("Name"), entries[i].name);
    index.setValue(QStringLiteral("File"), entries[i].file);
  }
  index.endArray();
  index.sync();
  return index.status() == QSettings::NoError;
}

// The room a tab group's tab bar takes over a docked panel (0 for a panel
// on its own): Qt sizes a tab group with its tab bar, so the size a panel
// is put back at counts it.
int tabBarAbove(const QMainWindow& window, const QDockWidget& dock) {
  const QRect panel = dock.geometry();
  for (const QTabBar* bar : window.findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
    if (!bar->isVisible()) continue;
    const QRect r = bar->geometry();
    if (r.left() < panel.right() && r.right() > panel.left() && qAbs(r.bottom() + 1 - panel.top()) <= 2)
      return panel.top() - r.top();
  }
  return 0;
}

QString screenText(const QScreen* screen) {
  if (screen == nullptr) return {};
  const QSize size = screen->availableGeometry().size();
  return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QByteArray readBytes(const CXmlPropertyFile& file, const QString& key) {
  QString text;
  if (!file.readString(kWindowSection, key, text)) return {};
  return QByteArray::fromBase64(text.toLatin1());
}

// The dialog, titled with the caption, in a modal frame of the window that
// cannot be resized and closes on the dialog's sigClose.
CCustomModalDialog* frameLayoutDialog(CMainWindow* window, FramedContentWidget* dialog, const QString& caption) {
  dialog->setWindowTitle(caption);
  auto* frame = new CCustomModalDialog(window);
  frame->setContentWidget(dialog);
  frame->disableResize();
  QObject::connect(dialog, &FramedContentWidget::sigClose, frame, &CCustomModalDialog::slotClose);
  return frame;
}

}  // namespace

QString CMainWindow::layoutFolder() { return QuillmarSettings::programFolder() + QStringLiteral("/Data/Layout"); }

QList<CDockContainer*> CMainWindow::panelDocks() const {
  QList<CDockContainer*> docks;
  for (CDockContainer* dock :
       {m_clipBrowserDock, m_clipViewerDock, m_parameterSettingDock, m_edlImportDock, m_exportDock, m_taskQueueDock,
        m_waveformDock, m_histogramDock, m_vecscopeDock, m_gammaEditorDock, m_lutViewDock}) {
    if (dock != nullptr) docks.append(dock);
  }
  return docks;
}

void CMainWindow::buildLayouts() {
  // The menu sits before "Help".
  m_windowMenu = new QMenu(QStringLiteral("&Window"), this);
  m_windowMenu->setObjectName(QStringLiteral("menuWindow"));
  QAction* before = nullptr;
  for (QAction* action : menuBar()->actions()) {
    if (action->menu() != nullptr && action->menu()->title() == QStringLiteral("&Help")) before = action;
  }
  menuBar()->insertMenu(before, m_windowMenu);
  for (CDockContainer* dock : panelDocks()) {
    // A floating panel shown or let go comes up inside the screen.
    for (auto signal : {&QDockWidget::visibilityChanged, &QDockWidget::topLevelChanged}) {
      connect(dock, signal, this, [this, dock](bool on) {
        if (on) QTimer::singleShot(0, dock, [this, dock] { keepOnScreen(dock); });
      });
    }
    QAction* toggle = dock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("actionPanel ") + dock->objectName());
    m_windowMenu->addAction(toggle);
    // A panel shown from the menu comes to the front of its tab group.
    connect(toggle, &QAction::triggered, dock, [dock](bool shown) {
      if (shown) dock->raise();
    });
  }
  m_windowMenu->addSeparator();
  m_layoutMenu = m_windowMenu->addMenu(QStringLiteral("Layout"));
  m_layoutMenu->setObjectName(QStringLiteral("menuLayout"));
  m_actionAddLayout = new QAction(QStringLiteral("Add Layout..."), this);
  m_actionAddLayout->setObjectName(QStringLiteral("actionAddLayout"));
  connect(m_actionAddLayout, &QAction::triggered, this, &CMainWindow::on_actionAddLayout_triggered);
  m_actionManageLayouts = new QAction(QStringLiteral("Manage Layouts..."), this);
  m_actionManageLayouts->setObjectName(QStringLiteral("actionManageLayouts"));
  connect(m_actionManageLayouts, &QAction::triggered, this, &CMainWindow::on_actionManageLayouts_triggered);
  // The two layout dialogs, each in a modal frame that cannot be resized.
  m_addLayoutDialog = new AddLayoutDialog(this);
  m_addLayoutFrame = frameLayoutDialog(this, m_addLayoutDialog, QStringLiteral("Add Layout"));
  m_manageLayoutsDialog = new ManageLayoutsDialog(this);
  m_manageLayoutsFrame = frameLayoutDialog(this, m_manageLayoutsDialog, QStringLiteral("Manage Layouts"));
  m_actionDefault = new QAction(QStringLiteral("Default"), this);
  m_actionDefault->setObjectName(QStringLiteral("actionDefault"));
  connect(m_actionDefault, &QAction::triggered, this, &CMainWindow::on_actionDefault_triggered);

  // The default arrangement fits the screen with every panel shown, the
  // scopes side by side:
  //   browser | viewer                   | grading panel
  //           | EDL, task queue (tabs)   | and export (tabs)
  //   waveform | histogram | vectorscope (and the 3D LUT view)
  // The panels above the scopes share one dock area (the right one, the
  // export panel's), so that Qt keeps their widths as they are set, and the
  // viewer's and the grading panel's heights stand side by side, never one
  // above the other; the scopes' row spans the whole width below them. The
  // gamma editor, a tool as wide and as tall as the rest together, floats
  // over the window. A screen too narrow for the browser's width beside the
  // viewer's and the grading panel's least widths (1366 x 768) puts the
  // browser under the viewer, in front of the EDL and the task queue, where
  // its folder tree and a whole tile keep their room:
  //   viewer                                    | grading panel
  //   browser, EDL, task queue (tabs)           | and export (tabs)
  setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
  setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
  m_browserUnderViewer = false;
  if (m_parameterSettingDock != nullptr) {
    const QScreen* shown = screen();
    const int across = kDefaultBrowserWidth + m_clipViewerDock->minimumSizeHint().width() +
                       m_parameterSettingDock->minimumSizeHint().width() +
                       2 * style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    m_browserUnderViewer = shown != nullptr && shown->availableGeometry().width() < across;
    if (m_browserUnderViewer) {
      addDockWidget(Qt::RightDockWidgetArea, m_clipViewerDock, Qt::Horizontal);
      splitDockWidget(m_clipViewerDock, m_parameterSettingDock, Qt::Horizontal);
      splitDockWidget(m_clipViewerDock, m_clipBrowserDock, Qt::Vertical);
      for (CDockContainer* behind : {m_edlImportDock, m_taskQueueDock}) {
        if (behind != nullptr) tabifyDockWidget(m_clipBrowserDock, behind);
      }
    } else {
      addDockWidget(Qt::RightDockWidgetArea, m_clipBrowserDock, Qt::Horizontal);
      splitDockWidget(m_clipBrowserDock, m_parameterSettingDock, Qt::Horizontal);
      splitDockWidget(m_clipBrowserDock, m_clipViewerDock, Qt::Horizontal);
      if (m_edlImportDock != nullptr) {
        splitDockWidget(m_clipViewerDock, m_edlImportDock, Qt::Vertical);
        if (m_taskQueueDock != nullptr) tabifyDockWidget(m_edlImportDock, m_taskQueueDock);
      }
    }
    if (m_exportDock != nullptr) tabifyDockWidget(m_parameterSettingDock, m_exportDock);
  }
  for (CDockContainer* dock : {m_waveformDock, m_histogramDock, m_vecscopeDock, m_lutViewDock}) {
    if (dock != nullptr) addDockWidget(Qt::BottomDockWidgetArea, dock, Qt::Horizontal);
  }
  // The 3D LUT view docked under the panels, in the row of the three scopes
  // (each at its least width): a screen without room for it there shows
  // the view floating at its own size.
  if (m_lutViewDock != nullptr && screen() != nullptr) {
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    int row = m_lutViewDock->minimumSizeHint().width();
    for (CDockContainer* scope : {m_waveformDock, m_histogramDock, m_vecscopeDock})
      row += scope->minimumSizeHint().width() + separator;
    if (row > screen()->availableGeometry().width() || !leastSizesFitScreen()) floatOnScreen(m_lutViewDock);
  }
  if (m_gammaEditorDock != nullptr) floatOnScreen(m_gammaEditorDock);
  for (CDockContainer* front :
       {m_browserUnderViewer ? m_clipBrowserDock : m_edlImportDock, m_parameterSettingDock}) {
    if (front != nullptr) front->raise();
  }
  defaultDockSizes();
  setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);

  // The layout as built, on this screen: the default layout. Its file
  // holds the window's part; the panels read their defaults from it.
  fitToScreen();
  m_defaultGeometry = saveGeometry();
  m_defaultState = dockState();
  m_defaultArrangement = dockArrangement();
  if (QDir().mkpath(layoutFolder())) {
    const QString path = layoutFolder() + QStringLiteral("/Default.xml");
    QFile::remove(path);
    CXmlPropertyFile file(path, QIODevice::ReadWrite, true);
    file.writeString(kWindowSection, kGeometryKey, QString::fromLatin1(m_defaultGeometry.toBase64()));
    file.writeString(kWindowSection, kStateKey, QString::fromLatin1(m_defaultState.toBase64()));
    if (!file.save()) {
      CAppLog::write(CAppLog::LOG_WARN, kSource, __LINE__, "CMainWindow::buildLayouts", "Cannot write %s",
                     path.toUtf8().constData());
    }
  }
  refreshLayoutMenu();
  restoreSessionLayout();
}

void CMainWindow::defaultDockSizes() {
  // The room beyond the panels' least sizes goes mostly to the viewer; the
  // browser keeps room for its folder tree and one tile beside it, or,
  // under the viewer, for a tile above the clip's metadata.
  constexpr int kViewerWidth = 640;
  constexpr int kGradingWidth = 400;
  constexpr int kViewerHeight = 560;
  constexpr int kEdlHeight = 260;
  constexpr int kBrowserHeight = 340;
  const bool across = m_parameterSettingDock != nullptr && !m_parameterSettingDock->isFloating();
  if (m_browserUnderViewer) {
    if (!across || m_clipBrowserDock->isFloating()) return;
    resizeDocks({m_parameterSettingDock}, {kGradingWidth}, Qt::Horizontal);
    resizeDocks({m_clipBrowserDock}, {kBrowserHeight}, Qt::Vertical);
    if (!isVisible()) return;
    settleDockSizes({m_clipBrowserDock, m_parameterSettingDock},
                    {m_clipBrowserDock->width(), kGradingWidth},
                    {kBrowserHeight, m_parameterSettingDock->height() + tabBarAbove(*this, *m_parameterSettingDock)});
    return;
  }
  const bool down = m_edlImportDock != nullptr && !m_edlImportDock->isFloating();
  if (across) {
    resizeDocks({m_clipBrowserDock, m_clipViewerDock, m_parameterSettingDock},
                {kDefaultBrowserWidth, kViewerWidth, kGradingWidth}, Qt::Horizontal);
  }
  if (down) resizeDocks({m_clipViewerDock, m_edlImportDock}, {kViewerHeight, kEdlHeight}, Qt::Vertical);
  if (!isVisible() || !across) return;
  QList<QDockWidget*> docks{m_clipBrowserDock, m_clipViewerDock, m_parameterSettingDock};
  QList<int> widths{kDefaultBrowserWidth, kViewerWidth, kGradingWidth};
  QList<int> heights{m_clipBrowserDock->height(), down ? kViewerHeight : m_clipViewerDock->height(),
                     m_parameterSettingDock->height() + tabBarAbove(*this, *m_parameterSettingDock)};
  if (down) {
    docks.append(m_edlImportDock);
    widths.append(kViewerWidth);
    heights.append(kEdlHeight);
  }
  settleDockSizes(docks, widths, heights);
}

void CMainWindow::settleAfterShow() {
  if (m_defaultAtStart) defaultDockSizes();
  m_defaultAtStart = false;
}

void CMainWindow::refreshLayoutMenu() {
  m_layoutMenu->clear();
  m_layoutMenu->addAction(m_actionAddLayout);
  m_layoutMenu->addAction(m_actionManageLayouts);
  const QList<LayoutEntry> entries = readIndex();
  if (!entries.isEmpty()) m_layoutMenu->addSeparator();
  for (const LayoutEntry& entry : entries) {
    // An "&" in a name is shown, not taken for a shortcut mark.
    QAction* action = m_layoutMenu->addAction(QString(entry.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
    const QString name = entry.name;
    connect(action, &QAction::triggered, this, [this, name] { applyLayout(name); });
  }
  m_layoutMenu->addSeparator();
  m_layoutMenu->addAction(m_actionDefault);
}

QStringList CMainWindow::layoutNames() const {
  QStringList names;
  for (const LayoutEntry& entry : readIndex()) names.append(entry.name);
  return names;
}

void CMainWindow::writeLayoutFile(CXmlPropertyFile& file) {
  file.writeString(kWindowSection, kGeometryKey, QString::fromLatin1(saveGeometry().toBase64()));
  file.writeString(kWindowSection, kStateKey, QString::fromLatin1(dockState().toBase64()));
  if (m_clipViewerCover != nullptr) m_clipViewerCover->saveClipViewerProperty(&file);
  if (m_parameterSetting != nullptr) m_parameterSetting->saveProperty(&file, false);
  if (m_exportWidget != nullptr) m_exportWidget->saveProperty(&file, false);
}

void CMainWindow::loadPanelStates(CXmlPropertyFile& file) {
  if (m_clipViewerCover != nullptr) m_clipViewerCover->loadClipViewerProperty(&file);
  if (m_parameterSetting != nullptr) m_parameterSetting->loadProperty(&file, false);
  if (m_exportWidget != nullptr) m_exportWidget->loadProperty(&file, false);
}

QByteArray CMainWindow::dockState() const {
  // Qt's state of the docks, then the size of each docked panel a person
  // sees (with its tab bar, in a tab group): Qt spreads the room of a
  // restored state over the dock areas as it likes, the sizes put each
  // panel back where it was.
  QMap<QString, QSize> sizes;
  for (CDockContainer* dock : panelDocks()) {
    if (!dock->isHidden() && !dock->isFloating() && !dock->visibleRegion().isEmpty())
      sizes.insert(dock->objectName(), dock->size() + QSize(0, tabBarAbove(*this, *dock)));
  }
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  out << saveState(kStateVersion) << sizes;
  return bytes;
}

bool CMainWindow::restoreDockState(const QByteArray& bytes) {
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_6_0);
  QByteArray state;
  QMap<QString, QSize> sizes;
  in >> state >> sizes;
  if (in.status() != QDataStream::Ok || !restoreState(state, kStateVersion)) return false;
  QList<QDockWidget*> docks;
  QList<int> widths;
  QList<int> heights;
  for (CDockContainer* dock : panelDocks()) {
    const auto size = sizes.constFind(dock->objectName());
    if (size == sizes.cend() || dock->isHidden() || dock->isFloating()) continue;
    docks.append(dock);
    widths.append(size->width());
    heights.append(size->height());
  }
  resizeDocks(docks, widths, Qt::Horizontal);
  resizeDocks(docks, heights, Qt::Vertical);
  if (isVisible()) settleDockSizes(docks, widths, heights);
  return true;
}

void CMainWindow::settleDockSizes(const QList<QDockWidget*>& docks, const QList<int>& widths,
                                  const QList<int>& heights) {
  // Qt lays the dock areas out again from the sizes asked and the room each
  // area had (a panel beside an area lands part of the way), so a panel may
  // stand off its size: each is asked again, by the step that brings it
  // there as far as the last ask moved it, until every one stands at it.
  struct Fit {
    int want = 0;
    int ask = 0;
    int lastAsk = 0;
    int lastGot = -1;
    // False when the panel stands at its size or no longer moves.
    bool step(int got) {
      if (qAbs(got - want) <= 1) return false;
      double slope = 0.5;
      if (lastGot >= 0 && ask != lastAsk) slope = double(got - lastGot) / double(ask - lastAsk);
      lastAsk = ask;
      lastGot = got;
      if (slope < 0.1 || slope > 2.0) return false;
      ask += qRound((want - got) / slope);
      return true;
    }
  };
  QList<Fit> across;
  QList<Fit> down;
  for (qsizetype i = 0; i < docks.size(); ++i) {
    across.append({widths[i], widths[i]});
    down.append({heights[i], heights[i]});
  }
  for (int pass = 0; pass < 4 && layout() != nullptr; ++pass) {
    layout()->activate();
    bool moved = false;
    QList<int> askWidths;
    QList<int> askHeights;
    for (qsizetype i = 0; i < docks.size(); ++i) {
      const QSize got = docks[i]->size() + QSize(0, tabBarAbove(*this, *docks[i]));
      moved = across[i].step(got.width()) || moved;
      moved = down[i].step(got.height()) || moved;
      askWidths.append(across[i].ask);
      askHeights.append(down[i].ask);
    }
    if (!moved) break;
    resizeDocks(docks, askWidths, Qt::Horizontal);
    resizeDocks(docks, askHeights, Qt::Vertical);
  }
}

bool CMainWindow::applyWindowLayout(const QByteArray& geometry, const QByteArray& state) {
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  const bool restored = state.isEmpty() || restoreDockState(state);
  if (!leastSizesFitScreen()) makeRoomForLeastSizes();
  fitToScreen();
  return restored;
}

bool CMainWindow::leastSizesFitScreen() const {
  const QScreen* shown = screen();
  if (shown == nullptr) return true;
  const QRect frame = frameGeometry();
  const QRect inner = geometry();
  const QSize room = shown->availableGeometry().size() - (frame.size() - inner.size());
  const QSize least = minimumSizeHint();
  return least.width() <= room.width() && least.height() <= room.height();
}

void CMainWindow::makeRoomForLeastSizes() {
  const auto docked = [this](CDockContainer* dock) {
    return dock != nullptr && dock->isVisibleTo(this) && !dock->isFloating();
  };
  if (docked(m_clipBrowserDock) && docked(m_clipViewerDock) && tabifiedDockWidgets(m_clipBrowserDock).isEmpty()) {
    // In front of the EDL's or the task queue's tab group where one is
    // docked, else right under the viewer.
    CDockContainer* group = nullptr;
    for (CDockContainer* dock : {m_edlImportDock, m_taskQueueDock}) {
      if (group == nullptr && docked(dock)) group = dock;
    }
    if (group != nullptr) {
      tabifyDockWidget(group, m_clipBrowserDock);
    } else {
      splitDockWidget(m_clipViewerDock, m_clipBrowserDock, Qt::Vertical);
    }
    m_clipBrowserDock->raise();
    CAppLog::write(CAppLog::LOG_INFO, kSource, __LINE__, "CMainWindow::makeRoomForLeastSizes",
                   "The layout does not fit this screen; the clip browser goes under the viewer.");
  }
  if (!leastSizesFitScreen() && docked(m_lutViewDock)) floatOnScreen(m_lutViewDock);
}

bool CMainWindow::saveLayout(const QString& name) {
  const QString clean = name.simplified();
  if (clean.isEmpty()) return false;
  if (!QDir().mkpath(layoutFolder())) return false;
  QList<LayoutEntry> entries = readIndex();
  qsizetype found = -1;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (entries[i].name == clean) found = i;
  }
  QString fileName;
  if (found >= 0) {
    fileName = entries[found].file;
  } else {
    // The file is numbered, never named after the user's text.
    for (int n = 1; fileName.isEmpty(); ++n) {
      const QString candidate = QStringLiteral("Layout%1.xml").arg(n);
      bool used = QFileInfo::exists(layoutFolder() + QLatin1Char('/') + candidate);
      for (const LayoutEntry& entry : entries) used = used || entry.file == candidate;
      if (!used) fileName = candidate;
    }
  }
  {
    CXmlPropertyFile file(layoutFolder() + QLatin1Char('/') + fileName, QIODevice::ReadWrite, true);
    if (!file.hasDocument()) return false;
    writeLayoutFile(file);
    if (!file.save()) return false;
  }
  if (found < 0) entries.append({clean, fileName});
  if (!writeIndex(entries)) return false;
  refreshLayoutMenu();
  CAppLog::write(CAppLog::LOG_INFO, kSource, __LINE__, "CMainWindow::saveLayout", "Layout %s saved in %s",
                 clean.toUtf8().constData(), fileName.toUtf8().constData());
  return true;
}

bool CMainWindow::loadLayout(const QString& name) {
  for (const LayoutEntry& entry : readIndex()) {
    if (entry.name != name) continue;
    const QString path = layoutFolder() + QLatin1Char('/') + entry.file;
    if (!QFileInfo(path).isFile()) return false;
    CXmlPropertyFile file(path, QIODevice::ReadOnly);
    const QByteArray state = readBytes(file, kStateKey);
    if (!file.hasDocument() || state.isEmpty()) return false;
    if (!applyWindowLayout(readBytes(file, kGeometryKey), state)) return false;
    loadPanelStates(file);
    return true;
  }
  return false;
}

void CMainWindow::on_actionDefault_triggered() {
  const QString path = layoutFolder() + QStringLiteral("/Default.xml");
  CXmlPropertyFile file(path, QIODevice::ReadOnly);
  QByteArray geometry = readBytes(file, kGeometryKey);
  QByteArray state = readBytes(file, kStateKey);
  if (state.isEmpty()) {
    geometry = m_defaultGeometry;
    state = m_defaultState;
  }
  applyWindowLayout(geometry, state);
  // The panels' sizes as the window was built with them.
  defaultDockSizes();
  loadPanelStates(file);
}

bool CMainWindow::applyLayout(const QString& name) {
  if (loadLayout(name)) return true;
  CCustomMessageBox box(this);
  box.warning(QStringLiteral("Layout"), QStringLiteral("The layout \"%1\" cannot be read.").arg(name));
  return false;
}

bool CMainWindow::deleteLayout(const QString& name) {
  QList<LayoutEntry> entries = readIndex();
  qsizetype found = -1;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) found = i;
  }
  if (found < 0) return false;
  const QString fileName = entries.takeAt(found).file;
  // The index first: should the file stay behind, no entry names it.
  if (!writeIndex(entries)) return false;
  bool shared = false;
  for (const LayoutEntry& entry : entries) shared = shared || entry.file == fileName;
  const QString path = layoutFolder() + QLatin1Char('/') + fileName;
  if (!shared && QFileInfo::exists(path) && !QFile::remove(path)) {
    CAppLog::write(CAppLog::LOG_WARN, kSource, __LINE__, "CMainWindow::deleteLayout", "Cannot remove %s",
                   path.toUtf8().constData());
  }
  refreshLayoutMenu();
  CAppLog::write(CAppLog::LOG_INFO, kSource, __LINE__, "CMainWindow::deleteLayout", "Layout %s deleted (%s)",
                 name.toUtf8().constData(), fileName.toUtf8().constData());
  return true;
}

void CMainWindow::on_actionAddLayout_triggered() {
  m_addLayoutDialog->reset();
  m_addLayoutFrame->showDialog(true);
  m_addLayoutDialog->nameEdit()->setFocus();
}

void CMainWindow::on_actionManageLayouts_triggered() {
  m_manageLayoutsDialog->reload();
  m_manageLayoutsFrame->showDialog(true);
}

QString CMainWindow::dockArrangement() const {
  QStringList panels;
  for (CDockContainer* dock : panelDocks()) {
    QString where;
    // The window may not be shown yet: what shows with it.
    if (!dock->isVisibleTo(this)) {
      where = QStringLiteral("hidden");
    } else if (dock->isFloating()) {
      where = QStringLiteral("floating");
    } else {
      QStringList group;
      for (const QDockWidget* other : tabifiedDockWidgets(dock)) group << other->objectName();
      group.sort();
      where = QStringLiteral("area %1 with %2").arg(int(dockWidgetArea(dock))).arg(group.join(QLatin1Char(',')));
    }
    panels << dock->objectName() + QStringLiteral(": ") + where;
  }
  return panels.join(QLatin1Char(';'));
}

void CMainWindow::saveSessionLayout() {
  m_sessionSaved = true;
  WindowConfig* config = WindowConfig::instance();
  CXmlPropertyFile* file = config != nullptr ? config->propertyFile() : nullptr;
  if (file == nullptr) return;
  file->writeString(kWindowSection, kGeometryKey, QString::fromLatin1(saveGeometry().toBase64()));
  file->writeString(kWindowSection, kStateKey, QString::fromLatin1(dockState().toBase64()));
  file->writeString(kWindowSection, kScreenKey, screenText(screen()));
  file->writeString(kWindowSection, kDefaultArrangementKey,
                    dockArrangement() == m_defaultArrangement ? QStringLiteral("1") : QStringLiteral("0"));
}

void CMainWindow::restoreSessionLayout() {
  WindowConfig* config = WindowConfig::instance();
  CXmlPropertyFile* file = config != nullptr ? config->propertyFile() : nullptr;
  if (file == nullptr) return;
  const QByteArray state = readBytes(*file, kStateKey);
  // The default layout of a screen of another size (a narrow one puts the
  // browser under the viewer, a wide one beside it) gives way to this
  // screen's: the window starts as the default layout puts it here. A
  // layout of the user's own comes back whatever the screen.
  QString savedScreen;
  QString savedDefault;
  file->readString(kWindowSection, kScreenKey, savedScreen);
  file->readString(kWindowSection, kDefaultArrangementKey, savedDefault);
  const bool otherScreensDefault =
      !state.isEmpty() && savedDefault == QLatin1String("1") && savedScreen != screenText(screen());
  if (otherScreensDefault) {
    CAppLog::write(CAppLog::LOG_INFO, kSource, __LINE__, "CMainWindow::restoreSessionLayout",
                   "The last session's default layout was made for a %s screen; this screen's default is used.",
                   savedScreen.toUtf8().constData());
  }
  m_defaultAtStart = state.isEmpty() || otherScreensDefault;
  if (m_defaultAtStart) return;
  if (!applyWindowLayout(readBytes(*file, kGeometryKey), state)) {
    CAppLog::write(CAppLog::LOG_WARN, kSource, __LINE__, "CMainWindow::restoreSessionLayout",
                   "The stored layout does not fit this program; the default layout stays.");
    applyWindowLayout(m_defaultGeometry, m_defaultState);
  }
}

void CMainWindow::floatOnScreen(CDockContainer* dock) {
  dock->setFloating(true);
  const QScreen* shown = screen();
  if (shown == nullptr) return;
  // As large as the panel likes, as the screen allows, centred on it.
  const QRect area = shown->availableGeometry();
  QRect placed(QPoint(0, 0), dock->sizeHint().expandedTo(dock->minimumSizeHint()).boundedTo(area.size()));
  placed.moveCenter(area.center());
  dock->setGeometry(placed);
  keepOnScreen(dock);
}

void CMainWindow::keepOnScreen(CDockContainer* dock) {
  if (!dock->isFloating() || dock->isHidden()) return;
  const QScreen* shown = dock->screen() != nullptr ? dock->screen() : screen();
  if (shown == nullptr) return;
  const QRect area = shown->availableGeometry();
  // A panel grows to its minimum when its content is built on first show.
  QRect placed = dock->frameGeometry();
  const QSize size = dock->size().expandedTo(dock->minimumSizeHint());
  if (size != dock->size()) {
    dock->resize(size);
    placed = dock->frameGeometry();
  }
  if (area.contains(placed)) return;
  placed.moveLeft(qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width() + 1)));
  placed.moveTop(qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height() + 1)));
  dock->move(placed.topLeft());
}

void CMainWindow::fitToScreen() {
  const QScreen* shown = screen();
  if (shown == nullptr) return;
  const QRect area = shown->availableGeometry();
  if (isMaximized() || isFullScreen()) return;
  // The window's least size as the panels stand now (a panel just moved or
  // let float no longer holds it).
  if (layout() != nullptr) layout()->activate();
  // The window manager's frame, once the window has one.
  const QRect frame = frameGeometry();
  const QRect inner = geometry();
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
  const QSize room = area.size().shrunkBy(margins);
  const QSize size = this->size().boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room));
  if (size != this->size()) resize(size);
  QRect placed = frameGeometry();
  if (!area.contains(placed)) {
    placed.moveLeft(qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width() + 1)));
    placed.moveTop(qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height() + 1)));
    move(placed.topLeft());
  }
}
