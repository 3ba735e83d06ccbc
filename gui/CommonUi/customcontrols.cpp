#include "CommonUi/customcontrols.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QWheelEvent>

namespace {

const QString kFocusedSelection = QStringLiteral("rgb(0,120,216)");
const QString kUnfocusedSelection = QStringLiteral("rgb(38,87,128)");

}  // namespace

CustomButton::CustomButton(QWidget* parent) : QPushButton(parent) { setAutoDefault(true); }
CustomButton::~CustomButton() = default;
bool CustomButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

CustomToolButton::CustomToolButton() : QToolButton(nullptr) {}
CustomToolButton::~CustomToolButton() = default;
void CustomToolButton::mouseMoveEvent(QMouseEvent* /*event*/) { setCursor(Qt::ArrowCursor); }

CustomColorListView::CustomColorListView(QWidget* parent) : QListView(parent) {}
CustomColorListView::~CustomColorListView() = default;
void CustomColorListView::focusInEvent(QFocusEvent* /*event*/) {
  setStyleSheet(QStringLiteral("CustomColorListView {selection-background-color:%1;}").arg(kFocusedSelection));
}
void CustomColorListView::focusOutEvent(QFocusEvent* /*event*/) {
  setStyleSheet(QStringLiteral("CustomColorListView {selection-background-color:%1;}").arg(kUnfocusedSelection));
}

CustomColorTableView::CustomColorTableView(QWidget* parent) : QTableView(parent) {}
CustomColorTableView::~CustomColorTableView() = default;
void CustomColorTableView::focusInEvent(QFocusEvent* /*event*/) {
  setStyleSheet(QStringLiteral("CustomColorTableView {selection-background-color:%1;}").arg(kFocusedSelection));
}
void CustomColorTableView::focusOutEvent(QFocusEvent* /*event*/) {
  setStyleSheet(QStringLiteral("CustomColorTableView {selection-background-color:%1;}").arg(kUnfocusedSelection));
}

CustomColorTableWidget::CustomColorTableWidget(QWidget* parent) : QTableWidget(parent) {}
CustomColorTableWidget::~CustomColorTableWidget() = default;
void CustomColorTableWidget::focusInEvent(QFocusEvent* /*event*/) {
  setStyleSheet(QStringLiteral("CustomColorTableWidget {selection-background-color:%1;}").arg(kFocusedSelection));
}
void CustomColorTableWidget::focusOutEvent(QFocusEvent* /*event*/) {
  setStyleSheet(QStringLiteral("CustomColorTableWidget {selection-background-color:%1;}").arg(kUnfocusedSelection));
}

CustomComboBox::CustomComboBox(QWidget* parent) : QComboBox(parent) {}
CustomComboBox::~CustomComboBox() = default;
void CustomComboBox::wheelEvent(QWheelEvent* event) {
  if (hasFocus()) {
    QComboBox::wheelEvent(event);
  } else {
    event->ignore();
  }
}
void CustomComboBox::focusInEvent(QFocusEvent* /*event*/) { update(); }
void CustomComboBox::focusOutEvent(QFocusEvent* /*event*/) { update(); }

CustomComboBoxEx::CustomComboBoxEx(QWidget* parent) : CustomComboBox(parent) {}
CustomComboBoxEx::~CustomComboBoxEx() = default;

void adjustComboPopupHeight(QComboBox* combo) {
  if (combo == nullptr) return;
  auto* list = qobject_cast<QListView*>(combo->view());
  if (list == nullptr) return;
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QAbstractItemModel* model = combo->model();
  const int rows = model != nullptr ? model->rowCount() : 0;
  if (rows == 0) return;
  QStyleOptionViewItem option;
  option.initFrom(list);
  int height = 2;
  for (int row = 0; row < rows; ++row) {
    const QModelIndex index = model->index(row, 0);
    height += list->itemDelegateForIndex(index)->sizeHint(option, index).height() + 1;
  }
  if (list->parentWidget() != nullptr) list->parentWidget()->setFixedHeight(height);
}

customItemDelegate::customItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
customItemDelegate::~customItemDelegate() = default;

QWidget* customItemDelegate::tileAt(const QModelIndex& index) const {
  if (m_view == nullptr || !m_tileFor) return nullptr;
  return m_tileFor(index);
}

void customItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QWidget* tile = tileAt(index);
  if (tile == nullptr) return;  // no view, no clip item or no tile: nothing to host
  if (m_view->indexWidget(index) == nullptr) m_view->setIndexWidget(index, tile);
  QColor background(59, 59, 59);
  if (option.state.testFlag(QStyle::State_Selected)) {
    background = m_view->hasFocus() ? QColor(0, 120, 216) : QColor(38, 87, 128);
  }
  const auto* model = qobject_cast<const QStandardItemModel*>(index.model());
  if (QStandardItem* item = model != nullptr ? model->itemFromIndex(index) : nullptr) item->setBackground(QBrush(background));
  QStyleOptionViewItem copy(option);
  initStyleOption(&copy, index);
  copy.state = QStyle::State_None;
  // Only the cell's background: the tile draws the clip's name itself.
  copy.text.clear();
  copy.features &= ~QStyleOptionViewItem::HasDisplay;
  tile->style()->drawControl(QStyle::CE_ItemViewItem, &copy, painter, tile);
}

QSize customItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (QWidget* tile = tileAt(index)) return tile->size();
  return QStyledItemDelegate::sizeHint(option, index);
}
