/*
 * Turns Qt's own file dialog into an export dialog by searching its layout for the widgets to
 * restyle, hide or rewire, then adding a panel of export options. The constructor loads the saved
 * choices, fits the list of kinds to the caller's mask and places the dialog inside a custom title
 * frame. slotOK collects folder, name and options, checks them and hands them to the grading
 * panel; if the panel accepts, the choices are saved and the dialog closes. Kinds are stored as
 * positions in m_kinds, while the combo box counts just the visible ones, so the two indexes have
 * to be translated.
 */
#include "ParameterSetting/saveasdialog.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customstyle.h"
#include "CommonUi/screenhelpers.h"
#include "CommonUi/titlechrome.h"
#include "ParameterSetting/igradingpanel.h"

#include <platform/os/FileReplace.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>

#include <filesystem>
#include <system_error>

namespace {

// Characters that slotEditNameChanged removes from a typed name and slotTypeShow leaves out of its
// count.
bool isExcludedNameChar(QChar c) {
  switch (c.unicode()) {
    case u'\\':
    case u'/':
    case u'"':
    case u'*':
    case u'!':
    case u'<':
    case u'>':
    case u'|':
    case u'?':
    case u':':
      return true;
    default:
      return false;
  }
}

QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

// Gives null when there is no view or its model is not a QFileSystemModel, so callers have to test
// the result.
QFileSystemModel* fileSystemModelOf(const QAbstractItemView* view) {
  return view != nullptr ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
}

}  // namespace

QString SaveAsDialog::configFilePath() {
  return documentsFolder() + QStringLiteral("/Tavrin/Quillmar/SaveAs/SaveAsConfigure.ini");
}

SaveAsDialog::SaveAsDialog(int hiddenKinds, int hiddenInputs, QWidget* parent)
    : QFileDialog(parent, QString(), QString(), QString()), m_hiddenKinds(hiddenKinds) {
  setObjectName(QStringLiteral("SaveAsDialog"));
  setWindowTitle(QStringLiteral("SaveAsDialog"));
  // A native dialog has no Qt layout or child widgets, and adoptFileDialogParts depends on finding
  // them.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptSave);

  m_typeWidget = new SaveAsTypeWidget(hiddenInputs, nullptr);
  commonui::installCustomStyle(m_typeWidget);

  // Needs m_typeWidget, which receives the loaded options, and has to precede
  // adoptFileDialogParts, which opens the folder in m_path.
  readConfig();

  setContentsMargins(4, 8, 4, 4);
  setSizeGripEnabled(false);
  adoptFileDialogParts();

  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    auto* row = new QHBoxLayout;
    row->addWidget(m_typeWidget);
    grid->addLayout(row, grid->rowCount(), 0, 1, grid->columnCount());
  } else {
    // Without Qt's grid the panel still needs a home for its buttons.
    if (layout() != nullptr) layout()->addWidget(m_typeWidget);
  }
  resize(600, 400);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  m_kinds = {QStringLiteral("3D-LUT"), QStringLiteral("ASC-CDL"), QStringLiteral("Camera LUT"), QStringLiteral("XML")};
  // Each bit hides the kind at that position, and 8 is bit 3, so XML is never offered. A caller's
  // mask of 1 becomes 9 and leaves ASC-CDL and Camera LUT.
  m_hiddenKinds |= 8;
  QStringList shown;
  for (int k = 0; k < m_kinds.size(); ++k) {
    if (((m_hiddenKinds >> k) & 1) == 0) shown << m_kinds[k];
  }
  setNameFilters(shown);

  // The stored kind is looked up by name because hidden kinds shift the positions: with mask 9,
  // kind 2 (Camera LUT) is entry 1 of the list. If the stored kind is hidden, the first visible
  // one replaces it, so kind 0 becomes kind 1 here.
  const QString storedName = m_kind >= 0 && m_kind < m_kinds.size() ? m_kinds[m_kind] : QString();
  int selected = shown.indexOf(storedName);
  if (selected < 0) {
    selected = 0;
    m_kind = shown.isEmpty() ? 0 : static_cast<int>(m_kinds.indexOf(shown.first()));
  }
  if (m_fileTypeList != nullptr) m_fileTypeList->setCurrentIndex(selected);

  m_frame = new CCustomTitleWidget(nullptr);
  if (QWidget* window = commonui::mainWindow(); window != nullptr) {
    // The flags are passed along because setParent with a parent alone would clear the window flag
    // and turn the frame into an embedded child.
    m_frame->setParent(window, m_frame->windowFlags());
  }
  m_frame->setContentWidget(this);
  m_frame->setWindowModality(Qt::ApplicationModal);
  m_frame->hTitleBar()->titleLabel()->setText(tr("Save as"));
  connect(m_frame->hTitleBar()->closeButton(), &QToolButton::clicked, this, &SaveAsDialog::slotClose);

  if (m_fileTypeList != nullptr) {
    // Drops the combo box's existing connections, including QFileDialog's own filter handling.
    // From here on slotTypeShow reacts to a new kind and slotUpdateShowView sets the file filter.
    disconnect(m_fileTypeList, nullptr, nullptr, nullptr);
    connect(m_fileTypeList, &QComboBox::currentIndexChanged, this, &SaveAsDialog::slotTypeShow);
  }
  if (m_nameEdit != nullptr) connect(m_nameEdit, &QLineEdit::textChanged, this, &SaveAsDialog::slotEditNameChanged);
  connect(m_typeWidget, &SaveAsTypeWidget::sigOK, this, &SaveAsDialog::slotOK);
  connect(m_typeWidget, &SaveAsTypeWidget::sigCancel, this, &SaveAsDialog::slotCancel);
  connect(m_typeWidget, &SaveAsTypeWidget::sigUpdateShowView, this, &SaveAsDialog::slotUpdateShowView);
  installEventFilter(this);
  if (m_nameEdit != nullptr) m_nameEdit->installEventFilter(this);

  QSettings settings(configFilePath(), QSettings::IniFormat);
  m_path = settings.value(QStringLiteral("PATH"), documentsFolder()).toString();
  // Comes after the connects, so signals the panel sends while switching reach this dialog's
  // slots.
  m_typeWidget->setType(m_kind);

  if (gammaExportMode()) {
    if (m_nameEdit != nullptr) m_nameEdit->hide();
    if (m_fileTypeList != nullptr) m_fileTypeList->hide();
  }
}

