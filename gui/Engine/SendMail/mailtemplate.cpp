/*
 * Loads the mail templates from the program's resources and fills their placeholders. load
 * registers the resources before it reads, so callers need no set-up. closeRows fills one small
 * row template per path with fill, and its result is meant to go back into fill as markup, since
 * escaping it again would show the tags as text.
 */
#include "Engine/SendMail/mailtemplate.h"

#include <QFile>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void registerSendMailResources() { Q_INIT_RESOURCE(sendmail); }

namespace mailtemplate {

void initMailResources() {
  static const bool once = (registerSendMailResources(), true);
  (void)once;
}

QString load(const char* resource) {
  initMailResources();
  QFile file(QString::fromLatin1(resource));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

QString fill(const QString& text, const Values& values, const Values& markup) {
  Values all;
  for (const auto& [key, value] : values) all.append({key, value.toHtmlEscaped()});
  for (const auto& entry : markup) all.append(entry);
  QString out;
  out.reserve(text.size());
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype found = text.indexOf(QLatin1Char('$'), at);
    if (found < 0) {
      out += QStringView(text).mid(at);
      break;
    }
    out += QStringView(text).mid(at, found - at);
    const std::pair<QString, QString>* best = nullptr;
    for (const auto& entry : all) {
      if (entry.first.isEmpty() || !QStringView(text).mid(found).startsWith(entry.first)) continue;
      // With "$No" and "$NoMore" both given, the text "$NoMore" takes the second, whatever their
      // order in the list. For equal keys the first entry stays, so values win over markup.
      if (best == nullptr || entry.first.size() > best->first.size()) best = &entry;
    }
    if (best != nullptr) {
      out += best->second;
      at = found + best->first.size();
    } else {
      // A "$" that begins no known placeholder is copied as it is, and the search goes on right
      // after it.
      out += QLatin1Char('$');
      at = found + 1;
    }
  }
  return out;
}

QString closeRows(const QStringList& sourcePaths) {
  static const QString kRow =
      QStringLiteral("<tr><td class=\"item_left\">$No</td><td class=\"item_right\">$SourceFileName</td></tr>");
  QString rows;
  for (qsizetype i = 0; i < sourcePaths.size(); ++i) {
    rows += fill(kRow, {{QStringLiteral("$No"), QString::number(i + 1)},
                        {QStringLiteral("$SourceFileName"), sourcePaths.at(i)}});
  }
  return rows;
}

}  // namespace mailtemplate
