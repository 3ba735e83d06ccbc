/*
 * Shows a folder of template files as a tree of one root, its folders and their templates, and
 * carries out each rename, move, save and delete on disk. Paths are not stored: itemPath()
 * rebuilds them from the item's text, its kind and its suffix, so text and file name must stay
 * equal. Selecting an item records its name in m_oldName, and closeEditor() renames from that name
 * once the editor has changed the text. initTemplate() must come first, as it sets the folder, the
 * drag format and the object that reads and writes templates.
 */
#include "ParameterSetting/cedittreeview.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/commonconstants.h"
#include "CommonUi/customstyle.h"
#include "Engine/Grading/cbasetemplate.h"
#include "CommonUi/valuecontrols.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>

namespace {

// Where an item's file keeps the extension it was listed with.
constexpr int kSuffixRole = Qt::UserRole + 1;
// The longest template or folder name.
constexpr int kMaxNameLength = 30;

// What sets one kind of template apart: its folder, the base name for new files, the drag format
// that keeps kinds from being dropped on each other, and the file name for the last state.
struct KindInfo {
  QString folder;
  QString defaultName;
  QString dragFormat;
  QString lastState;
};

// Kinds run from 1 to 4; another number gives empty strings, which is why initTemplate() checks
// the range before calling.
KindInfo kindInfo(int kind) {
  switch (kind) {
    case 1: return {kParameterTemplateFolder, kTemplateParamName, kParamDragFlag, QStringLiteral("Original")};
    case 2: return {kExportTemplateFolder, QStringLiteral("templateExport"), kExportDragFlag, QStringLiteral("Export")};
    case 3:
      return {kCinemaTemplateFolder, QStringLiteral("templateCinema"), QStringLiteral("Cinema_Flag"),
              QStringLiteral("Advanced Controls")};
    case 4:
      return {kVideoTemplateFolder, QStringLiteral("templateVideo"), QStringLiteral("Video_Flag"),
              QStringLiteral("Standard Controls")};
    default: return {};
  }
}

QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QString now() { return QDateTime::currentDateTime().toString(kTemplateDateFormat); }

// The birth time where the file system keeps one, else the last change.
QString listedTime(const QFileInfo& info) {
  QDateTime time = info.fileTime(QFileDevice::FileBirthTime);
  if (!time.isValid()) time = info.lastModified();
  return time.toString(kTemplateDateFormat);
}

// The suffix is compared without regard to case, so "Warm.XML" is listed too. makeItem() keeps the
// suffix as found, because on a case-sensitive file system ".xml" would not open that file.
bool isTemplateFile(const QFileInfo& info) {
  return info.isFile() && info.suffix().compare(QStringLiteral("xml"), Qt::CaseInsensitive) == 0;
}

// Empties a folder: files and links are removed (a link to a folder as the
// link, never what it points at), inner folders emptied the same way and
// removed. Stops at the first failure.
bool emptyFolder(const QString& path) {
  // Hidden and system entries are asked for as well, since one left behind would make the later
  // rmdir() fail. Leaving out "." and ".." keeps the recursion from reaching the folder itself or
  // its parent.
  const QFileInfoList entries =
      QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    const QString entryPath = entry.absoluteFilePath();
    // isDir() is also true for a link to a folder, so the link test has to come first or the
    // recursion would empty the link's target.
    if (entry.isSymLink() || !entry.isDir()) {
      if (!QFile::remove(entryPath)) return false;
    } else {
      if (!emptyFolder(entryPath) || !QDir().rmdir(entryPath)) return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// CTemplateDelegate

CTemplateDelegate::CTemplateDelegate(QObject* parent) : QItemDelegate(parent) {}

CTemplateDelegate::~CTemplateDelegate() = default;

// Drops path separators, wildcards and the dot, so an edited name can neither leave its folder nor
// bring its own suffix: "a:b.c" becomes "abc".
QString CTemplateDelegate::filterName(const QString& text) {
  static const QString kRefused = QStringLiteral("\\/\"*!<>|?:.");
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (!kRefused.contains(c)) out.append(c);
  }
  return out;
}

QWidget* CTemplateDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                         const QModelIndex& /*index*/) const {
  auto* editor = new QLineEdit(parent);
  // Connected before setEditorData() fills the editor, so the starting text is filtered as well: a
  // file listed as "look.v2" opens for editing as "lookv2".
  connect(editor, &QLineEdit::textChanged, this, &CTemplateDelegate::onTextChanged);
  m_editor = editor;
  return editor;
}

void CTemplateDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(index.data(Qt::EditRole).toString().trimmed());
}

void CTemplateDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) model->setData(index, line->text(), Qt::EditRole);
}

// setText() emits textChanged again and re-enters this slot; the second pass finds nothing to
// filter and returns, which ends the recursion. sender() is null when the slot is called directly,
// and the last editor made is used then.
void CTemplateDelegate::onTextChanged(const QString& text) {
  const QString filtered = filterName(text);
  if (filtered == text) return;
  auto* line = qobject_cast<QLineEdit*>(sender());
  if (line == nullptr) line = m_editor.data();
  if (line != nullptr) line->setText(filtered);
}

// Takes the plain text colour even for a selected row, because drawRow() clears the selected state
// and puts white into the palette instead. Text too long for the cell ends in an ellipsis.
void CTemplateDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                    const QString& text) const {
  const QRect area = rect.adjusted(3, 0, 0, 0);
  const QString shown = option.fontMetrics.elidedText(text, Qt::ElideRight, area.width());
  painter->save();
  painter->setPen(option.palette.color(QPalette::Text));
  painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
  painter->restore();
}

void CTemplateDelegate::drawDecoration(QPainter* painter, const QStyleOptionViewItem& /*option*/, const QRect& rect,
                                       const QPixmap& pixmap) const {
  if (pixmap.isNull() || !rect.isValid()) return;
  painter->drawPixmap(rect, pixmap);
}

// ---------------------------------------------------------------------------
// CEditTreeView

CEditTreeView::CEditTreeView(QWidget* parent) : QTreeWidget(parent) {
  gradingwidgets::initResources();
  commonui::installCustomStyle(this);
  // The view does not take ownership of a delegate; the parent given here is what deletes it.
  m_delegate = new CTemplateDelegate(this);
  setItemDelegateForColumn(0, m_delegate);
  setColumnCount(2);

  auto* root = new QTreeWidgetItem(this);
  root->setText(0, tr("Template"));
  root->setIcon(0, QIcon(kTemplateFolderIcon));
  root->setData(0, Qt::UserRole, RootItem);
  root->setFlags(root->flags() | Qt::ItemIsEditable);
  setCurrentItem(root);
  root->setSelected(true);

  // mouseReleaseEvent() addresses these actions by position, separators included, so adding or
  // moving an entry means changing the indices there.
  m_menu = new QMenu(this);
  connect(m_menu->addAction(tr("Update")), &QAction::triggered, this, &CEditTreeView::slotBtnParamTempleUpdatePress);
  m_menu->addSeparator();
  connect(m_menu->addAction(tr("New Folder")), &QAction::triggered, this,
          &CEditTreeView::slotBtnParamTempleCreateFolderPress);
  connect(m_menu->addAction(tr("Rename")), &QAction::triggered, this, &CEditTreeView::slotMenuItemRename);
  connect(m_menu->addAction(tr("Delete")), &QAction::triggered, this, &CEditTreeView::slotBtnParamTempleDeletePress);
  m_menu->addSeparator();
  connect(m_menu->addAction(tr("Save")), &QAction::triggered, this, &CEditTreeView::slotMenuItemSave);
  connect(m_menu->addAction(tr("Load")), &QAction::triggered, this, &CEditTreeView::slotMenuItemLoad);
}

CEditTreeView::~CEditTreeView() = default;