// The dialog detaches itself before the frame is deleted. As a child of the frame it would
// otherwise be deleted a second time by Qt's parent ownership.
SaveAsDialog::~SaveAsDialog() {
  delete m_typeWidget;
  setParent(nullptr);
  delete m_frame;
}

// Walks the top-level grid once, recognising widgets by type and, where that is not enough, by
// object name or text. Parts that are not found leave their member pointers unset, which is why
// the other methods test m_nameEdit, m_fileTypeList and m_listView for null.
void SaveAsDialog::adoptFileDialogParts() {
  auto* grid = qobject_cast<QGridLayout*>(layout());
  if (grid == nullptr) return;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  const bool gamma = gammaExportMode();
  for (int i = 0; i < grid->count(); ++i) {
    QLayoutItem* item = grid->itemAt(i);
    if (item == nullptr) continue;
    if (QWidget* w = item->widget()) {
      if (auto* box = qobject_cast<QDialogButtonBox*>(w)) {
        box->hide();
      } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        m_nameEdit = edit;
      } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        m_fileTypeList = combo;
        combo->setMinimumHeight(26);
      } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text() == QLatin1String("File &name:")) {
          label->setText(tr("File Name:"));
        } else if (label->text() == QLatin1String("Files of type:")) {
          label->setText(tr("Files of Type:"));
        } else {
          continue;
        }
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (gamma) label->hide();
      } else if (auto* splitter = qobject_cast<QSplitter*>(w);
                 splitter != nullptr && splitter->objectName() == QLatin1String("splitter")) {
        if (QWidget* sideBar = splitter->widget(0)) {
          sideBar->setContextMenuPolicy(Qt::NoContextMenu);
          sideBar->setAcceptDrops(false);
          if (auto* view = qobject_cast<QAbstractItemView*>(sideBar)) view->setDragEnabled(false);
          sideBar->hide();
        }
        QWidget* second = splitter->widget(1);
        auto* stack = second != nullptr ? second->findChild<QStackedWidget*>(QStringLiteral("stackedWidget")) : nullptr;
        if (stack == nullptr) continue;
        // Page 1 of the stack holds the detail view and page 0 the plain list. The list is the one
        // kept in m_listView, through which the file system model is reached later.
        if (QWidget* page = stack->widget(1)) {
          if (auto* detail = page->findChild<QAbstractItemView*>()) {
            detail->setContextMenuPolicy(Qt::NoContextMenu);
            detail->setDragEnabled(false);
            detail->setAcceptDrops(false);
            detail->setSelectionBehavior(QAbstractItemView::SelectRows);
            commonui::installCustomStyle(detail);
          }
        }
        if (QWidget* page = stack->widget(0)) {
          if (auto* list = page->findChild<QListView*>()) {
            m_listView = list;
            list->setDragEnabled(false);
            list->setAcceptDrops(false);
            list->setDropIndicatorShown(false);
            // Cuts the connection through which QFileDialog would open its own context menu on the
            // list.
            disconnect(list, &QWidget::customContextMenuRequested, nullptr, nullptr);
            if (QFileSystemModel* model = fileSystemModelOf(list)) {
              // The new flags are added to the model's existing ones: hidden entries are shown,
              // while symbolic links and the dot entries are left out.
              model->setFilter(model->filter() | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
            }
          }
        }
      }
    } else if (QLayout* nested = item->layout()) {
      nested->setSpacing(8);
      for (int j = 0; j < nested->count(); ++j) {
        QWidget* w = nested->itemAt(j) != nullptr ? nested->itemAt(j)->widget() : nullptr;
        if (w == nullptr) continue;
        if (auto* button = qobject_cast<QToolButton*>(w)) {
          if (button->objectName() == QLatin1String("listModeButton") ||
              button->objectName() == QLatin1String("detailModeButton")) {
            button->hide();
          }
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
          m_lookInList = combo;
          combo->setMinimumHeight(26);
          // Opens the saved folder, which readConfig has already put into m_path.
          setDirectory(m_path);
        }
      }
    }
  }
}

