/*
 * Lists the texts of the exposure offsets from -26 to +26 third stops once, at the first call, and
 * hands out that same list afterwards; offset n sits at index n + 26.
 */
#include "CommonUi/isotable.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// "-8 2/3" .. "-1/3", "0", "+1/3" .. "+8 2/3": a sign, the whole stops when
// not 0, a space and the third when there is one.
QStringList buildStepTexts() {
  QStringList texts;
  texts.reserve(53);
  for (int k = 0; k < 53; ++k) {
    const int thirds = k - 26;
    if (thirds == 0) {
      texts << QCoreApplication::translate("ExposureWidget", "0");
      continue;
    }
    // Splits the size of the offset into stops and thirds: k = 30 gives thirds = 4, so whole = 1,
    // part = 1 and the text "+1 1/3".
    const int whole = (thirds < 0 ? -thirds : thirds) / 3;
    const int part = (thirds < 0 ? -thirds : thirds) % 3;
    QString text = thirds < 0 ? QStringLiteral("-") : QStringLiteral("+");
    if (whole != 0) text += QString::number(whole);
    if (part != 0) {
      if (whole != 0) text += QLatin1Char(' ');
      text += QString::number(part) + QStringLiteral("/3");
    }
    texts << QCoreApplication::translate("ExposureWidget", text.toUtf8().constData());
  }
  return texts;
}

}  // namespace

const QStringList& exposureStepTexts() {
  static const QStringList texts = buildStepTexts();
  return texts;
}
