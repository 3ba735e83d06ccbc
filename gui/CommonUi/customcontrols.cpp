/*
 * Small Qt widgets and helpers that change how stock controls react to focus, the wheel, tool tips
 * and sizing. Two event filters, each owned by the widget it serves, show the text of cut cells
 * and widen header sections. The list and table classes swap their selection colour through a
 * style sheet as focus comes and goes, and the combo box takes the wheel only with focus. The item
 * delegate hosts a ready-made widget in each cell for which its callback supplies one, and uses
 * that widget for both painting and size.
 */
#include "CommonUi/customcontrols.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

// customItemDelegate::paint repeats these two colours as QColor values; change them together.
const QString kFocusedSelection = QStringLiteral("rgb(0,120,216)");
const QString kUnfocusedSelection = QStringLiteral("rgb(38,87,128)");

// The tool tip of the view's cut cells (showCutCellTextAsToolTip), on the
// view's viewport before the view's own help handling.
class CutCellToolTip : public QObject {
 public:
  // The view is the parent, so the filter is deleted with it and m_view stays valid for the
  // filter's life.
  explicit CutCellToolTip(QAbstractItemView* view) : QObject(view), m_view(view) {}

  // Returning true ends the event here, so the view does not handle it as well. Other events and
  // cells with a tool tip of their own return false and go on as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || watched != m_view->viewport()) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = m_view->indexAt(help->pos());
    // A cell's own tool tip goes the usual way.
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid()) return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect cell = m_view->visualRect(index);
    if (!text.isEmpty() && isCut(index, text, cell)) {
      // Passing the cell's rectangle makes Qt hide the tip once the mouse leaves that cell.
      QToolTip::showText(help->globalPos(), text, m_view->viewport(), cell);
    } else {
      // Removes a tip still showing from a neighbouring cell when this one's text fits.
      QToolTip::hideText();
    }
    return true;
  }

 private:
  // The room the delegates leave the text: the focus frame's margin and a
  // pixel on either side, and the decoration and check box beside it.
  bool isCut(const QModelIndex& index, const QString& text, const QRect& cell) const {
    const QVariant fontData = index.data(Qt::FontRole);
    const QFont font = fontData.canConvert<QFont>() ? fontData.value<QFont>() : m_view->font();
    const QFontMetrics metrics(font);
    const int margin = m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1;
    int room = cell.width() - 2 * margin;
    if (index.data(Qt::DecorationRole).isValid()) {
      // Only the width is used below, so the fallback size can leave its height at 0.
      const QSize icon = m_view->iconSize().isValid()
                             ? m_view->iconSize()
                             : QSize(m_view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_view), 0);
      room -= icon.width() + 2 * margin;
    }
    if (index.data(Qt::CheckStateRole).isValid())
      room -= m_view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_view) + 2 * margin;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // The height counts for texts of several lines only; a single line is judged by its width
    // alone.
    return widest > room || (lines.size() > 1 && lines.size() * metrics.lineSpacing() > cell.height());
  }

  QAbstractItemView* m_view;
};

// Widens the sections of a header to their titles (keepHeaderTitlesWhole).
class HeaderTitlesWhole : public QObject {
 public:
  explicit HeaderTitlesWhole(QHeaderView* header) : QObject(header), m_header(header) {}

  // Runs when the header is shown and when its font or style changes, as these can alter the room
  // a title needs. It returns false so that the header still handles the event itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == m_header &&
        (type == QEvent::Show || type == QEvent::FontChange || type == QEvent::StyleChange)) {
      for (int logical = 0; logical < m_header->count(); ++logical) {
        if (m_header->isSectionHidden(logical)) continue;
        const int title = m_header->sectionSizeHint(logical);
        // Sections only grow here; one that is already wider than its title keeps its size.
        if (m_header->sectionSize(logical) < title) m_header->resizeSection(logical, title);
      }
    }
    return false;
  }

 private:
  QHeaderView* m_header;
};

}  // namespace

// The header owns the filter. Call this once per header, since another call would add another
// filter.
void keepHeaderTitlesWhole(QHeaderView* header) {
  if (header == nullptr) return;
  header->installEventFilter(new HeaderTitlesWhole(header));
}

void showCutCellTextAsToolTip(QAbstractItemView* view) {
  if (view == nullptr) return;
  // Tool tip events of an item view arrive at its viewport, so the filter sits there, and the
  // event's position already fits indexAt.
  view->viewport()->installEventFilter(new CutCellToolTip(view));
}

CustomButton::CustomButton(QWidget* parent) : QPushButton(parent) { setAutoDefault(true); }
CustomButton::~CustomButton() = default;
// The whole rectangle takes clicks, whatever shape the style gives the button.
bool CustomButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

