// The EDL window around its table: the form, import and export of EDL
// files, the text pane, the names the window settings give the rows, the
// handle field, and the slots the main window and the playlist manager
// reach.
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "EDL/cedlimport.h"
#include "Engine/Playlist/edlclipchecks.h"
#include "EDL/edllinkhooks.h"
#include "EDL/edltableitem.h"
#include "EDL/graphview.h"
#include "EDL/playlistitemwidget.h"
#include "EDL/playlisttreewidget.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "WindowPropertyConfig/windowconfig.h"
#include "capplog.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <utility>

// Builds the window around the event table and moves EDL data between files, the engine and the
// rows. An import has the engine parse the file, empties the table, adds a playlist and emits the
// events as unlinked items; it inserts no rows itself. An export goes the other way and collects
// the cells as shown, apart from the reel and clip name, which come from the row object. The
// naming settings rewrite cells and playlist items together so that table and storyboard agree.
// Resource registration stands outside the namespaces because Qt's macro works only from the
// global one.
static void registerEdlWindowResources() { Q_INIT_RESOURCE(edlwindow); }

namespace {

const char* const kWindowSource = "EDL\\cedlimport_window";

// Ties a text in the FPS box to its frame mode. The box is filled in table order, so
// selectedFrameMode can use the box's index directly as the index here.
struct FpsEntry {
  const char* text;
  std::uint32_t frameMode;
};

// The FPS choice: only these nine entries.
constexpr std::array<FpsEntry, 9> kFpsEntries{{
    {"23.98", corvel::FRAMEMODE_23_976},
    {"24", corvel::FRAMEMODE_24},
    {"25", corvel::FRAMEMODE_25},
    {"29.97 DF", corvel::FRAMEMODE_29_97_DF},
    {"29.97 NDF", corvel::FRAMEMODE_29_97},
    {"47.95", corvel::FRAMEMODE_47_952},
    {"50", corvel::FRAMEMODE_50},
    {"59.94 DF", corvel::FRAMEMODE_59_94_DF},
    {"59.94 NDF", corvel::FRAMEMODE_59_94},
}};

// One hook for all windows, created on first use. While it is empty the normal file dialogs
// appear.
CEDLImport::FileDialogHook& fileDialogHook() {
  static CEDLImport::FileDialogHook hook;
  return hook;
}

// A hook replaces both dialogs and has to look at request.save itself. An empty result means that
// no file was chosen, and the callers stop there.
QString askForFile(const CEDLImport::FileDialogRequest& request) {
  if (fileDialogHook()) return fileDialogHook()(request);
  if (request.save) return QFileDialog::getSaveFileName(request.parent, request.caption, request.folder, request.filter);
  return QFileDialog::getOpenFileName(request.parent, request.caption, request.folder, request.filter);
}

// The dialogs offer both spellings: file systems here tell them apart.
QString edlFilter() { return QStringLiteral("*.edl *.EDL"); }

QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// Makes the arrow follow the button's checked state: off names the picture for unchecked, on the
// one for checked, each with a "_disable" variant. For "right" the normal picture is
// Icon_chevron_right.png.
QIcon chevronIcon(const char* off, const char* on) {
  const QString base = QStringLiteral(":/icons/K90_image/icon/Icon_chevron_");
  QIcon icon;
  icon.addFile(base + QLatin1String(off) + QStringLiteral(".png"), QSize(), QIcon::Normal, QIcon::Off);
  icon.addFile(base + QLatin1String(on) + QStringLiteral(".png"), QSize(), QIcon::Normal, QIcon::On);
  icon.addFile(base + QLatin1String(off) + QStringLiteral("_disable.png"), QSize(), QIcon::Disabled, QIcon::Off);
  icon.addFile(base + QLatin1String(on) + QStringLiteral("_disable.png"), QSize(), QIcon::Disabled, QIcon::On);
  return icon;
}

CustomButton* makeChevronButton(QWidget* parent, const char* name, const char* off, const char* on) {
  auto* button = new CustomButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setFixedSize(18, 18);
  button->setFocusPolicy(Qt::NoFocus);
  // Checkable, because the icon's On and Off pictures are chosen by the checked state.
  button->setCheckable(true);
  button->setText(QString());
  button->setIconSize(QSize(18, 18));
  button->setIcon(chevronIcon(off, on));
  return button;
}

QLabel* makeLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  return label;
}

