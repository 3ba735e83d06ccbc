/*
 * Measures whether the text in a running widget tree can be read and has room, for tests that pass
 * a root widget and collect failure lines. Two measures serve this: contrast, taken from the
 * pixels of a window grab, and width, computed from fonts, style rectangles and size hints without
 * looking at pixels. The check functions first let pending events run, then walk the root and its
 * descendants, skip what is not on show, and hand each widget to a helper for its kind. The
 * helpers share no state beyond the caller's failure list and a running count passed by reference.
 * That count goes up whether or not the text passes, so a caller can tell "nothing wrong" from
 * "nothing looked at".
 */
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "CommonUi/ctimecodebox.h"
#include "SightTests.h"
#include "cmainwindow.h"

namespace sighttest {

namespace {

// Turns an 8-bit sRGB channel into linear light from 0 to 1. The straight piece covers codes 0 to
// 10 (10 / 255 is about 0.0392, just under the limit); from 11 up the power curve applies.
double channel(int code) {
  const double c = code / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QString rgbText(const QColor& c) { return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

// Measures the part of the widget a person sees (rect in the widget's
// coordinates); false when too little of it shows.
bool measure(QWidget* widget, const QRect& rect, Legibility& result) {
  // Only the bounding box of the visible region is used, so a widget covered in its middle is
  // still measured over the whole box. Below 6 pixels either way the function gives up and leaves
  // result as it was.
  const QRect shown = widget->visibleRegion().boundingRect().intersected(rect);
  if (shown.width() < 6 || shown.height() < 6) return false;
  QWidget* top = widget->window();
  // The grab is taken from the window, not the widget, so a background painted by a parent is in
  // the picture. That is why the corner has to be mapped to window coordinates first.
  const QPoint at = widget->mapTo(top, shown.topLeft());
  // legibilityOf reads each pixel as a 32-bit value, so the image must be in a 32-bit format
  // before it goes there.
  const QImage grab = top->grab(QRect(at, shown.size())).toImage().convertToFormat(QImage::Format_RGB32);
  result = legibilityOf(grab);
  return true;
}

void note(QStringList& failures, const QString& where, QWidget* widget, const QString& text, const Legibility& seen) {
  failures << QStringLiteral("%1: %2 %3 '%4' %5:1 (text %6 on %7)")
                  .arg(where, QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text)
                  .arg(seen.ratio, 0, 'f', 2)
                  .arg(rgbText(seen.text), rgbText(seen.background));
}

// The button's style option as the button gives it to its style when it
// paints (QPushButton keeps its own filler protected).
QStyleOptionButton buttonOption(const QPushButton* button) {
  // The style works out the contents rectangle from this option, so flags that change the frame or
  // add a menu arrow have to match the real button, or checkLabelsFit would compare against the
  // wrong room.
  QStyleOptionButton option;
  option.initFrom(button);
  option.features = QStyleOptionButton::None;
  if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
  if (button->menu() != nullptr) option.features |= QStyleOptionButton::HasMenu;
  if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
  if (button->isDown()) option.state |= QStyle::State_Sunken;
  // Raised is set only for a button that is neither checked nor down. One that is both gets On and
  // Sunken together.
  if (button->isChecked()) {
    option.state |= QStyle::State_On;
  } else if (!button->isDown()) {
    option.state |= QStyle::State_Raised;
  }
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  return option;
}

// text without its mnemonic marks ("&x" shows x underlined, "&&" one "&").
QString shownText(const QString& given) {
  QString text;
  for (qsizetype i = 0; i < given.size(); ++i) {
    // Steps over the mark and lets the next line add the character after it. "&Cut && Paste" gives
    // "Cut & Paste": the first mark is dropped, and of the pair only the second is added. A mark
    // that ends the text has nothing after it and is kept.
    if (given[i] == QLatin1Char('&') && i + 1 < given.size()) ++i;
    text += given[i];
  }
  return text;
}

// The width of the widest line of text in metrics.
int linesWidth(const QFontMetrics& metrics, const QString& text) {
  // An empty text splits into one empty line, so the answer is 0 and not an error.
  int width = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
  return width;
}

// The width the style draws the label in: each line of the text without
// its mnemonic marks, and the icon with the 4 pixels the style leaves
// between icon and text.
int labelWidth(const QPushButton* button) {
  const QString text = shownText(button->text());
  int width = linesWidth(QFontMetrics(button->font()), text);
  if (!button->icon().isNull()) {
    // actualSize can be smaller than the icon size asked for, and it is the drawn size that takes
    // up room. A text 50 pixels wide with a 16 pixel icon needs 50 + 16 + 4 = 70; the icon alone
    // needs 16.
    width += button->icon().actualSize(button->iconSize()).width();
    if (!text.isEmpty()) width += 4;
  }
  return width;
}

// True when a scroll area holds the widget: the parts it does not show
// are a scroll away.
bool scrolled(const QWidget* widget) {
  for (const QWidget* w = widget->parentWidget(); w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    // Being a descendant of the scroll area is not enough: the chain must pass through its
    // viewport. A table's header is a child of the table but not of its viewport, so it does not
    // count as scrolled by that table.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    if (area != nullptr && area->viewport() == w) return true;
  }
  return false;
}

// True when the part of the window that holds the widget (a panel's dock
// behind the front page of its tab group) is out of sight as a whole.
bool parked(const QWidget* widget) {
  // Climbs to the ancestor sitting directly under the window and judges that one alone. A label in
  // a dock is thus skipped when the whole dock is out of sight, but is still checked when only the
  // label itself is covered. A window is not parked, whatever it shows.
  const QWidget* part = widget;
  while (part->parentWidget() != nullptr && !part->parentWidget()->isWindow()) part = part->parentWidget();
  return !part->isWindow() && part->visibleRegion().isEmpty();
}

// The part of text (a rectangle of the widget) hidden from sight by the
// widget's parents or siblings, in pixels across; 0 when a scroll area
// holds the widget.
int hiddenWidth(QWidget* widget, const QRect& text) {
  if (scrolled(widget)) return 0;
  // What is left after taking the visible region away is measured by its bounding box. Text from 0
  // to 80 in a widget that shows only up to 60 gives 20. A strip hidden along the whole length of
  // the text gives the full width, however thin it is, so cuts from above or below are reported
  // too.
  const QRegion hidden = QRegion(text) - widget->visibleRegion();
  return hidden.isEmpty() ? 0 : hidden.boundingRect().width();
}

// Callers use needed and room for heights as well as widths; more is appended after the numbers to
// say which measure or which cell is meant.
void noteCut(QStringList& failures, const QString& where, const QWidget* widget, const QString& text, int needed,
             int room, const QString& more = {}) {
  failures << QStringLiteral("%1: %2 %3 '%4' needs %5 px, has %6 px%7")
                  .arg(where, QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text)
                  .arg(needed)
                  .arg(room)
                  .arg(more);
}

// A label's text against its contents rectangle (less its margin and
// indent), and inside the part of the label that shows.
void checkLabel(QLabel* label, const QString& where, QStringList& failures, int& measured) {
  const QString given = label->text();
  // A label showing a pixmap, or only blanks, has no text to judge and is left out of the count.
  if (given.trimmed().isEmpty() || !label->pixmap().isNull()) return;
  const QFontMetrics metrics(label->font());
  const int margin = label->margin();
  QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
  int indent = label->indent();
  // A negative indent means that none was set. QLabel then uses half the width of an "x" if it has
  // a frame, and nothing if it has not.
  if (indent < 0 && label->frameWidth() > 0) indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2;
  // The indent is taken off both sides. Contents 100 wide with margin 2 and indent 4 leave 100 - 4
  // - 8 = 88 pixels.
  if (indent > 0) room.adjust(indent, 0, -indent, 0);
  ++measured;
  if (label->wordWrap()) {
    // Wrapped text gives way in width and grows downwards, so the question is what height it needs
    // at the label's present width. The check ends here for such labels, without the width and
    // sight tests below.
    const int needed = label->heightForWidth(label->width());
    if (needed > label->height())
      noteCut(failures, where, label, given, needed, label->height(), QStringLiteral(" in height (wrapped)"));
    return;
  }
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(given));
  QSize needed;
  if (rich) {
    QTextDocument document;
    document.setDefaultFont(label->font());
    // A QTextDocument has a margin of its own by default, which would be added to the measured
    // size. Fractions are rounded up below, so part of a pixel counts as a whole one.
    document.setDocumentMargin(0);
    document.setHtml(given);
    needed = QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
  } else {
    // QLabel treats "&" as a mnemonic mark only when it has a buddy; without one the character is
    // drawn and has to be counted.
    const QString text = label->buddy() != nullptr ? shownText(given) : given;
    needed = QSize(linesWidth(metrics, text), metrics.height() * int(text.count(QLatin1Char('\n')) + 1));
  }
  if (needed.width() > room.width()) {
    noteCut(failures, where, label, given, needed.width(), room.width());
    return;
  }
  // Places the text where the label's alignment and layout direction put it, since which end of
  // the label is covered decides whether the text suffers. The size is first cut to the room; a
  // text too tall for it is therefore not reported for its height.
  const QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                         needed.boundedTo(room.size()), room);
  // Reached only when the text fits the label, so a failure here means something outside the label
  // hides it. With 80 needed and 20 hidden the line reads "needs 80 px, has 60 px in sight".
  if (const int hidden = hiddenWidth(label, text); hidden > 0)
    noteCut(failures, where, label, given, needed.width(), needed.width() - hidden, QStringLiteral(" in sight"));
}

// A check box's or radio button's text (and icon) against the style's
// contents rectangle beside its indicator, and inside what shows of it.
void checkToggle(QAbstractButton* button, QStyle::SubElement contents, const QString& where, QStringList& failures,
                 int& measured) {
  if (button->text().trimmed().isEmpty()) return;
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  option.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
  // contents must be the sub-element that belongs to the button's own kind, because the style
  // leaves room for a different indicator in each. checkTextsFit picks the matching one.
  const QRect room = button->style()->subElementRect(contents, &option, button);
  int needed = linesWidth(QFontMetrics(button->font()), shownText(button->text()));
  if (!button->icon().isNull()) needed += button->icon().actualSize(button->iconSize()).width() + 4;
  ++measured;
  if (needed > room.width()) {
    noteCut(failures, where, button, button->text(), needed, room.width());
    return;
  }
  const QRect text(room.left(), room.top(), needed, room.height());
  if (const int hidden = hiddenWidth(button, text); hidden > 0)
    noteCut(failures, where, button, button->text(), needed, needed - hidden, QStringLiteral(" in sight"));
}

// Every shown section of a horizontal header against the size the style
// gives a section with its text (its sort arrow where it shows one).
void checkHeader(QHeaderView* header, const QString& where, QStringList& failures, int& measured) {
  const QAbstractItemModel* model = header->model();
  if (model == nullptr || header->orientation() != Qt::Horizontal) return;
  // Goes by logical index, which is what the model, isSectionHidden and sectionSize all take, so
  // the result does not depend on the order the user has dragged the columns into.
  for (int logical = 0; logical < header->count(); ++logical) {
    if (header->isSectionHidden(logical)) continue;
    const QString text = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    if (text.trimmed().isEmpty()) continue;
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = logical;
    option.text = text;
    option.orientation = Qt::Horizontal;
    // A model may give a section its own font. The metrics must come from that font, as the style
    // computes the text's size from them and not from the header's font.
    const QVariant font = model->headerData(logical, Qt::Horizontal, Qt::FontRole);
    QFont shownFont = font.canConvert<QFont>() ? qvariant_cast<QFont>(font) : header->font();
    option.fontMetrics = QFontMetrics(shownFont);
    option.icon = qvariant_cast<QIcon>(model->headerData(logical, Qt::Horizontal, Qt::DecorationRole));
    // The style adds width for the arrow only when the option carries one, so the sorted column
    // needs more room than the same text elsewhere. Ascending maps to SortDown, as QHeaderView
    // does itself.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
      option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                               : QStyleOptionHeader::SortUp;
    const int needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
    const int room = header->sectionSize(logical);
    ++measured;
    if (needed > room) noteCut(failures, where, header, text, needed, room, QStringLiteral(" (header section)"));
  }
}

// The tool tip a person gets resting the mouse on a cell.
QString cellToolTip(QAbstractItemView* view, const QRect& cell) {
  const QPoint at = cell.center();
  // The event wants the same point twice, in viewport and in screen coordinates. sendEvent
  // delivers it at once, so the view's answer can be read from QToolTip on return without waiting
  // for a hover delay.
  QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
  QToolTip::hideText();
  QCoreApplication::sendEvent(view->viewport(), &event);
  const QString shown = QToolTip::text();
  QToolTip::hideText();
  return shown;
}

// The cells of a table or tree that show (up to a screenful): each text
// fits the room of its cell as its delegate lays it out, or its tool tip
// shows it whole.
void checkCells(QAbstractItemView* view, const QString& where, QStringList& failures, int& measured) {
  const QAbstractItemModel* model = view->model();
  if (model == nullptr) return;
  auto* tree = qobject_cast<QTreeView*>(view);
  std::vector<QModelIndex> rows;  // the first cell of each row shown
  // Gathers rows in the order they appear on screen: a row, then its children if the tree has it
  // expanded. It calls itself, hence the std::function. The limit of 60 counts over all levels
  // together, not for each parent.
  const std::function<void(const QModelIndex&)> collect = [&](const QModelIndex& parent) {
    for (int row = 0; row < model->rowCount(parent) && rows.size() < 60; ++row) {
      const QModelIndex first = model->index(row, 0, parent);
      // The cast relies on the caller passing either a table or a tree, which checkTextsFit makes
      // sure of. Another kind of item view would need its own branch here.
      if (tree != nullptr ? tree->isRowHidden(row, parent) : static_cast<QTableView*>(view)->isRowHidden(row))
        continue;
      rows.push_back(first);
      if (tree != nullptr && tree->isExpanded(first)) collect(first);
    }
  };
  collect(QModelIndex());
  const QRect shown = view->viewport()->rect();
  for (const QModelIndex& first : rows) {
    for (int column = 0; column < model->columnCount(first.parent()); ++column) {
      const QModelIndex index = first.siblingAtColumn(column);
      const QString text = index.data(Qt::DisplayRole).toString();
      const QRect cell = view->visualRect(index);
      // visualRect is empty for cells the view does not lay out, such as those in hidden columns.
      // Cells scrolled out of the viewport are skipped as well.
      if (text.trimmed().isEmpty() || cell.isEmpty() || !shown.intersects(cell)) continue;
      QStyleOptionViewItem option;
      option.initFrom(view->viewport());
      // Keeps the measurement the same whether or not the view happens to have the focus.
      option.state &= ~QStyle::State_HasFocus;
      option.font = view->font();
      option.fontMetrics = QFontMetrics(option.font);
      // A view with no icon size set reports an invalid one; the style's small icon size then
      // takes its place, so that cells with icons are measured with the icon's width.
      option.decorationSize = view->iconSize().isValid()
                                  ? view->iconSize()
                                  : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view),
                                          view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view));
      option.decorationPosition = QStyleOptionViewItem::Left;
      option.decorationAlignment = Qt::AlignCenter;
      option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
      option.textElideMode = view->textElideMode();
      option.rect = cell;
      option.widget = view;
      // The delegate's hint covers its margins and icon besides the text, so it is compared with
      // the whole cell and not with a text rectangle.
      const int needed = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
      ++measured;
      if (needed <= cell.width()) continue;
      const QString tip = cellToolTip(view, cell);
      // The tip may say more than the cell, but must contain the cell's text unbroken. A cell that
      // needs 140 and has 90 passes with such a tip and fails with an empty one.
      if (!tip.contains(text))
        noteCut(failures, where, view, text, needed, cell.width(),
                QStringLiteral(" (cell %1,%2; tool tip '%3')").arg(index.row()).arg(column).arg(tip));
    }
  }
}

}  // namespace