// Takes effect once: a second call, or a kind outside 1..4, is ignored. m_folder ends in a slash,
// and the other methods append names to it directly. The panel is set before anything can be
// loaded, and the last call fills the tree.
void CEditTreeView::initTemplate(int kind, CCollectDataWidget* panel) {
  if (m_kind != 0 || kind < 1 || kind > 4) return;
  m_kind = kind;
  const KindInfo info = kindInfo(kind);
  m_folder = documentsFolder() + kTemplateDir + info.folder + QLatin1Char('/');
  m_defaultName = info.defaultName;
  m_dragFormat = info.dragFormat;
  m_lastStateName = info.lastState;
  switch (kind) {
    case 1: m_template = new COrignalTemplate(this); break;
    case 2: m_template = new CExportTemplate(this); break;
    case 3: m_template = new CCinemaTemplate(this); break;
    default: m_template = new CVideoTemplate(this); break;
  }
  m_template->setPanel(panel);
  setColumnWidth(0, 180);
  slotBtnParamTempleUpdatePress();
}

void CEditTreeView::setButtons(QWidget* deleteButton, QWidget* loadButton, QWidget* saveButton) {
  m_deleteButton = deleteButton;
  m_loadButton = loadButton;
  m_saveButton = saveButton;
}

// The last state lives in a folder of its own, apart from m_folder, so it does not show up in the
// tree.
QString CEditTreeView::lastStatePath() const {
  const QString name = m_kind == 0 ? kTemplateParamName : m_lastStateName;
  return documentsFolder() + kTempTemplateDir + name + kTemplateSuffix;
}

bool CEditTreeView::loadTempTemplate() {
  if (m_template == nullptr) return false;
  QDir().mkpath(documentsFolder() + kTempTemplateDir);
  return m_template->loadTemplate(lastStatePath());
}

bool CEditTreeView::saveTempTemplate() {
  if (m_template == nullptr) return false;
  // Made on each save, as the folder may not exist yet or may have been deleted since.
  QDir().mkpath(documentsFolder() + kTempTemplateDir);
  return m_template->saveTemplate(lastStatePath());
}

// A null item reads as 0, so results of itemAt() and firstSelected() can be passed in unchecked.
// That holds as long as no item kind is numbered 0.
int CEditTreeView::itemKind(const QTreeWidgetItem* item) {
  return item == nullptr ? 0 : item->data(0, Qt::UserRole).toInt();
}

// The result ends in a slash, ready for a file name. Anything but a folder item, null included,
// gives the top folder.
QString CEditTreeView::folderPath(const QTreeWidgetItem* folderOrRoot) const {
  if (itemKind(folderOrRoot) == FolderItem) return m_folder + folderOrRoot->text(0) + QLatin1Char('/');
  return m_folder;
}

// Template "Warm" in folder "Look" gives m_folder + "Look/" + "Warm" + ".xml". A folder's path has
// no slash at the end, which the delete code needs: with one, a link could be resolved to its
// target.
QString CEditTreeView::itemPath(const QTreeWidgetItem* item) const {
  switch (itemKind(item)) {
    case RootItem: return m_folder;
    case FolderItem: return m_folder + item->text(0);
    case TemplateItem: return folderPath(item->parent()) + item->text(0) + item->data(0, kSuffixRole).toString();
    default: return {};
  }
}

// The item has no parent yet, so the caller must add it to the tree, which then owns it. The
// suffix includes its dot.
QTreeWidgetItem* CEditTreeView::makeItem(int kind, const QString& name, const QString& date,
                                         const QString& suffix) const {
  auto* item = new QTreeWidgetItem();
  item->setText(0, name);
  item->setText(1, date);
  item->setData(0, Qt::UserRole, kind);
  item->setIcon(0, QIcon(kind == TemplateItem ? kTemplateIcon : kTemplateFolderIcon));
  if (kind == TemplateItem) item->setData(0, kSuffixRole, suffix);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  return item;
}

