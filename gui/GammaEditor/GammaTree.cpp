/*
 * Applies the naming rules of the editor's item views and carries the drag from the tree to a
 * group. The delegates limit what can be typed; when an editor closes, the tree and the group
 * table compare the new name with its siblings and put the old one back if it is empty or taken. A
 * drag carries an item's address as a number, which the entry table turns into a gamma only by
 * asking the tree for a root child with that address. Tree renames, drops and knot values leave as
 * signals, while group names and comments are written straight into the data objects.
 */
#include "GammaTree.h"

#include "BaseGammaData.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "GammaData.h"
#include "GroupData.h"

#include <QApplication>
#include <QDataStream>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIODevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace gammaeditor {

BaseGammaData* gammaOfItem(const QTreeWidgetItem* item) {
  // The role holds a QObject pointer. A role without one, or an object that is no BaseGammaData,
  // ends as null through qobject_cast, so callers need just one null check.
  if (item == nullptr) return nullptr;
  return qobject_cast<BaseGammaData*>(item->data(0, kGammaRole).value<QObject*>());
}

}  // namespace gammaeditor

namespace {

const QString kInfo = QStringLiteral("Infomation");
// A name has at most 12 characters: "a_b-1.(2)" passes with 9, a space does not. The pattern also
// matches the empty text, so the closeEditor() methods have to deal with an empty name themselves.
const QString kNamePattern = QStringLiteral("[A-Za-z0-9_\\-\\.\\(\\)]{0,12}");
const QString kCommentPattern = QStringLiteral("[A-Za-z0-9_\\-\\.\\(\\)]{0,64}");

void warn(QWidget* parent, const QString& text) {
  CCustomMessageBox box(parent, 0);
  box.warning(kInfo, text);
}

void setPattern(QLineEdit* edit, const QString& pattern) {
  // The line edit is the validator's parent, so the validator is deleted together with the editor.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
}

}  // namespace

// --------------------------------------------------------- TreeWidgetItemC

TreeWidgetItemC::TreeWidgetItemC(QTreeWidgetItem* parent, int type) : QTreeWidgetItem(parent, type) {}

bool TreeWidgetItemC::operator<(const QTreeWidgetItem& other) const { return !QTreeWidgetItem::operator<(other); }

// --------------------------------------------------------------- GammaTree

GammaTree::GammaTree(QWidget* parent) : QTreeWidget(parent) {}

GammaTree::~GammaTree() = default;

// Writes the address as a 64-bit number. It has a meaning only inside this process and only while
// the item lives, which is why the receiver looks it up instead of using it.
QByteArray GammaTree::payloadFor(const QTreeWidgetItem* item) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << static_cast<qint64>(reinterpret_cast<quintptr>(item));
  return bytes;
}

// The payload is compared with the identities of the root's children; it
// is never turned into a pointer itself.
QTreeWidgetItem* GammaTree::rootChildForPayload(const QByteArray& payload) const {
  QDataStream in(payload);
  qint64 identity = 0;
  in >> identity;
  // An empty or short payload sets the stream status, so identity is not compared when it could
  // not be read in full.
  if (in.status() != QDataStream::Ok) return nullptr;
  const QTreeWidgetItem* root = topLevelItem(0);
  if (root == nullptr) return nullptr;
  for (int i = 0; i < root->childCount(); ++i) {
    QTreeWidgetItem* child = root->child(i);
    // The address is built in the same way as in payloadFor(); the two casts must stay alike or no
    // child would match.
    if (static_cast<qint64>(reinterpret_cast<quintptr>(child)) == identity) return child;
  }
  return nullptr;
}

void GammaTree::mousePressEvent(QMouseEvent* event) {
  m_pressPos = event->position().toPoint();
  // A persistent index follows its item when rows move and turns invalid when the row is removed,
  // so mouseMoveEvent() does not meet a stale item.
  m_pressedIndex = QPersistentModelIndex(indexAt(m_pressPos));
  QTreeWidget::mousePressEvent(event);
}

void GammaTree::mouseMoveEvent(QMouseEvent* event) {
  QTreeWidgetItem* pressed = m_pressedIndex.isValid() ? itemFromIndex(m_pressedIndex) : nullptr;
  // The root is not draggable. The base class is not called here either, so its own drag and its
  // selecting by dragging do not run.
  if (pressed == nullptr || pressed == topLevelItem(0)) return;
  // The length is the sum of both distances: with a start distance of 10, a move of 6 across and 5
  // down counts 11 and starts the drag, 4 and 5 does not.
  if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) return;
  // The pressed index is not cleared on release, so the button state has to show that the press
  // still lasts.
  if (!(event->buttons() & Qt::LeftButton)) return;
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(gammaeditor::kGammaMime), payloadFor(pressed));
  drag->setMimeData(mime);
  drag->setPixmap(renderSelection());
  drag->exec(Qt::CopyAction | Qt::MoveAction);
  drag->deleteLater();
}