// The weights add up to 1, so black gives 0 and white gives 1.
double relativeLuminance(const QColor& colour) {
  return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

// The order of the arguments does not matter. Black and white give 1.05 / 0.05 = 21, the largest
// possible value, and two equal colours give 1.
double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Legibility legibilityOf(const QImage& grab) {
  Legibility result;
  if (grab.isNull()) return result;
  QHash<QRgb, int> counts;
  for (int y = 0; y < grab.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(grab.constScanLine(y));
    // The top byte of an RGB32 pixel carries no colour. Setting it to one value keeps pixels of
    // the same colour under one key.
    for (int x = 0; x < grab.width(); ++x) ++counts[line[x] | 0xFF000000u];
  }
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  }
  result.background = QColor(background);
  const double backgroundLuminance = relativeLuminance(result.background);
  // Colours by luminance distance from the background, farthest first; the
  // text is the colour at which three pixels have been reached.
  std::vector<std::pair<double, QRgb>> byDistance;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    byDistance.emplace_back(std::abs(relativeLuminance(QColor(it.key())) - backgroundLuminance), it.key());
  }
  // Distance is absolute, so light text on dark and dark text on light are both found.
  std::sort(byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  int reached = 0;
  result.text = result.background;
  for (const auto& [distance, colour] : byDistance) {
    // Adds up pixels over several colours, so one or two stray pixels do not decide the text
    // colour. With 2 black and 5 dark grey pixels on white, black brings the sum to 2 and dark
    // grey to 7, so dark grey is taken. A grab of one colour ends with text equal to background
    // and ratio 1.
    reached += counts.value(colour);
    result.text = QColor(colour);
    if (reached >= 3) break;
  }
  result.ratio = contrastRatio(result.background, result.text);
  return result;
}