CustomToolButton::CustomToolButton() : QToolButton(nullptr) {}
CustomToolButton::~CustomToolButton() = default;
void CustomToolButton::mouseMoveEvent(QMouseEvent* /*event*/) { setCursor(Qt::ArrowCursor); }

CustomColorListView::CustomColorListView(QWidget* parent) : QListView(parent) {}
CustomColorListView::~CustomColorListView() = default;
// setStyleSheet replaces the widget's whole sheet, so a sheet set on this widget from elsewhere
// lasts until the next focus change. The selector is the class name and must follow a rename. The
// base handler is not called.
void CustomColorListView::focusInEvent(QFocusEvent* /*event*/) {
  setStyleSheet(QStringLiteral("CustomColorListView {selection-background-color:%1;}").arg(kFocusedSelection));
}
void CustomColorListView::focusOutEvent(QFocusEvent* /*event*/) {
  setStyleSheet(QStringLiteral("CustomColorListView {selection-background-color:%1;}").arg(kUnfocusedSelection));
}

CustomColorTableView::CustomColorTableView(QWidget* parent) : QTableView(parent) {}
CustomColorTableView::~CustomColorTableView() = default;
// Works like the list view above; the sheet differs in its selector, which has to name this class.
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
    // Ignoring the event passes it to the parent, so a scroll area can scroll past the box without
    // changing its choice.
    event->ignore();
  }
}
// Focus changes just repaint the box; QComboBox's own focus handling is not run.
void CustomComboBox::focusInEvent(QFocusEvent* /*event*/) { update(); }
void CustomComboBox::focusOutEvent(QFocusEvent* /*event*/) { update(); }

CustomComboBoxEx::CustomComboBoxEx(QWidget* parent) : CustomComboBox(parent) {}
CustomComboBoxEx::~CustomComboBoxEx() = default;

// Fixes the popup's height so that all rows show without a scroll bar. The height is worked out
// once, so call this again after rows are added or removed. A combo whose view is not a QListView
// is left alone.
void adjustComboPopupHeight(QComboBox* combo) {
  if (combo == nullptr) return;
  auto* list = qobject_cast<QListView*>(combo->view());
  if (list == nullptr) return;
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QAbstractItemModel* model = combo->model();
  const int rows = model != nullptr ? model->rowCount() : 0;
  if (rows == 0) return;
  QStyleOptionViewItem option;
  // Gives the option the list's font and metrics, from which a delegate works out its size hint.
  option.initFrom(list);
  // Two pixels for the popup plus one per row: three rows of 20 give 2 + 3 * 21 = 65.
  int height = 2;
  for (int row = 0; row < rows; ++row) {
    const QModelIndex index = model->index(row, 0);
    height += list->itemDelegateForIndex(index)->sizeHint(option, index).height() + 1;
  }
  if (list->parentWidget() != nullptr) list->parentWidget()->setFixedHeight(height);
}

customItemDelegate::customItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
customItemDelegate::~customItemDelegate() = default;

// paint and sizeHint both ask here, so they agree on whether a cell has a tile. Null means no
// view, no callback, or nothing from the callback for this index.
QWidget* customItemDelegate::tileAt(const QModelIndex& index) const {
  if (m_view == nullptr || !m_tileFor) return nullptr;
  return m_tileFor(index);
}

void customItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QWidget* tile = tileAt(index);
  if (tile == nullptr) return;  // no view, no clip item or no tile: nothing to host
  // Attaches the tile the first time its cell is painted. From then on the view owns the widget,
  // and the check keeps later paints from setting it again.
  if (m_view->indexWidget(index) == nullptr) m_view->setIndexWidget(index, tile);
  QColor background(59, 59, 59);
  if (option.state.testFlag(QStyle::State_Selected)) {
    background = m_view->hasFocus() ? QColor(0, 120, 216) : QColor(38, 87, 128);
  }
  const auto* model = qobject_cast<const QStandardItemModel*>(index.model());
  // Stored in the item before initStyleOption runs, because that call reads the background from
  // the model into the copy. Models other than QStandardItemModel skip this step.
  if (QStandardItem* item = model != nullptr ? model->itemFromIndex(index) : nullptr) item->setBackground(QBrush(background));
  QStyleOptionViewItem copy(option);
  initStyleOption(&copy, index);
  // Clears the selected and focus states so that the style does not draw its own highlight over
  // the background chosen above.
  copy.state = QStyle::State_None;
  // Only the cell's background: the tile draws the clip's name itself.
  copy.text.clear();
  copy.features &= ~QStyleOptionViewItem::HasDisplay;
  tile->style()->drawControl(QStyle::CE_ItemViewItem, &copy, painter, tile);
}

QSize customItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cell takes the tile's current size; cells without a tile use the standard hint.
  if (QWidget* tile = tileAt(index)) return tile->size();
  return QStyledItemDelegate::sizeHint(option, index);
}