QTreeWidgetItem* CEditTreeView::firstSelected() const {
  const QList<QTreeWidgetItem*> items = selectedItems();
  return items.isEmpty() ? nullptr : items.first();
}

void CEditTreeView::critical(const QString& text) {
  CCustomMessageBox box(this);
  box.critical(tr("Error"), text);
}

// Only a result of 1 counts as consent; whatever else the box returns is a refusal.
bool CEditTreeView::confirm(const QString& text) {
  CCustomMessageBox box(this);
  return box.question(tr("Confirmation"), text) == 1;
}

// Rebuilds the tree from disk, deleting the old items, so item pointers kept across this call
// dangle. Folders are read one level deep: a folder inside a folder is not a template file and is
// skipped. A missing top folder is created, leaving the root without children.
void CEditTreeView::slotBtnParamTempleUpdatePress() {
  m_oldName.clear();
  QTreeWidgetItem* root = rootItem();
  qDeleteAll(root->takeChildren());
  QDir folder(m_folder);
  if (!folder.exists()) {
    QDir().mkpath(m_folder);
    return;
  }
  const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
  QList<QTreeWidgetItem*> templates;
  for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, order)) {
    if (entry.isDir()) {
      QTreeWidgetItem* sub = makeItem(FolderItem, entry.fileName(), listedTime(entry), {});
      root->addChild(sub);
      for (const QFileInfo& file :
           QDir(entry.absoluteFilePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, order)) {
        if (!isTemplateFile(file)) continue;
        sub->addChild(makeItem(TemplateItem, file.completeBaseName(), listedTime(file), QLatin1Char('.') + file.suffix()));
      }
    } else if (isTemplateFile(entry)) {
      // Templates of the top folder wait until the loop ends, so that they follow the folders
      // whatever their names. slotMenuItemSave() counts on that order.
      templates.append(
          makeItem(TemplateItem, entry.completeBaseName(), listedTime(entry), QLatin1Char('.') + entry.suffix()));
    }
  }
  root->addChildren(templates);
  setCurrentItem(root);
  root->setSelected(true);
  root->setExpanded(true);
}

void CEditTreeView::slotBtnParamTempleCreateFolderPress() {
  bool made = QDir().mkpath(m_folder);
  const QString base = kTemplateFolderName;
  QString name = base;
  // The first free name wins: the plain base name, then "(2)", "(3)" and so on.
  for (int n = 2; QFileInfo::exists(m_folder + name); ++n) name = QStringLiteral("%1 (%2)").arg(base).arg(n);
  made = made && QDir(m_folder).mkdir(name);
  if (!made) {
    critical(tr("You don't have a right to perform this action."));
    return;
  }
  QTreeWidgetItem* item = makeItem(FolderItem, name, now(), {});
  rootItem()->insertChild(0, item);
  // Selecting comes before editing: selectionChanged() stores the new folder's name in m_oldName,
  // and closeEditor() needs it to find the folder on disk.
  setCurrentItem(item);
  editItem(item, 0);
}