// Grabs the widget's full rectangle, unlike measure, which first trims it to what is visible.
QImage seenGrab(QWidget* widget) {
  QWidget* top = widget->window();
  return top->grab(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()))
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

int checkReadable(QWidget* root, const QString& where, QStringList& failures) {
  // Lets pending layout and show events take effect, as geometry and visible regions may be out of
  // date before that.
  QCoreApplication::processEvents();
  int measured = 0;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  // findChildren does not return the root itself, so it is added by hand.
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (!widget->isVisible() || !widget->isEnabled()) continue;
    QString text;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      text = button->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      text = combo->currentText();
    } else if (qobject_cast<CTimecodeBox*>(widget) != nullptr) {
      // This word gets the read-out past the blank test below and stands for it in a failure line;
      // the contrast still comes from the pixels.
      text = QStringLiteral("timecode");
    } else if (auto* table = qobject_cast<QTableView*>(widget)) {
      // The cells a person sees, up to a screenful.
      const QAbstractItemModel* model = table->model();
      if (model == nullptr) continue;
      int cells = 0;
      // Only cells really measured count towards 40, so empty, hidden or cut-off cells do not use
      // up the limit.
      for (int row = 0; row < model->rowCount() && cells < 40; ++row) {
        for (int column = 0; column < model->columnCount() && cells < 40; ++column) {
          const QModelIndex index = model->index(row, column);
          const QString cellText = model->data(index, Qt::DisplayRole).toString().trimmed();
          if (cellText.isEmpty() || table->isRowHidden(row) || table->isColumnHidden(column)) continue;
          const QRect cell = table->visualRect(index);
          // A row cut off at the table's edge shows no text unless the band
          // of its line (centred in the cell) is in sight.
          const int line = table->fontMetrics().height();
          const QRect textBand(cell.left(), cell.center().y() - line / 2, cell.width(), line);
          const QRect inSight = table->viewport()->visibleRegion().boundingRect();
          // For a cell from y 90, 30 high, with a 16 pixel line, the centre is 104 and the band
          // covers 96 to 111. A viewport 105 pixels high shows 9 of those 16 rows, so the cell is
          // skipped; measuring it could take half-cut letters for the text colour.
          if (inSight.intersected(textBand).height() < textBand.height()) continue;
          Legibility seen;
          // visualRect gives viewport coordinates, so the viewport, and not the table, has to be
          // the widget measured.
          if (!measure(table->viewport(), cell, seen)) continue;
          ++cells;
          ++measured;
          if (seen.ratio < 4.5) note(failures, where, table, cellText, seen);
        }
      }
      // The table has been dealt with cell by cell and must not be measured again as one area.
      continue;
    }
    if (text.trimmed().isEmpty()) continue;
    Legibility seen;
    if (!measure(widget, widget->rect(), seen)) continue;
    ++measured;
    if (seen.ratio < 4.5) note(failures, where, widget, text, seen);
  }
  return measured;
}

