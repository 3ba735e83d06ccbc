/*
 * Picks entries in combo boxes and reads image files back by way of the oiiotool command. Both
 * image readers go through one wrapper, which passes on the exit status and printed text, and a
 * nonzero status gives an empty result.
 */
#include "GuiExport.h"

#include "Tools.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

namespace guitest {

bool chooseItem(QComboBox* combo, const QString& text) {
  if (combo == nullptr) return false;
  const bool prefix = text.endsWith(u'*');
  // With the star chopped off, MatchStartsWith ignores case, while findText's default flags want
  // the whole text in the same case.
  const int index = prefix ? combo->findText(text.chopped(1), Qt::MatchStartsWith) : combo->findText(text);
  if (index < 0) return false;
  combo->setCurrentIndex(index);
  return true;
}

std::pair<int, std::string> oiiotool(const QString& arguments) {
  return testsupport::Run("oiiotool " + arguments.toStdString());
}

QImage readImage(const QString& file, const QString& png) {
  // The converted picture stays behind at the png path, so the caller chooses a place where it may
  // remain.
  if (oiiotool(quoted(file) + " --ch R,G,B -d uint8 -o " + quoted(png)).first != 0) return {};
  return QImage(png).convertToFormat(QImage::Format_RGB32);
}

QString imageAttribute(const QString& file, const QString& name) {
  const auto [status, out] = oiiotool("--info -v " + quoted(file));
  if (status != 0) return {};
  // Lines of "    name: value", a text value in double quotes.
  const QRegularExpression line(QStringLiteral("^\\s*") + QRegularExpression::escape(name) +
                                    QStringLiteral(":\\s*(.*)$"),
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch match = line.match(QString::fromStdString(out));
  if (!match.hasMatch()) return {};
  QString value = match.captured(1).trimmed();
  // Only one enclosing pair goes: "abc" in quotes becomes abc, while a lone quote mark stays
  // because the size must be at least 2.
  if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.mid(1, value.size() - 2);
  return value;
}

QStringList filesBelow(const QString& folder, const QString& pattern) {
  QStringList files;
  for (QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) files << it.next();
  // QDirIterator promises no order, so sorting makes the list comparable between runs.
  files.sort();
  return files;
}

}  // namespace guitest