void setWindowCellText(EDLTableItem* row, int column, const QString& text) {
  if (QTableWidgetItem* cell = row->cell(column)) cell->setText(text);
}

}  // namespace

void CEDLImport::setFileDialogHook(FileDialogHook hook) { fileDialogHook() = std::move(hook); }

// ---- the form ----

void CEDLImport::buildWindow() {
  registerEdlWindowResources();
  setObjectName(QStringLiteral("CEDLImport"));
  setWindowTitle(QStringLiteral("CEDLImport"));
  resize(974, 599);
  setMinimumSize(460, 170);
  // Both folders start at the documents folder, and each then follows the last file chosen in its
  // own dialog.
  m_lastImportFolder = documentsFolder();
  m_lastExportFolder = documentsFolder();

  auto* grid = new QGridLayout(this);
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  // The panes stand from left to right in the order they are added: tree, main pane, text.
  m_splitter = new QSplitter(Qt::Horizontal, this);
  m_splitter->setObjectName(QStringLiteral("splitter"));
  m_splitter->setHandleWidth(4);
  grid->addWidget(m_splitter, 0, 0);

  // 1. The playlist tree's pane (the tree comes with setPlaylistTree).
  m_treePane = new QWidget(m_splitter);
  m_treePane->setObjectName(QStringLiteral("playlistTreePane"));
  auto* treeLayout = new QVBoxLayout(m_treePane);
  treeLayout->setSpacing(0);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  m_splitter->addWidget(m_treePane);

  // 2. The main pane.
  auto* mainPane = new QWidget(m_splitter);
  mainPane->setObjectName(QStringLiteral("mainPane"));
  auto* mainLayout = new QVBoxLayout(mainPane);
  mainLayout->setSpacing(0);
  mainLayout->setContentsMargins(0, 0, 0, 0);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->setSpacing(40);
  buttonRow->setContentsMargins(0, 3, 0, 5);
  m_btnEdlPlay = new PlayBtn(mainPane);
  m_btnEdlPlay->setText(tr("Play"));
  m_btnEdlPlay->setObjectName(QStringLiteral("m_btnEdlPlay"));
  m_btnEdlPlay->setFixedSize(75, 26);
  m_btnEdlPlay->setCheckable(true);
  buttonRow->addWidget(m_btnEdlPlay);
  buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_btnExportEDL = new QPushButton(tr("Export"), mainPane);
  m_btnExportEDL->setObjectName(QStringLiteral("m_btnExportEDL"));
  m_btnExportEDL->setFixedSize(75, 26);
  m_btnExportEDL->setFocusPolicy(Qt::NoFocus);
  buttonRow->addWidget(m_btnExportEDL);
  auto* groups = new QHBoxLayout;
  groups->setSpacing(12);
  auto* importGroup = new QHBoxLayout;
  importGroup->setSpacing(4);
  importGroup->addWidget(makeLabel(mainPane, tr("FPS")));
  m_comboFPS = new QComboBox(mainPane);
  m_comboFPS->setObjectName(QStringLiteral("m_comboFPS"));
  m_comboFPS->setFixedSize(90, 26);
  for (const FpsEntry& entry : kFpsEntries) m_comboFPS->addItem(QLatin1String(entry.text));
  adjustComboPopupHeight(m_comboFPS);
  importGroup->addWidget(m_comboFPS);
  m_btnImportEDL = new CustomButton(mainPane);
  m_btnImportEDL->setObjectName(QStringLiteral("m_btnImportEDL"));
  m_btnImportEDL->setText(tr("Import"));
  m_btnImportEDL->setFixedSize(75, 26);
  m_btnImportEDL->setFocusPolicy(Qt::NoFocus);
  importGroup->addWidget(m_btnImportEDL);
  groups->addLayout(importGroup);
  auto* textGroup = new QHBoxLayout;
  textGroup->setSpacing(2);
  textGroup->addWidget(makeLabel(mainPane, tr("Original EDL")));
  m_btnShowText = makeChevronButton(mainPane, "m_btnShowText", "right", "left");
  textGroup->addWidget(m_btnShowText);
  groups->addLayout(textGroup);
  buttonRow->addLayout(groups);
  mainLayout->addLayout(buttonRow);

  // The constructor made the table a child of the window; here it moves into the main pane, which
  // also becomes its owner.
  m_tableEDL->setParent(mainPane);
  mainLayout->addWidget(m_tableEDL);

  auto* settingsRow = new QWidget(mainPane);
  settingsRow->setObjectName(QStringLiteral("settingsRow"));
  settingsRow->setFixedHeight(36);
  auto* settingsLayout = new QHBoxLayout(settingsRow);
  settingsLayout->setSpacing(60);
  settingsLayout->setContentsMargins(0, 5, 0, 5);
  auto* storyboardGroup = new QWidget(settingsRow);
  storyboardGroup->setFixedHeight(26);
  auto* storyboardLayout = new QHBoxLayout(storyboardGroup);
  storyboardLayout->setSpacing(80);
  storyboardLayout->setContentsMargins(0, 0, 0, 0);
  auto* storyboardToggle = new QHBoxLayout;
  storyboardToggle->setSpacing(2);
  storyboardToggle->addWidget(makeLabel(storyboardGroup, tr("Storyboard")));
  m_btnShowPlaylist = makeChevronButton(storyboardGroup, "m_btnShowPlaylist", "down", "up");
  storyboardToggle->addWidget(m_btnShowPlaylist);
  storyboardLayout->addLayout(storyboardToggle);
  m_comManualLink = new QCheckBox(tr("Manual Link"), storyboardGroup);
  m_comManualLink->setObjectName(QStringLiteral("m_comManualLink"));
  storyboardLayout->addWidget(m_comManualLink);
  settingsLayout->addWidget(storyboardGroup);
  settingsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  auto* fpsShown = new QHBoxLayout;
  fpsShown->setSpacing(6);
  fpsShown->addWidget(makeLabel(settingsRow, tr("FPS")));
  m_labFPS = makeLabel(settingsRow, QStringLiteral("--"));
  m_labFPS->setObjectName(QStringLiteral("m_labFPS"));
  fpsShown->addWidget(m_labFPS);
  settingsLayout->addLayout(fpsShown);
  m_wiSetting = new QWidget(settingsRow);
  m_wiSetting->setObjectName(QStringLiteral("m_wiSetting"));
  m_wiSetting->setFixedSize(160, 26);
  auto* handleLayout = new QHBoxLayout(m_wiSetting);
  handleLayout->setSpacing(6);
  handleLayout->setContentsMargins(0, 0, 0, 0);
  handleLayout->addWidget(makeLabel(m_wiSetting, tr("Handle")));
  m_lineEditHandle = new QLineEdit(m_wiSetting);
  m_lineEditHandle->setObjectName(QStringLiteral("m_lineEditHandle"));
  m_lineEditHandle->setFixedHeight(26);
  m_lineEditHandle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_lineEditHandle->setAcceptDrops(false);
  // Limits typing to 0 to 999. Text set from code passes a validator unchecked, so
  // slotHandleValChanged filters it again.
  m_lineEditHandle->setValidator(new QIntValidator(0, 999, m_lineEditHandle));
  // Set before textChanged is connected, so the starting value sends no sigHandle.
  m_lineEditHandle->setText(QStringLiteral("0"));
  handleLayout->addWidget(m_lineEditHandle);
  handleLayout->addWidget(makeLabel(m_wiSetting, tr("frame")));
  settingsLayout->addWidget(m_wiSetting);
  mainLayout->addWidget(settingsRow);

  m_playlistWidget = new QWidget(mainPane);
  m_playlistWidget->setObjectName(QStringLiteral("m_playlistWidget"));
  m_playlistWidget->setFixedHeight(185);
  auto* storyboardPaneLayout = new QVBoxLayout(m_playlistWidget);
  storyboardPaneLayout->setSpacing(0);
  storyboardPaneLayout->setContentsMargins(0, 0, 0, 10);
  mainLayout->addWidget(m_playlistWidget);
  m_splitter->addWidget(mainPane);

  // 3. The text pane.
  m_textWidget = new QWidget(m_splitter);
  m_textWidget->setObjectName(QStringLiteral("textWiget"));
  auto* textLayout = new QVBoxLayout(m_textWidget);
  textLayout->setContentsMargins(0, 4, 0, 0);
  m_textEdit = new QTextEdit(m_textWidget);
  m_textEdit->setObjectName(QStringLiteral("textEdit"));
  m_textEdit->setReadOnly(true);
  m_textEdit->setLineWrapMode(QTextEdit::NoWrap);
  m_textEdit->setMinimumWidth(100);
  m_textEdit->setAcceptDrops(false);
  // Read-only, yet text can still be selected and copied with mouse or keyboard.
  m_textEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  textLayout->addWidget(m_textEdit);
  m_splitter->addWidget(m_textWidget);

  // The playlist tree and the storyboard view in their panes; the tree
  // answers the window's new playlists and the Play button.
  auto* tree = new PlaylistTreeWidget(m_treePane);
  // From here on the tree is a child of its pane, so the plain pointer captured by the two hooks
  // below stays valid as long as the pane keeps the tree.
  setPlaylistTree(tree);
  setGraphView(new GraphView(m_playlistWidget));
  m_treeHooks.addPlaylist = [tree](const QString& name) { return tree->slotAddPlaylist(name); };
  m_treeHooks.play = [tree] { tree->slotPlay(); };

  // The clip checks and the reel-link dialog; the checks reach the current
  // playlist's drop condition through the window's signals.
  auto checks = std::make_shared<EdlClipChecks>();
  checks->getDropCondition = [this](DropCondition& condition) { emit sigGetDropCondition(condition); };
  checks->setDropCondition = [this](DropCondition condition) { emit sigSetDropCondition(condition); };
  installEdlCheckHooks(m_hooks, this, std::move(checks));

  // The starting state must match the buttons: the text pane is hidden and its button unchecked,
  // the storyboard is shown and its button checked. The two show slots only flip visibility, so a
  // mismatch here would stay.
  m_textWidget->hide();
  m_playlistWidget->show();
  m_btnShowPlaylist->setChecked(true);
  m_comboFPS->setCurrentIndex(0);
  // The drop handlers belong to the window, so it has to accept drops as a whole; dragEnterEvent
  // then narrows them to the table's area.
  setAcceptDrops(true);
  commonui::installCustomStyle(this);

  connect(m_actionOpenInBrowser, &QAction::triggered, this, &CEDLImport::slotMenuClicked);
  connect(m_btnImportEDL, &QPushButton::clicked, this, &CEDLImport::slotBtnFilePathClicked);
  connect(m_btnExportEDL, &QPushButton::clicked, this, &CEDLImport::slotBtnExportEDLClicked);
  connect(m_tableEDL, &QTableWidget::itemDoubleClicked, this, &CEDLImport::slotItemDoubleClicked);
  connect(m_tableEDL, &QTableWidget::cellClicked, this, &CEDLImport::slotcellClicked);
  connect(m_lineEditHandle, &QLineEdit::textChanged, this, &CEDLImport::slotHandleValChanged);
  // clicked, unlike toggled, comes only from the user or a click call, so setChecked from code
  // changes the arrow without flipping the pane.
  connect(m_btnShowText, &QPushButton::clicked, this, &CEDLImport::slotShowText);
  connect(m_btnShowPlaylist, &QPushButton::clicked, this, &CEDLImport::slotShowPlaylist);
  connect(m_btnEdlPlay, &QPushButton::clicked, this, [this] {
    // The hook is looked up at each click, so one that is set or replaced later takes effect
    // without a new connection.
    if (m_treeHooks.play) m_treeHooks.play();
  });
  // toggled also reports changes made from code, which keeps m_manualLink equal to the box whoever
  // changes it.
  connect(m_comManualLink, &QCheckBox::toggled, this, [this](bool on) { m_manualLink = on; });
}