int checkLabelsFit(QWidget* root, const QString& where, QStringList& failures, QStringList* measuredNames) {
  QCoreApplication::processEvents();
  int measured = 0;
  QList<QPushButton*> buttons = root->findChildren<QPushButton*>();
  if (auto* self = qobject_cast<QPushButton*>(root)) buttons.prepend(self);
  for (QPushButton* button : buttons) {
    if (!button->isVisible() || button->text().trimmed().isEmpty()) continue;
    const QStyleOptionButton option = buttonOption(button);
    QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // The menu arrow is drawn within the contents rectangle, so its width is not available to the
    // label.
    if (button->menu() != nullptr)
      room.setWidth(room.width() - button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button));
    const int needed = labelWidth(button);
    ++measured;
    // The name is recorded before the verdict, so the list holds buttons that fit as well as those
    // that do not, and an empty entry for a button without an object name.
    if (measuredNames != nullptr) measuredNames->append(button->objectName());
    if (needed > room.width()) {
      failures << QStringLiteral("%1: %2 %3 '%4' needs %5 px, has %6 px (button %7x%8)")
                      .arg(where, QString::fromLatin1(button->metaObject()->className()), button->objectName(),
                           button->text())
                      .arg(needed)
                      .arg(room.width())
                      .arg(button->width())
                      .arg(button->height());
    }
  }
  return measured;
}