// A selected template is overwritten after a question; a folder or the root gets a new file under
// the first free default name.
void CEditTreeView::slotMenuItemSave() {
  QTreeWidgetItem* item = firstSelected();
  if (item == nullptr || m_template == nullptr) return;
  QString target;
  if (itemKind(item) == TemplateItem) {
    if (!confirm(tr("Are you sure you want to overwrite this template?"))) return;
    target = itemPath(item);
  } else {
    const QString base = folderPath(item);
    if (!QDir(base).exists()) {
      // A listed folder that is gone means the tree is out of date, so the user is told to
      // refresh. The top folder is simply made again.
      if (itemKind(item) == FolderItem) {
        critical(tr("Another application program has modified the folder. \nSelect [Update] to refresh the tree view."));
        return;
      }
      QDir().mkpath(base);
    }
    QString name = m_defaultName;
    for (int n = 2; QFileInfo::exists(base + name + kTemplateSuffix); ++n) {
      name = QStringLiteral("%1 (%2)").arg(m_defaultName).arg(n);
    }
    QTreeWidgetItem* added = makeItem(TemplateItem, name, now(), kTemplateSuffix);
    if (itemKind(item) == FolderItem) {
      item->insertChild(0, added);
    } else {
      // Goes after the folders at the front: with two folders and three templates under the root,
      // the new item lands at index 2.
      int at = 0;
      while (at < item->childCount() && itemKind(item->child(at)) == FolderItem) ++at;
      item->insertChild(at, added);
    }
    item->setExpanded(true);
    setCurrentItem(added);
    // editItem() opens the editor and returns at once, so the file is written below before the
    // user can finish typing. closeEditor() then finds it under the default name and renames it.
    editItem(added, 0);
    target = base + name + kTemplateSuffix;
  }
  if (!m_template->saveTemplate(target)) critical(tr("Please make sure your selected file is valid."));
}

void CEditTreeView::slotMenuItemLoad() {
  QTreeWidgetItem* item = currentItem();
  if (itemKind(item) != TemplateItem || m_template == nullptr) return;
  const QString path = itemPath(item);
  // Checked apart from loading, so that a file that has vanished and a file that cannot be read
  // give different messages.
  if (!QFileInfo::exists(path)) {
    critical(tr("Another application program has modified the file. \nSelect [Update] to refresh the tree view."));
    return;
  }
  if (!m_template->loadTemplate(path)) critical(tr("Please make sure your selected file is valid."));
}

void CEditTreeView::slotMenuItemRename() {
  QTreeWidgetItem* item = firstSelected();
  if (item != nullptr) editItem(item, 0);
}

void CEditTreeView::slotBtnParamTempleDeletePress() {
  QTreeWidgetItem* item = firstSelected();
  switch (itemKind(item)) {
    case TemplateItem: {
      if (!confirm(tr("Are you sure you want to delete this template?"))) return;
      const QString path = itemPath(item);
      // A file that is already gone counts as deleted, so an outdated item can still be cleared
      // from the tree.
      if (QFile::remove(path) || !QFileInfo::exists(path)) {
        delete item;
      } else {
        critical(tr("Another application program is using this template: unable to complete the action."));
      }
      return;
    }
    case FolderItem: {
      if (!confirm(tr("Are you sure you want to delete this folder?"))) return;
      const QString path = itemPath(item);
      if (QFileInfo(path).isSymLink()) {
        // A listed folder that is a link: the link goes, what it points at stays.
        QFile::remove(path);
      } else if (emptyFolder(path)) {
        // The result is not tested here, because the check below looks at the disk and covers each
        // way the removal can fail.
        QDir().rmdir(path);
      }
      // exists() follows links, so a link whose target is missing would pass for deleted;
      // isSymLink() catches it.
      if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        critical(tr("Another application program is using this folder: unable to complete the action."));
      } else {
        delete item;
      }
      return;
    }
    default: return;
  }
}