// Without a grading panel the dialog behaves as in normal export mode.
bool SaveAsDialog::gammaExportMode() const {
  const IGradingPanel* panel = gradingPanel();
  return panel != nullptr && panel->gammaExportMode() != 0;
}

// Asks the options panel, not m_kind, so after a change of kind the answer is right only once
// setType has run. The value 2 is the position of Camera LUT in m_kinds.
bool SaveAsDialog::isCameraLutType() const { return m_typeWidget->getData().fileType == 2; }

// Missing keys fall back to the folder for documents, kind 0 and the defaults given here. The
// camera keys are read only when that section is shown; otherwise those fields of m_data keep
// their earlier values.
void SaveAsDialog::readConfig() {
  QSettings settings(configFilePath(), QSettings::IniFormat);
  m_path = settings.value(QStringLiteral("PATH"), documentsFolder()).toString();
  m_kind = settings.value(QStringLiteral("FileType"), 0).toInt();
  m_data.fileType = m_kind;
  if (cameraLutShown()) {
    m_data.model = settings.value(QStringLiteral("Camera-LUT/Model"), 0).toInt();
    m_data.lutType = settings.value(QStringLiteral("Camera-LUT/Type"), 0).toInt();
    m_data.media = settings.value(QStringLiteral("Camera-LUT/Media"), 0).toInt();
  }
  m_data.linearGain = settings.value(QStringLiteral("Post-3DLUT/LinearGain"), true).toBool();
  m_data.ascCdl = settings.value(QStringLiteral("Post-3DLUT/ASC-CDL"), true).toBool();
  m_data.viewSetting = settings.value(QStringLiteral("Post-3DLUT/ViewSetting"), true).toBool();
  m_data.format = settings.value(QStringLiteral("Post-3DLUT/Format"), 0).toInt();
  m_data.input = settings.value(QStringLiteral("Post-3DLUT/Input"), 0).toInt();
  m_typeWidget->setData(m_data, cameraLutShown());
}