int checkTextsFit(QWidget* root, const QString& where, QStringList& failures) {
  QCoreApplication::processEvents();
  int measured = 0;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    // Unlike checkReadable, this keeps disabled widgets, since their text can be cut all the same.
    if (!widget->isVisible() || parked(widget)) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      checkLabel(label, where, failures, measured);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      checkToggle(check, QStyle::SE_CheckBoxContents, where, failures, measured);
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      checkToggle(radio, QStyle::SE_RadioButtonContents, where, failures, measured);
    } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
      // The headers of tables and trees are child widgets, so this walk meets them on their own;
      // checkCells does not look at them.
      checkHeader(header, where, failures, measured);
    } else if (qobject_cast<QTableView*>(widget) != nullptr || qobject_cast<QTreeView*>(widget) != nullptr) {
      checkCells(static_cast<QAbstractItemView*>(widget), where, failures, measured);
    }
  }
  return measured;
}

void showEveryPanel(CMainWindow* window) {
  // Raising brings a dock to the front of its tab group, so where several share one, the last of
  // them in this order stays in front. Events run once, after the loop, so the pages raised in
  // between are not laid out one by one here.
  for (CDockContainer* dock : window->panelDocks()) {
    dock->show();
    dock->raise();
  }
  QCoreApplication::processEvents();
}

}  // namespace sighttest