// The typed text is already in the item when this runs, so each refusal must put the old name back
// or the item would no longer match its file. A cancelled edit leaves both names equal and returns
// early. The suffix is not part of the text and is added again to both paths.
void CEditTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTreeWidget::closeEditor(editor, hint);
  QTreeWidgetItem* item = currentItem();
  if (item == nullptr) return;
  const QString newName = item->text(0).trimmed();
  const QString oldName = m_oldName;
  if (newName == oldName) return;
  if (newName.isEmpty()) {
    item->setText(0, oldName);
    return;
  }
  const bool isTemplate = itemKind(item) == TemplateItem;
  // 30 characters still pass; 31 are refused.
  if (newName.size() > kMaxNameLength) {
    critical(isTemplate ? tr("The file name exceeds the maximum length. \nPlease make it shorter.")
                        : tr("The folder name exceeds the maximum length. \nPlease make it shorter."));
    item->setText(0, oldName);
    return;
  }
  const QString folder = isTemplate ? folderPath(item->parent()) : m_folder;
  const QString suffix = isTemplate ? item->data(0, kSuffixRole).toString() : QString();
  const QString oldPath = folder + oldName + suffix;
  const QString newPath = folder + newName + suffix;
  if (!QFileInfo::exists(oldPath)) {
    critical(isTemplate
                 ? tr("Another application program has modified the file. \nSelect [Update] to refresh the tree view.")
                 : tr("Another application program has modified the folder. \nSelect [Update] to refresh the tree view."));
    item->setText(0, oldName);
    return;
  }
  // A link with a missing target does not "exist", yet it occupies the name, hence the second
  // test.
  if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink()) {
    critical(isTemplate ? tr("A file having the same name exists in this location.")
                        : tr("A folder having the same name exists in this location."));
    item->setText(0, oldName);
    return;
  }
  if (QDir().rename(oldPath, newPath)) {
    // The item stays selected, so selectionChanged() does not run; without this line a second
    // rename would look for the old file name.
    m_oldName = newName;
    item->setText(0, newName);
  } else {
    critical(isTemplate ? tr("Another application program is using this template: unable to complete the action.")
                        : tr("Another application program is using this folder: unable to complete the action."));
    item->setText(0, oldName);
  }
}

// Programmatic edits come through here too, so a rename of the root ends quietly, and the date
// column cannot be edited.
bool CEditTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (index.column() == 1 || itemKind(itemFromIndex(index)) == RootItem) return false;
  return QTreeWidget::edit(index, trigger, event);
}

void CEditTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTreeWidgetItem* item = firstSelected();
  // The buttons may be null: the constructor already selects the root, before setButtons() can be
  // called.
  const auto enable = [](QWidget* button, bool on) {
    if (button != nullptr) button->setEnabled(on);
  };
  if (item == nullptr) {
    m_oldName.clear();
    enable(m_deleteButton, false);
    enable(m_loadButton, false);
    enable(m_saveButton, false);
  } else {
    m_oldName = item->text(0);
    enable(m_loadButton, itemKind(item) == TemplateItem);
    enable(m_saveButton, true);
    enable(m_deleteButton, itemKind(item) != RootItem);
  }
  const QModelIndex root = indexFromItem(rootItem());
  for (const QModelIndex& index : deselected.indexes()) {
    // Row and parent are compared instead of the index, so either column of the root's row
    // matches.
    if (index.row() == root.row() && index.parent() == root.parent()) {
      viewport()->update();
      break;
    }
  }
  QTreeWidget::selectionChanged(selected, deselected);
}

void CEditTreeView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::RightButton) return;
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  // The menu acts on the selection, so it opens only when the item under the cursor is the
  // selected one.
  if (item == nullptr || item != firstSelected()) return;
  const QList<QAction*> actions = m_menu->actions();  // Update, -, New Folder, Rename, Delete, -, Save, Load
  const int kind = itemKind(item);
  actions[0]->setEnabled(true);
  actions[2]->setEnabled(true);
  actions[3]->setEnabled(kind == TemplateItem || kind == FolderItem);
  actions[4]->setEnabled(kind == TemplateItem || kind == FolderItem);
  actions[6]->setEnabled(true);
  actions[7]->setEnabled(kind == TemplateItem);
  m_menu->popup(event->globalPosition().toPoint());
}

void CEditTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  if (itemKind(itemAt(event->position().toPoint())) == TemplateItem) slotMenuItemLoad();
}

void CEditTreeView::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F2 && selectedItems().size() == 1) slotMenuItemRename();
  QTreeWidget::keyReleaseEvent(event);
}