// Writes to a temporary copy and then renames it over the real file, so a failed write leaves the
// old settings in place. Each failure ends quietly, since losing remembered choices must not
// disturb an export that has already succeeded.
void SaveAsDialog::writeConfig() {
  const QString target = configFilePath();
  const QFileInfo info(target);
  if (!QDir().mkpath(info.absolutePath())) return;
  if (info.exists() && !info.isWritable()) return;
  const std::filesystem::path targetPath(target.toStdString());
  const std::filesystem::path temp = platform::os::TempPathBeside(targetPath);
  const QString tempName = QString::fromStdString(temp.string());
  // Keys of the file that this dialog does not write stay as they were.
  if (info.exists() && !QFile::copy(target, tempName)) return;
  bool written = false;
  {
    // The inner block destroys the QSettings object before the rename, so it cannot write to the
    // temporary path afterwards.
    QSettings settings(tempName, QSettings::IniFormat);
    settings.setValue(QStringLiteral("FileType"), m_data.fileType);
    settings.setValue(QStringLiteral("PATH"), m_path);
    if (cameraLutShown()) {
      settings.setValue(QStringLiteral("Camera-LUT/Model"), m_data.model);
      settings.setValue(QStringLiteral("Camera-LUT/Type"), m_data.lutType);
      settings.setValue(QStringLiteral("Camera-LUT/Media"), m_data.media);
    }
    settings.setValue(QStringLiteral("Post-3DLUT/LinearGain"), m_data.linearGain);
    settings.setValue(QStringLiteral("Post-3DLUT/ASC-CDL"), m_data.ascCdl);
    settings.setValue(QStringLiteral("Post-3DLUT/ViewSetting"), m_data.viewSetting);
    settings.setValue(QStringLiteral("Post-3DLUT/Format"), m_data.format);
    settings.setValue(QStringLiteral("Post-3DLUT/Input"), m_data.input);
    settings.sync();
    written = settings.status() == QSettings::NoError;
  }
  std::error_code ec;
  if (written) std::filesystem::rename(temp, targetPath, ec);
  // Passing the error code keeps remove from throwing, and its result is ignored because nothing
  // more can be done.
  if (!written || ec) std::filesystem::remove(temp, ec);
}

// Translates the combo box index into a position in m_kinds through the filter text; an unknown
// index gives an empty text, is not found and changes nothing. For a camera LUT a name that does
// not fit is cleared instead of shortened: one non-ASCII character or more than 12 counted
// characters is enough. Excluded characters do not count, so A001:C002 counts as 8.
void SaveAsDialog::slotTypeShow(int nIndex) {
  const QString text = nameFilters().value(nIndex);
  const int kind = static_cast<int>(m_kinds.indexOf(text));
  if (kind < 0) return;
  m_kind = kind;
  m_typeWidget->setType(kind);
  if (!cameraLutShown() || !isCameraLutType() || m_nameEdit == nullptr) return;
  const QString name = m_nameEdit->text();
  int taken = 0;
  for (QChar c : name) {
    if (c.unicode() > 0x7F) {
      m_nameEdit->clear();
      return;
    }
    if (isExcludedNameChar(c)) continue;
    if (++taken > 12) {
      m_nameEdit->clear();
      return;
    }
  }
}

// An empty name, or one with a character from U+0080 to U+00FF, leaves the field as it was. Camera
// LUT names are cut to 12 characters.
void SaveAsDialog::setFileName(const QString& name) {
  if (name.isEmpty() || m_nameEdit == nullptr) return;
  for (QChar c : name) {
    if (c.unicode() >= 0x80 && c.unicode() <= 0xFF) return;
  }
  m_nameEdit->setText(cameraLutShown() && isCameraLutType() ? name.left(12) : name);
}

// Excluded characters are skipped, but in camera mode a non-ASCII character or the 12-character
// limit ends the name there: SHOT:01é_A becomes SHOT01. Calling setText triggers this slot again,
// and the second pass finds nothing to clean, which ends the recursion.
void SaveAsDialog::slotEditNameChanged(const QString& text) {
  const bool camera = cameraLutShown() && isCameraLutType();
  QString cleaned;
  int taken = 0;
  for (QChar c : text) {
    if (camera && c.unicode() > 0x7F) break;
    if (isExcludedNameChar(c)) continue;
    if (camera && taken >= 12) break;
    cleaned.append(c);
    ++taken;
  }
  if (cleaned != text && m_nameEdit != nullptr) m_nameEdit->setText(cleaned);
}