// Accepts one tree for the life of the window. A null or second tree is ignored and stays with its
// caller. As buildWindow installs a tree, calls after construction change nothing.
void CEDLImport::setPlaylistTree(QTreeWidget* tree) {
  if (tree == nullptr || m_playlistTree != nullptr) return;
  m_playlistTree = tree;
  tree->setParent(m_treePane);
  tree->setObjectName(QStringLiteral("m_playlistTree"));
  tree->setHeaderLabel(QStringLiteral("1"));
  tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  tree->setDragEnabled(true);
  tree->setDragDropMode(QAbstractItemView::DragDrop);
  tree->setSortingEnabled(true);
  m_treePane->layout()->addWidget(tree);
}

// Works like setPlaylistTree: the first view is kept and becomes a child of the storyboard pane, a
// later one is left untouched.
void CEDLImport::setGraphView(QAbstractScrollArea* view) {
  if (view == nullptr || m_pGraphView != nullptr) return;
  m_pGraphView = view;
  view->setParent(m_playlistWidget);
  view->setObjectName(QStringLiteral("m_pGraphView"));
  view->setFixedHeight(175);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_playlistWidget->layout()->addWidget(view);
}

void CEDLImport::setEngine(CEngine* engine) { m_engine = engine; }

void CEDLImport::setPlaylistManager(PlaylistManager* manager) { m_playlistManager = manager; }