QPixmap CEditTreeView::dragPixmap(const QTreeWidgetItem* item) const {
  const QRect row = visualItemRect(item);
  const int nameWidth = columnWidth(0);
  const int dateWidth = columnWidth(1);
  // At least 1, because a pixmap without height is null and cannot be painted on.
  const int h = qMax(1, row.height());
  QPixmap pixmap(nameWidth + dateWidth, h);
  pixmap.fill(QColor(38, 87, 128, 80));
  QPainter painter(&pixmap);
  painter.drawPixmap(QRect(0, 0, h, h), item->icon(0).pixmap(h, h));
  painter.setPen(Qt::white);
  const QFontMetrics metrics(font());
  // The icon takes a square as wide as the row is high, plus 3 pixels of gap: a 180-pixel column
  // and a 20-pixel row leave the name 157 pixels, starting at 23.
  const QRect nameRect(h + 3, 0, qMax(0, nameWidth - h - 3), h);
  painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(item->text(0), Qt::ElideRight, nameRect.width()));
  const QRect dateRect(nameWidth, 0, dateWidth, h);
  painter.drawText(dateRect, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(item->text(1), Qt::ElideRight, dateRect.width()));
  return pixmap;
}

void CEditTreeView::startDrag(Qt::DropActions /*supportedActions*/) {
  const QList<QTreeWidgetItem*> items = selectedItems();
  if (items.size() != 1 || itemKind(items.first()) != TemplateItem) return;
  QTreeWidgetItem* item = items.first();
  const QRect row = visualItemRect(item);
  const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
  auto* mime = new QMimeData();
  // The format alone marks the drag; the data stays empty because dropEvent() finds the source
  // through this view's selection.
  mime->setData(m_dragFormat, QByteArray());
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(dragPixmap(item));
  // Puts the picture's top at the row's lower edge. With a row from 40 to 59 and the cursor at y =
  // 50, the hot spot is y = -9 and the picture begins at 59.
  drag->setHotSpot(cursor - row.bottomLeft());
  closePersistentEditor(item, 0);
  // A drop on this view runs inside exec() and deletes the dragged item, so item must not be used
  // after this line.
  drag->exec(Qt::MoveAction);
}

// Only the height counts, since the probe sits at a fixed x inside the first column. A template
// stands for the folder that holds it, and empty space gives null.
QTreeWidgetItem* CEditTreeView::dropTarget(int y) const {
  QTreeWidgetItem* target = itemAt(QPoint(columnWidth(0) - 2, y));
  if (itemKind(target) == TemplateItem) target = target->parent();
  return target;
}

void CEditTreeView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(m_dragFormat) && viewport()->rect().contains(event->position().toPoint())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void CEditTreeView::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasFormat(m_dragFormat)) {
    event->ignore();
    return;
  }
  const QPoint pos = event->position().toPoint();
  // Stored for paintEvent(), which lights up the row at this height.
  m_dropPos = pos;
  if (viewport()->rect().contains(pos) && itemAt(QPoint(columnWidth(0) - 2, pos.y())) != nullptr) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
  viewport()->update();
  const QRect area = viewport()->rect();
  const int margin = autoScrollMargin();
  // The base handler is not called, so scrolling near an edge has to be started by hand.
  if (pos.y() - area.top() < margin || area.bottom() - pos.y() < margin || pos.x() - area.left() < margin ||
      area.right() - pos.x() < margin) {
    startAutoScroll();
  }
}

void CEditTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
  if (m_dropPos.x() > 0) {
    // (-1, -1) lies outside the viewport, which paintEvent() reads as no drag in progress.
    m_dropPos = QPoint(-1, -1);
    viewport()->update();
  }
  event->accept();
}