// The order matters, because an empty path has to be reported as empty and not as a missing
// folder. The added 1 stands for the separator, and the total has to stay below kMaxPathLength.
STORE_FILENAME_STATE SaveAsDialog::slotCheck() {
  if (m_name.isEmpty() || m_path.isEmpty()) return STORE_FILENAME_EMPTY;
  if (!QFileInfo(m_path).isDir()) return STORE_FILENAME_NO_DIR;
  if (m_path.size() + 1 + m_name.size() >= kMaxPathLength) return STORE_FILENAME_TOO_LONG;
  return STORE_FILENAME_OK;
}

void SaveAsDialog::showError(const QString& text) {
  CCustomMessageBox box(this, 0);
  box.critical(tr("Error"), text);
  if (m_nameEdit != nullptr) m_nameEdit->setFocus(Qt::OtherFocusReason);
}

void SaveAsDialog::slotOK() {
  m_path = directory().absolutePath();
  if (gammaExportMode()) {
    // The name field is hidden in this mode, so the name comes from the dialog's selection.
    m_name = selectedFiles().value(0);
  } else {
    m_name = m_nameEdit != nullptr ? m_nameEdit->text().trimmed() : QString();
  }
  m_data = m_typeWidget->getData();

  const qsizetype dot = m_name.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot >= 0 ? m_name.mid(dot) : QString();
  QString pattern;
  // Takes the extension from the first name filter by dropping its leading star, so *.cube gives
  // .cube. With no model or filter the pattern is empty.
  if (const QFileSystemModel* model = fileSystemModelOf(m_listView)) pattern = model->nameFilters().value(0).mid(1);
  // This camera LUT type is passed on without its .gmd ending, so A.gmd becomes A. Otherwise a
  // differing ending is kept and the pattern added: look.v2 becomes look.v2.cube.
  if (m_data.fileType == 2 && m_data.lutType == 1) {
    if (extension == QLatin1String(".gmd") && m_name != QLatin1String(".gmd")) m_name.chop(4);
  } else if (extension != pattern) {
    m_name += pattern;
  }

  const QString emptyText = tr("The File Name is empty. \nPlease enter it.");
  // An empty name has just had the extension appended, so slotCheck would no longer see it as
  // empty.
  if (m_name == pattern) {
    showError(emptyText);
    return;
  }
  switch (slotCheck()) {
    case STORE_FILENAME_EMPTY:
      showError(emptyText);
      return;
    case STORE_FILENAME_NO_DIR:
      showError(tr("Please choose a valid directory!"));
      return;
    case STORE_FILENAME_TOO_LONG:
      showError(tr("The length of the file path (including the File name) exceeds the maximum limit.Please make sure "
                   "it is less than %1 characters.")
                    .arg(kMaxPathLength));
      return;
    case STORE_FILENAME_OK:
      break;
  }
  IGradingPanel* panel = gradingPanel();
  if (panel == nullptr) return;  // no panel to export through (start order)
  SaveAsFile file{m_path, m_name};
  SaveAsData option = m_data;
  // If the panel refuses, the dialog stays open with its input and the settings are not written.
  if (!panel->onSaveAs(file, option)) return;
  writeConfig();
  // Calls QDialog directly, because the override below would lead back into slotOK and
  // QFileDialog's version would run its own file checks.
  QDialog::accept();
  m_frame->slotClose();
}

// When a folder is selected, QFileDialog opens it; otherwise the export starts.
void SaveAsDialog::accept() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty() && QFileInfo(files.first()).isDir()) {
    QFileDialog::accept();
    return;
  }
  slotOK();
}

// Enter in the dialog or the name field goes to the options panel's save slot. Returning true
// consumes the key, so QFileDialog does not handle it as well.
bool SaveAsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == this || watched == m_nameEdit)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      m_typeWidget->slotSaveAs();
      return true;
    }
  }
  return QFileDialog::eventFilter(watched, event);
}

void SaveAsDialog::slotCancel() {
  m_frame->slotClose();
  reject();
}

void SaveAsDialog::slotClose() {
  m_frame->slotClose();
  reject();
}

void SaveAsDialog::slotUpdateShowView(QStringList list) {
  if (QFileSystemModel* model = fileSystemModelOf(m_listView)) {
    // Files that do not match are hidden instead of greyed out. The first entry of the list
    // matters beyond display, since slotOK derives the extension from it.
    model->setNameFilterDisables(false);
    model->setNameFilters(list);
  }
}
