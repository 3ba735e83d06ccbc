#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "CommonUi/ctimecodebox.h"
#include "SightTests.h"
#include "cmainwindow.h"

namespace sighttest {

namespace {

double channel(int code) {
  const double c = code / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QString rgbText(const QColor& c) { return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

// Measures the part of the widget a person sees (rect in the widget's
// coordinates); false when too little of it shows.
bool measure(QWidget* widget, const QRect& rect, Legibility& result) {
  const QRect shown = widget->visibleRegion().boundingRect().intersected(rect);
  if (shown.width() < 6 || shown.height() < 6) return false;
  QWidget* top = widget->window();
  const QPoint at = widget->mapTo(top, shown.topLeft());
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
  QStyleOptionButton option;
  option.initFrom(button);
  option.features = QStyleOptionButton::None;
  if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
  if (button->menu() != nullptr) option.features |= QStyleOptionButton::HasMenu;
  if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
  if (button->isDown()) option.state |= QStyle::State_Sunken;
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

// The width the style draws the label in: each line of the text without
// its mnemonic marks, and the icon with the 4 pixels the style leaves
// between icon and text.
int labelWidth(const QPushButton* button) {
  const QFontMetrics metrics(button->font());
  // "&x" shows x underlined, "&&" one "&".
  QString text;
  const QString given = button->text();
  for (qsizetype i = 0; i < given.size(); ++i) {
    if (given[i] == QLatin1Char('&') && i + 1 < given.size()) ++i;
    text += given[i];
  }
  int width = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
  if (!button->icon().isNull()) {
    width += button->icon().actualSize(button->iconSize()).width();
    if (!text.isEmpty()) width += 4;
  }
  return width;
}

}  // namespace

double relativeLuminance(const QColor& colour) {
  return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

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
  std::sort(byDistance.begin(), byDistance.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  int reached = 0;
  result.text = result.background;
  for (const auto& [distance, colour] : byDistance) {
    reached += counts.value(colour);
    result.text = QColor(colour);
    if (reached >= 3) break;
  }
  result.ratio = contrastRatio(result.background, result.text);
  return result;
}

QImage seenGrab(QWidget* widget) {
  QWidget* top = widget->window();
  return top->grab(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()))
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

int checkReadable(QWidget* root, const QString& where, QStringList& failures) {
  QCoreApplication::processEvents();
  int measured = 0;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (!widget->isVisible() || !widget->isEnabled()) continue;
    QString text;
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      text = button->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      text = combo->currentText();
    } else if (qobject_cast<CTimecodeBox*>(widget) != nullptr) {
      text = QStringLiteral("timecode");
    } else if (auto* table = qobject_cast<QTableView*>(widget)) {
      // The cells a person sees, up to a screenful.
      const QAbstractItemModel* model = table->model();
      if (model == nullptr) continue;
      int cells = 0;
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
          if (inSight.intersected(textBand).height() < textBand.height()) continue;
          Legibility seen;
          if (!measure(table->viewport(), cell, seen)) continue;
          ++cells;
          ++measured;
          if (seen.ratio < 4.5) note(failures, where, table, cellText, seen);
        }
      }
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
    if (button->menu() != nullptr)
      room.setWidth(room.width() - button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button));
    const int needed = labelWidth(button);
    ++measured;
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

void showEveryPanel(CMainWindow* window) {
  for (CDockContainer* dock : window->panelDocks()) {
    dock->show();
    dock->raise();
  }
  QCoreApplication::processEvents();
}

}  // namespace sighttest