void CEditTreeView::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasFormat(m_dragFormat)) {
    event->ignore();
    return;
  }
  m_dropPos = QPoint(-1, -1);
  viewport()->update();
  // Refused in advance, so each early return below leaves the drop rejected; only a finished move
  // accepts it.
  event->ignore();
  QTreeWidgetItem* target = dropTarget(event->position().toPoint().y());
  const QList<QTreeWidgetItem*> items = selectedItems();
  if (target == nullptr || items.size() != 1) return;
  const QString targetFolder = folderPath(target);
  if (!QDir(targetFolder).exists()) {
    critical(tr("Another application program has modified the folder. \nSelect [Update] to refresh the tree view."));
    return;
  }
  QTreeWidgetItem* source = items.first();
  // A template dropped in its own folder has nowhere to go. Stopping here also keeps the overwrite
  // branch from removing the source itself.
  if (itemKind(source) != TemplateItem || source->parent() == target) return;
  const QString name = source->text(0);
  const QString suffix = source->data(0, kSuffixRole).toString();
  const QString sourcePath = itemPath(source);
  const QString targetPath = targetFolder + name + suffix;
  if (QFileInfo::exists(targetPath)) {
    if (!confirm(tr("A file having the same name exists in the destination folder. \nAre you sure you want to move "
                    "this file and overwrite the existing one?"))) {
      return;
    }
    // QFile::copy() does not overwrite, so the old file must go first, and its item with it, or
    // the name would be listed twice.
    if (!QFile::remove(targetPath)) {
      critical(tr("Another application program is using this template: unable to complete the action."));
      return;
    }
    for (int i = 0; i < target->childCount(); ++i) {
      QTreeWidgetItem* child = target->child(i);
      if (itemKind(child) == TemplateItem && child->text(0) == name) {
        delete child;
        break;
      }
    }
  }
  if (!QFile::copy(sourcePath, targetPath)) {
    critical(tr("Another application program is using this template: unable to complete the action."));
    return;
  }
  if (!QFile::remove(sourcePath)) {
    // When the source cannot be removed, the copy is taken back, so the template does not end up
    // in both folders.
    QFile::remove(targetPath);
    critical(tr("Another application program is using this template: unable to complete the action."));
    return;
  }
  QTreeWidgetItem* moved = makeItem(TemplateItem, name, now(), suffix);
  // Appending keeps folders ahead of templates when the target is the root.
  target->addChild(moved);
  delete source;
  setCurrentItem(moved);
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void CEditTreeView::paintEvent(QPaintEvent* event) {
  // The base class paints first, so the translucent white band lies over the finished row.
  QTreeWidget::paintEvent(event);
  if (!viewport()->rect().contains(m_dropPos)) return;
  QTreeWidgetItem* target = itemAt(QPoint(columnWidth(0) - 2, m_dropPos.y()));
  if (target == nullptr) return;
  const QRect row = visualItemRect(target);
  QPainter painter(viewport());
  painter.fillRect(QRect(row.left(), row.top(), viewport()->width() - row.left(), row.height()),
                   QColor(255, 255, 255, 150));
}

// Replaces the base row painting, so the highlight can run from the item's indent to the right
// edge instead of covering single cells. The order matters: background, then branches, then cells.
void CEditTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QModelIndex first = index.siblingAtColumn(0);
  const int indent = visualRect(first).left();
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  // Row numbers start again under each parent, so the parent has to match as well.
  const bool isSelected = !selected.isEmpty() && selected.first().row() == index.row() &&
                          selected.first().parent() == index.parent();
  if (isSelected) {
    painter->fillRect(QRect(indent, option.rect.top(), viewport()->width() - indent, option.rect.height()),
                      hasFocus() ? QColor(0, 120, 216) : QColor(38, 87, 128));
  }
  drawBranches(painter, QRect(0, option.rect.top(), indent, option.rect.height()), index);
  for (int column = 0; column < 2; ++column) {
    const QModelIndex cell = index.siblingAtColumn(column);
    QStyleOptionViewItem cellOption = option;
    cellOption.rect = visualRect(cell);
    // With the selected state left on, the delegate would paint its own highlight over the one
    // drawn above.
    cellOption.state &= ~QStyle::State_Selected;
    if (isSelected) cellOption.palette.setColor(QPalette::Text, Qt::white);
    itemDelegateForIndex(cell)->paint(painter, cellOption, cell);
  }
}