// The member is set first, so the choice holds even while there is no check box. With a box, the
// toggled connection stores the same value once more.
void CEDLImport::setManualLink(bool on) {
  m_manualLink = on;
  if (m_comManualLink != nullptr) m_comManualLink->setChecked(on);
}

// With no entry chosen the index is -1, and the result is FRAMEMODE_NONE instead of a read outside
// the table.
corvel::FRAMEMODE CEDLImport::selectedFrameMode() const {
  const int index = m_comboFPS->currentIndex();
  if (index < 0 || index >= static_cast<int>(kFpsEntries.size())) return corvel::FRAMEMODE_NONE;
  return static_cast<corvel::FRAMEMODE>(kFpsEntries[static_cast<std::size_t>(index)].frameMode);
}

// The reverse lookup of the FPS table. A mode the box does not offer, such as FRAMEMODE_30, shows
// as "--", the same text the label starts with.
QString CEDLImport::fpsText(std::uint32_t frameMode) {
  for (const FpsEntry& entry : kFpsEntries) {
    if (entry.frameMode == frameMode) return QLatin1String(entry.text);
  }
  return QStringLiteral("--");
}

// ---- the text pane ----

bool CEDLImport::readEdlText(const QString& path, QString& text) {
  text.clear();
  const QFileInfo info(path);
  // A device or pipe would never end; only a regular file is read.
  if (!info.isFile()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.read(kMaxTextBytes);
  file.close();
  // The decoder knows of an error only after decoding, so hasError is asked afterwards. A lone
  // byte E9 followed by plain letters is no valid UTF-8, for example, and Latin-1 shows it as an
  // accented e.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString decoded = utf8.decode(bytes);
  // Not UTF-8: the bytes as Latin-1, so every byte shows.
  text = utf8.hasError() ? QString::fromLatin1(bytes) : std::move(decoded);
  return true;
}

void CEDLImport::showEdlText(const QString& text) {
  m_textEdit->clear();
  // Set as plain text so that angle brackets in a clip name are not taken for markup.
  m_textEdit->setPlainText(text);
}

// ---- import ----

void CEDLImport::slotBtnFilePathClicked() {
  FileDialogRequest request;
  request.parent = this;
  request.caption = tr("Import file");
  request.folder = m_lastImportFolder;
  request.filter = edlFilter();
  m_currentEdlFile = askForFile(request);
  if (m_currentEdlFile.isEmpty()) return;
  m_lastImportFolder = QFileInfo(m_currentEdlFile).absolutePath();
  QString text;
  if (!readEdlText(m_currentEdlFile, text)) return;
  importEdlFile(m_currentEdlFile);
  showEdlText(text);
}

// Replaces the table's content with the events of the file, read at the FPS chosen in the box. The
// path is a copy, so it stays the same throughout even if m_currentEdlFile changes during the
// signals.
void CEDLImport::importEdlFile(QString path) {
  const corvel::FRAMEMODE mode = selectedFrameMode();
  QList<EDL_EVENT> events;
  const corvel::RESULT result = m_engine != nullptr ? m_engine->importEdl(path, mode, &events) : CEngine::kNoEngine;
  // This result and the next one return before anything is cleared, so the rows of the earlier
  // import stay.
  if (result == corvel::rc::code(0x80000001)) {
    CCustomMessageBox(this).critical(tr("Error"), tr("Failed to parse an edl file."));
    return;
  }
  if (result == corvel::rc::code(0x8400000e)) {
    CCustomMessageBox(this).critical(tr("Error"), tr("The edl to import contains greater frame counts than the chosen FPS."));
    return;
  }
  if (corvel::Failed(result)) {
    CAppLog::write(CAppLog::LOG_ERROR, kWindowSource, __LINE__, "CEDLImport::importEdlFile",
                   "EDL import failed: 0x%08x", static_cast<unsigned>(result));
    // Any other failure goes on with an empty list: the table is emptied and the new playlist gets
    // no items.
    events.clear();
  }

  if (m_engine != nullptr) m_engine->clearCurrentClip(1);
  // From the last row to the first, so that no rows follow the removed one and slotRemoveEdlItem
  // has nothing to renumber or time again.
  for (int r = static_cast<int>(m_rows.size()) - 1; r >= 0; --r) slotRemoveEdlItem(r);
  m_textEdit->clear();
  // The new list arrives in file order, so the sort directions of the old one no longer apply.
  resetSortState();
  m_tableEDL->setRowCount(0);

  const QString name = QFileInfo(path).fileName();
  // Comes before sigAddUnlinkClips, so the playlist is there when the items are sent.
  if (m_treeHooks.addPlaylist) m_treeHooks.addPlaylist(name);

  // The timeline starts at the first event's record in. Without events there is no front element
  // to read, and one hour is used.
  const QString recIn = events.isEmpty() ? QStringLiteral("01:00:00:00") : QString::fromStdWString(events.front().recordIn);
  QList<PlaylistItem> items;
  items.reserve(events.size());
  for (const EDL_EVENT& event : events) {
    EdlItemData data;
    data.fileName = QString::fromStdWString(event.clipName);
    data.reelName = QString::fromStdWString(event.reel);
    data.track = QString::fromStdWString(event.track);
    data.edit = QString::fromStdWString(event.editType);
    data.speed = QString::fromStdWString(event.speed);
    data.transition = QString::fromStdWString(event.transition);
    data.srcIn = QString::fromStdWString(event.sourceIn);
    data.srcOut = QString::fromStdWString(event.sourceOut);
    // Each event carries the chosen mode, because slotUpdateEdlRecTc stops at a row whose frame
    // mode is 0.
    data.frameMode = static_cast<std::int32_t>(mode);
    PlaylistItem item;
    item.applyEdlData(data);
    // The same choice slotUpdateEdlItem makes for the Reel cell, so the item and its row bear one
    // name.
    item.clipName = m_useClipName ? data.fileName : data.reelName;
    items.append(std::move(item));
  }
  emit sigAddUnlinkClips(items, mode, recIn, path);
}

// Runs the import again on the last chosen file, so a changed setting such as the FPS applies to
// the whole list. Without a chosen file it does nothing.
void CEDLImport::slotEdlSettingChanged() {
  if (m_currentEdlFile.isEmpty()) return;
  QString text;
  if (!readEdlText(m_currentEdlFile, text)) return;
  // The import clears the text pane: the text goes in after it, as the
  // Import button does.
  importEdlFile(m_currentEdlFile);
  showEdlText(text);
}

// Changes only the text pane. The rows and m_currentEdlFile stay, so a later settings change still
// imports the file chosen with the button.
void CEDLImport::slotSetOrgEdlFileName(QString strOrgEdlFileName) {
  QString text;
  if (!readEdlText(strOrgEdlFileName, text)) return;
  showEdlText(text);
}

// ---- export ----

void CEDLImport::slotBtnExportEDLClicked() {
  if (m_rows.isEmpty()) return;
  FileDialogRequest request;
  request.save = true;
  request.parent = this;
  request.caption = tr("Export file");
  request.folder = m_lastExportFolder;
  request.filter = edlFilter();
  const QString path = askForFile(request);
  if (path.isEmpty()) return;
  m_lastExportFolder = QFileInfo(path).absolutePath();

  std::uint32_t mode = selectedFrameMode();
  // A linked first row decides the frame mode for the whole file, since linking gives it the
  // clip's own mode. Otherwise the FPS box decides.
  if (m_rows.front()->linkedClip != nullptr) mode = static_cast<std::uint32_t>(m_rows.front()->frameMode);
  // A missing cell gives an empty field, so the event is still written.
  const auto cellText = [](const EDLTableItem* row, int column) {
    const QTableWidgetItem* cell = row->cell(column);
    return cell != nullptr ? cell->text().toStdWString() : std::wstring();
  };
  QList<EDL_EVENT> events;
  events.reserve(m_rows.size());
  for (const EDLTableItem* row : std::as_const(m_rows)) {
    EDL_EVENT event;
    event.eventNumber = cellText(row, ColNumber);
    // Not taken from the Reel cell, which shows the full file name while m_useClipName is on. The
    // row keeps the short reel name apart for this purpose.
    event.reel = row->reelText.toStdWString();
    event.track = cellText(row, ColTrack);
    event.editType = cellText(row, ColEdit);
    event.transition = cellText(row, ColTransition);
    event.speed = cellText(row, ColSpeed);
    event.sourceIn = cellText(row, ColSrcIn);
    event.sourceOut = cellText(row, ColSrcOut);
    // The record times go out as slotUpdateEdlRecTc last put them in the cells; nothing is worked
    // out again here.
    event.recordIn = cellText(row, ColRecIn);
    event.recordOut = cellText(row, ColRecOut);
    event.clipName = row->clipName.toStdWString();
    events.append(std::move(event));
  }
  if (events.isEmpty()) return;
  const corvel::RESULT result = m_engine != nullptr ? m_engine->exportEdl(path, mode, events) : CEngine::kNoEngine;
  if (corvel::Failed(result)) {
    // A failed write never reads as an exported file.
    CAppLog::write(CAppLog::LOG_ERROR, kWindowSource, __LINE__, "CEDLImport::slotBtnExportEDLClicked",
                   "EDL export failed: 0x%08x", static_cast<unsigned>(result));
    CCustomMessageBox(this).critical(tr("Error"), tr("Failed to export an edl file."));
  }
}

// ---- names under the window settings ----

void CEDLImport::refreshStoryboardItem(int index, EDLTableItem* row) {
  if (m_playlistManager != nullptr && row->playlistItem != nullptr) {
    m_playlistManager->updateStoryboardItem(index, row->playlistItem);
  }
}

// Applies a new format to all rows at once. Format 2 gives six-digit numbers (000001) and names of
// up to 32 characters, format 1 three digits and 16 characters, any other value three digits and
// 8.
void CEDLImport::setEdlNameFormat(int format) {
  m_edlNameFormat = format;
  for (int r = 0; r < m_rows.size(); ++r) {
    EDLTableItem* row = m_rows[r];
    setWindowCellText(row, ColNumber, eventNumberText(r));
    if (row->linkedClip != nullptr) {
      const QString fileName = row->linkedClip->fileName();
      const QString cut = fileName.left(nameLength());
      const QString reel = m_useClipName ? fileName : cut;
      setWindowCellText(row, ColReel, reel);
      if (row->playlistItem != nullptr) row->playlistItem->clipName = reel;
      // Stays the cut name even when the cell shows the whole file name, because export writes
      // reelText as the reel.
      row->reelText = cut;
    } else if (row->playlistItem != nullptr) {
      // An unlinked row has no clip file to cut a name from, so the names from the EDL are used
      // unshortened.
      const EdlItemData& edl = row->playlistItem->edlData;
      const QString reel = m_useClipName ? edl.fileName : edl.reelName;
      setWindowCellText(row, ColReel, reel);
      row->playlistItem->clipName = reel;
    }
    refreshStoryboardItem(r, row);
  }
}

// Switches the Reel column between clip names and reel names. Event numbers do not depend on this
// choice and are left alone.
void CEDLImport::setUseClipName(bool use) {
  m_useClipName = use;
  for (int r = 0; r < m_rows.size(); ++r) {
    EDLTableItem* row = m_rows[r];
    QString reel;
    if (row->linkedClip != nullptr) {
      const QString fileName = row->linkedClip->fileName();
      if (use) {
        reel = fileName;
      } else {
        reel = fileName.left(nameLength());
        // Updated only when short names are shown. With full names on, the row keeps its earlier
        // short reel for export.
        row->reelText = reel;
      }
    } else if (row->playlistItem != nullptr) {
      reel = use ? row->playlistItem->edlData.fileName : row->playlistItem->edlData.reelName;
    } else {
      // With neither clip nor item there is no source for a name, so the cell keeps its text.
      continue;
    }
    setWindowCellText(row, ColReel, reel);
    if (row->playlistItem != nullptr) row->playlistItem->clipName = reel;
    refreshStoryboardItem(r, row);
  }
}

// ---- the slots of the form ----

void CEDLImport::slotSetFPSText(corvel::FRAMEMODE frameMode) {
  m_labFPS->setText(fpsText(static_cast<std::uint32_t>(frameMode)));
}

void CEDLImport::slotCanPlay(bool bCan) {
  if (m_pGraphView != nullptr) m_pGraphView->setEnabled(bCan);
  m_tableEDL->setEnabled(bCan);
  m_btnEdlPlay->setEnabled(bCan);
}

// The argument is the reverse of the button state: true releases the button. setChecked sends no
// clicked signal, so this cannot start the playback hook.
void CEDLImport::slotPlayBtnUncheck(bool bUnchecked) { m_btnEdlPlay->setChecked(!bUnchecked); }

// Hidden as set, not as seen: the window itself may not be on screen.
void CEDLImport::slotShowText() { m_textWidget->setVisible(m_textWidget->isHidden()); }

// Flips the pane on each click. The button flips its own mark by itself, so the two stay in step
// only if they agreed before.
void CEDLImport::slotShowPlaylist() { m_playlistWidget->setVisible(m_playlistWidget->isHidden()); }

// Reports the handle and strips everything but digits. For "12a" it sends 12 and sets the text to
// "12", which calls this slot again; that call sends 12 once more and ends, because nothing is
// left to strip.
void CEDLImport::slotHandleValChanged(QString text) {
  // An emptied field sends nothing, so the last value sent stands while the user types a new one.
  // This also ends the repeated call after a text without digits.
  if (text.isEmpty()) return;
  QString digits;
  for (const QChar c : std::as_const(text)) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  }
  // Typing gives at most three digits (the validator); a longer run set
  // from code is held to the field's range.
  int value = 0;
  if (!digits.isEmpty()) value = digits.size() > 3 ? 999 : digits.toInt();
  emit sigHandle(value);
  if (digits != text) m_lineEditHandle->setText(digits);
}