// Works in two passes: the first collects the selected cells that touch the viewport and unites
// their rectangles, the second has each cell's delegate paint it into a pixmap of that size. With
// nothing visible the pixmap is null.
QPixmap GammaTree::renderSelection() {
  const QRect viewportRect = viewport()->rect();
  QModelIndexList shown;
  QRect united;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    const QRect r = visualRect(index);
    if (!r.intersects(viewportRect)) continue;
    shown.append(index);
    united |= r;
  }
  united &= viewportRect;
  if (united.isEmpty()) return QPixmap();
  QPixmap pixmap(united.size());
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  for (const QModelIndex& index : shown) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // visualRect() is in viewport coordinates; the shift moves the united area's corner to the
    // pixmap's origin. With the corner at (20, 40), a cell at (20, 60) is painted at (0, 20).
    option.rect = visualRect(index).translated(-united.topLeft());
    option.state |= QStyle::State_Selected;
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
  return pixmap;
}

// Puts back the name closeEditor() stored in m_oldName, because the delegate may already have
// committed the refused text to the item. The editor is closed before the box opens, so the box
// does not take the focus from an editor still in use.
void GammaTree::refuse(QTreeWidgetItem* item, QWidget* editor, QAbstractItemDelegate::EndEditHint hint,
                       const QString& text) {
  item->setText(0, m_oldName);
  QTreeWidget::closeEditor(editor, hint);
  warn(this, text);
}

// Decides a rename in this order: cancelled or empty, unchanged, taken by a sibling, taken in the
// name source, accepted. Only the last case changes the gamma and emits sigItemRename, with the
// old name and the gamma that already bears the new one.
void GammaTree::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTreeWidgetItem* item = currentItem();
  BaseGammaData* gamma = gammaeditor::gammaOfItem(item);
  // An item without a gamma has no name to check, so the base class alone closes its editor.
  if (gamma == nullptr) {
    QTreeWidget::closeEditor(editor, hint);
    return;
  }
  m_oldName = gamma->name();
  const auto* edit = qobject_cast<QLineEdit*>(editor);
  // The line edit is asked first, since it holds what was typed whether or not it was committed.
  const QString text = edit != nullptr ? edit->text() : item->text(0);
  if (hint == QAbstractItemDelegate::RevertModelCache || text.isEmpty()) {
    item->setText(0, m_oldName);
    QTreeWidget::closeEditor(editor, hint);
    return;
  }
  // An unchanged name must leave before the name source is asked: that list can contain this
  // gamma's own name, and the gamma would then be refused its own name.
  if (text == m_oldName) {
    QTreeWidget::closeEditor(editor, hint);
    return;
  }
  if (QTreeWidgetItem* root = topLevelItem(0)) {
    for (int i = 0; i < root->childCount(); ++i) {
      QTreeWidgetItem* child = root->child(i);
      if (child == item) continue;
      if (child->text(0) == text) {
        const QString sibling = child->text(0);
        refuse(item, editor, hint, QStringLiteral("\"%1\" already exists.").arg(sibling));
        return;
      }
    }
  }
  // The source is optional; when none is set, only the siblings are compared.
  if (m_lutNames && m_lutNames().contains(text)) {
    refuse(item, editor, hint, QStringLiteral("The name already exists.\nPlease specify another name."));
    return;
  }
  QTreeWidget::closeEditor(editor, hint);
  // Set again after closing, so that the item shows the checked text whatever the editor
  // committed.
  item->setText(0, text);
  gamma->setName(text);
  emit sigItemRename(m_oldName, gamma);
}

void GammaTree::commitData(QWidget* editor) { QTreeWidget::commitData(editor); }

// --------------------------------------------------------- GammaGroupTable

GammaGroupTable::GammaGroupTable(QWidget* parent) : QTableWidget(parent) {}

GammaGroupTable::~GammaGroupTable() = default;

void GammaGroupTable::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) emit sigDelPressed();
  QTableWidget::keyPressEvent(event);
}

// Relies on the delegate committing before it closes: the text is read from the cell, not from the
// editor. After Escape nothing was committed, so the cell still holds the old text and the same
// path changes nothing.
void GammaGroupTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const int row = currentRow();
  QTableWidgetItem* nameCell = item(row, 0);
  // Column 0 carries the GroupData of its row in Qt::UserRole, whichever column was edited. With
  // no current row, item() gives null and group stays null.
  auto* group = nameCell != nullptr ? qobject_cast<GroupData*>(nameCell->data(Qt::UserRole).value<QObject*>()) : nullptr;
  QTableWidgetItem* cell = currentItem();
  if (group == nullptr || cell == nullptr) {
    QTableWidget::closeEditor(editor, hint);
    return;
  }
  m_oldName = group->name();
  // Comments need not be unique or filled, so column 1 skips the checks below.
  if (cell->column() == 1) {
    group->setComment(cell->text());
    QTableWidget::closeEditor(editor, hint);
    return;
  }
  const QString text = cell->text();
  if (text.isEmpty()) {
    cell->setText(m_oldName);
    QTableWidget::closeEditor(editor, hint);
    return;
  }
  for (int r = 0; r < rowCount(); ++r) {
    if (r == row) continue;
    const QTableWidgetItem* other = item(r, 0);
    if (other != nullptr && other->text() == text) {
      // The cell already shows the refused text, so it is reset before the editor closes and the
      // message opens.
      cell->setText(m_oldName);
      QTableWidget::closeEditor(editor, hint);
      warn(this, QStringLiteral("\"%1\" already exists.").arg(text));
      return;
    }
  }
  QTableWidget::closeEditor(editor, hint);
  group->setName(cell->text());
  // Sorting comes last because it moves rows: row may afterwards name another group.
  sortItems(0, Qt::AscendingOrder);
}

void GammaGroupTable::commitData(QWidget* editor) { QTableWidget::commitData(editor); }

// ----------------------------------------------------- GammaGroupItemTable

GammaGroupItemTable::GammaGroupItemTable(QWidget* parent) : QTableWidget(parent) {
  setAcceptDrops(true);
  // In a scroll area the viewport receives the drag events, so it has to accept drops as well as
  // the table.
  viewport()->setAcceptDrops(true);
}

GammaGroupItemTable::~GammaGroupItemTable() = default;

void GammaGroupItemTable::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) emit sigDelPressed();
  QTableWidget::keyPressEvent(event);
}

// Serves enter and move alike, since QDragEnterEvent derives from QDragMoveEvent. Only the format
// is tested here; which gamma is meant is settled at the drop.
void GammaGroupItemTable::acceptGammaDrag(QDragMoveEvent* event) {
  if (event->mimeData() != nullptr && event->mimeData()->hasFormat(QString::fromLatin1(gammaeditor::kGammaMime))) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void GammaGroupItemTable::dragEnterEvent(QDragEnterEvent* event) { acceptGammaDrag(event); }

void GammaGroupItemTable::dragMoveEvent(QDragMoveEvent* event) { acceptGammaDrag(event); }

// Only a drag that started in the gamma tree names a gamma, and only when
// its payload is the identity of one of the root's children.
void GammaGroupItemTable::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  const QString format = QString::fromLatin1(gammaeditor::kGammaMime);
  if (mime == nullptr || !mime->hasFormat(format)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  BaseGammaData* gamma = nullptr;
  // The source must be the tree itself, because an address from elsewhere says nothing about its
  // items. In that case the drop is still accepted and gamma stays null.
  if (m_tree != nullptr && event->source() == m_tree) {
    gamma = gammaeditor::gammaOfItem(m_tree->rootChildForPayload(mime->data(format)));
  }
  // Either argument can be null: the item when the drop lands beside the cells, the gamma when the
  // payload names none.
  emit sigItemChange(itemAt(event->position().toPoint()), gamma);
}

void GammaGroupItemTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTableWidget::closeEditor(editor, hint);
  const int row = currentRow();
  const QTableWidgetItem* nameCell = item(row, 1);
  auto* gamma = nameCell != nullptr ? qobject_cast<BaseGammaData*>(nameCell->data(Qt::UserRole).value<QObject*>()) : nullptr;
  const QTableWidgetItem* cell = currentItem();
  if (gamma != nullptr && cell != nullptr) gamma->setComment(cell->text());
}

// ----------------------------------------------------------- FreeEditTable

FreeEditTable::FreeEditTable(QWidget* parent) : QTableWidget(parent) {}

FreeEditTable::~FreeEditTable() = default;

void FreeEditTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const auto* spin = qobject_cast<QDoubleSpinBox*>(editor);
  // The value is read before the base class closes and gives up the editor. An editor that is no
  // spin box reports 0.
  const double value = spin != nullptr ? spin->value() : 0;
  QTableWidget::closeEditor(editor, hint);
  emit sigEditFreeTable(value, currentIndex());
}

// -------------------------------------------------------- TreeItemDelegate

TreeItemDelegate::TreeItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void TreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (index.column() != 0 || index.data(gammaeditor::kKindRole).toInt() != 2) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  painter->save();
  if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
    // The fill covers the whole cell before the shift. With a cell starting at 20, the base class
    // paints from 39 on, and pixels 20 to 38 show this colour instead of a gap.
    painter->fillRect(option.rect, QColor(0, 120, 216));
  }
  painter->translate(19, 0);
  QStyledItemDelegate::paint(painter, option, index);
  // The painter is shared with the cells drawn next, so the shift must not outlive this one.
  painter->restore();
}

QWidget* TreeItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* edit = qobject_cast<QLineEdit*>(editor); edit != nullptr && index.column() == 0) {
    setPattern(edit, kNamePattern);
    // Without an input method, text cannot be composed past the ASCII set the pattern allows.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
  }
  return editor;
}

// ------------------------------------------------------- TableItemDeleGate

TableItemDeleGate::TableItemDeleGate(QObject* parent, int kind) : QStyledItemDelegate(parent), m_kind(kind) {}

QWidget* TableItemDeleGate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  auto* edit = qobject_cast<QLineEdit*>(editor);
  if (edit == nullptr) return editor;
  edit->setAttribute(Qt::WA_InputMethodEnabled, false);
  // The entry table keeps its gamma names one column further right, so its name and comment
  // columns are 1 and 2 instead of 0 and 1.
  const int nameColumn = m_kind == 0 ? 0 : 1;
  const int commentColumn = m_kind == 0 ? 1 : 2;
  if (index.column() == nameColumn) setPattern(edit, kNamePattern);
  if (index.column() == commentColumn) setPattern(edit, kCommentPattern);
  return editor;
}

// --------------------------------------------------- FreeTableItemDelegate

FreeTableItemDelegate::FreeTableItemDelegate(QObject* parent, CurrentGamma currentGamma)
    : QStyledItemDelegate(parent), m_currentGamma(std::move(currentGamma)) {}

// Builds the spin box for one knot: column 0 edits the input, other columns the output. Range and
// step follow the current gamma's mode and units at the time the editor opens.
QWidget* FreeTableItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const {
  auto* spin = new QDoubleSpinBox(parent);
  GammaData* gamma = m_currentGamma ? m_currentGamma() : nullptr;
  if (index.column() == 0) {
    if (gamma != nullptr) {
      const std::pair<double, double> range = gamma->userGamma().getXRange(index.row());
      // The two limits are dressed as knots with output 0, so that the conversion used for shown
      // knots also brings them into display units. If it does not return two knots, the spin box
      // keeps its default range.
      CUserGamma::Knots ends{{range.first, 0}, {range.second, 0}};
      const CUserGamma::Knots shown = gamma->userGamma().knotsPosToDisp(ends, gamma->showNits());
      if (shown.size() == 2) {
        spin->setMinimum(shown[0].first);
        spin->setMaximum(shown[1].first);
      }
    } else {
      spin->setMinimum(0);
      spin->setMaximum(100);
    }
    // Without a gamma: two decimals, as the log and look modes show inputs.
    const bool linear = gamma != nullptr && gamma->conf().mode == 0;
    // Changing the decimals rounds the limits again: with one decimal, a maximum of 12.34 becomes
    // 12.3.
    spin->setDecimals(linear ? 1 : 2);
    spin->setSingleStep(linear ? 0.1 : 0.01);
  } else {
    const bool nits = gamma != nullptr && gamma->showNits();
    spin->setMinimum(0);
    spin->setMaximum(nits ? 6500 : 400);
    spin->setDecimals(nits ? 1 : 2);
    spin->setSingleStep(nits ? 0.1 : 0.01);
  }
  // Connected last, so that setting the range above cannot emit a value nobody entered.
  connect(spin, &QDoubleSpinBox::valueChanged, this, &FreeTableItemDelegate::slotEditorValueChanged);
  return spin;
}

// Passes on changes while the spin box is still open; FreeEditTable::closeEditor() reports the
// value once more, with its cell, at the end.
void FreeTableItemDelegate::slotEditorValueChanged(double dValue) { emit sigEditFreeTable(dValue); }