// Opens a linked row in the viewer. The clip gets its view handle before the two signals go out,
// so their receivers already find it set.
void CEDLImport::slotItemDoubleClicked(QTableWidgetItem* item) {
  if (item == nullptr || item->tableWidget() != m_tableEDL) return;
  const int r = item->row();
  if (r < 0 || r >= m_rows.size()) return;
  EDLTableItem* row = m_rows[r];
  if (!row->checkBox()->isEnabled() || row->linkedClip == nullptr) return;
  // An empty field reads as 0, because toUInt returns 0 for text that is no number.
  row->linkedClip->setEdlViewHandle(static_cast<std::uint32_t>(m_lineEditHandle->text().toUInt()));
  emit sigShowViewer();
  emit sigDoubleClickItem(r);
}

// Copies the mark into the row's check box, which getCheckedClips reads. slotCellChanged may have
// done so already for the same click; doing it twice changes nothing.
void CEDLImport::slotcellClicked(int row, int column) {
  if (column != ColCheck || row < 0 || row >= m_rows.size()) return;
  EDLTableItem* tableRow = m_rows[row];
  const QTableWidgetItem* cell = tableRow->cell(ColCheck);
  if (cell == nullptr) return;
  const Qt::CheckState state = cell->checkState();
  tableRow->checkBox()->setChecked(state == Qt::Checked);
  if (state == Qt::Unchecked || state == Qt::Checked) emit sigCheckboxClicked(true);
}

void CEDLImport::slotCheckBoxClicked(bool) { emit sigCheckboxClicked(true); }

// The path was stored by eventFilter when the menu opened, so the action refers to the row under
// the menu and not to the selection.
void CEDLImport::slotMenuClicked(bool) { emit sigTrackEdlFile(m_contextClipPath); }

// ---- stored settings ----

void CEDLImport::saveProperty(WindowConfig* config) {
  const bool shown = m_btnShowPlaylist->isChecked();
  if (config != nullptr && config->propertyFile() != nullptr) {
    config->propertyFile()->writeInt(QStringLiteral("EDLImport"), QStringLiteral("StoryboardStatus"), shown ? 1 : 0);
    return;
  }
  WindowConfig::saveStoryboardStatusProperty(shown);
}

void CEDLImport::loadProperty() {
  // Starts from the present state, since the variable is handed to the load function as both input
  // and result.
  bool shown = m_btnShowPlaylist->isChecked();
  WindowConfig::loadStoryboardStatusProperty(shown);
  m_btnShowPlaylist->setChecked(shown);
  // setChecked does not send clicked, so the pane has to be shown or hidden here as well, or it
  // would no longer match the button.
  m_playlistWidget->setVisible(shown);
}
