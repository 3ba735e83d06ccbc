/*
 * Keeps a bin's list of clip paths in memory and stores it as XML, a BinClips element with one
 * Clip element per path. load replaces the list and sets m_loaded only on success, and save
 * refuses to write without it, so a file that could not be read is not overwritten. addClips and
 * removeClips change memory only; a change reaches the disk with the next save.
 */
#include "ClipBrowser/cbinxmlfile.h"

#include "CommonUi/commonconstants.h"

#include <platform/os/FileReplace.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <filesystem>

namespace {

const QString kRootElement = QStringLiteral("BinClips");
const QString kClipElement = QStringLiteral("Clip");

}  // namespace

CBinXmlFile::CBinXmlFile(const QString& binFolder) : m_filePath(QDir(binFolder).filePath(kBinClipFile)) {}

// Accepts absolute paths without control characters. Both load and addClips go through it, so the
// two ways into the list share one rule.
bool CBinXmlFile::validClipPath(const QString& path) {
  if (path.isEmpty() || path.size() > kMaxPathLength || !path.startsWith(QLatin1Char('/'))) return false;
  for (const QChar c : path) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  return true;
}

QByteArray CBinXmlFile::xmlText(const QStringList& paths) {
  QByteArray bytes;
  QXmlStreamWriter writer(&bytes);
  writer.setAutoFormatting(true);
  writer.setAutoFormattingIndent(4);
  writer.writeStartDocument();
  writer.writeStartElement(kRootElement);
  for (const QString& path : paths) writer.writeTextElement(kClipElement, path);
  writer.writeEndElement();
  writer.writeEndDocument();
  return bytes;
}

bool CBinXmlFile::load(QString* error) {
  m_paths.clear();
  m_loaded = false;
  // Each failure drops the paths gathered so far and leaves m_loaded false, so no partial list
  // remains.
  auto refuse = [this, error](const QString& why) {
    m_paths.clear();
    if (error != nullptr) *error = QObject::tr("The bin's clip list %1 cannot be used: %2").arg(m_filePath, why);
    return false;
  };
  QFile file(m_filePath);
  if (!file.exists()) {
    // A bin without a file is an empty bin, and setting the flag lets the first save create the
    // file.
    m_loaded = true;
    return true;
  }
  if (!file.open(QIODevice::ReadOnly)) return refuse(file.errorString());
  if (file.size() > kMaxFileBytes) return refuse(QObject::tr("the file is too large."));
  // Asks for one byte over the limit, so a file that grew after the size check is still noticed.
  const QByteArray bytes = file.read(kMaxFileBytes + 1);
  if (bytes.size() > kMaxFileBytes) return refuse(QObject::tr("the file is too large."));

  QXmlStreamReader reader(bytes);
  int depth = 0;
  bool rootSeen = false;
  QString text;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::DTD:
        return refuse(QObject::tr("document type declarations are not accepted."));
      case QXmlStreamReader::EntityReference:
        return refuse(QObject::tr("entity references are not accepted."));
      case QXmlStreamReader::StartElement:
        ++depth;
        if (depth == 1) {
          if (reader.name() != kRootElement) return refuse(QObject::tr("the document element is not %1.").arg(kRootElement));
          rootSeen = true;
        } else if (depth == 2 && reader.name() == kClipElement) {
          // Starts a new path. Deeper elements are refused, so the text up to the matching end tag
          // belongs to this clip alone.
          text.clear();
        } else {
          return refuse(QObject::tr("unexpected element %1 (line %2).").arg(reader.name().toString()).arg(reader.lineNumber()));
        }
        break;
      case QXmlStreamReader::Characters:
        if (depth == 2) {
          // The reader may deliver one text in several pieces, hence the appending.
          text += reader.text();
        } else if (!reader.isWhitespace()) {
          return refuse(QObject::tr("unexpected text (line %1).").arg(reader.lineNumber()));
        }
        break;
      case QXmlStreamReader::EndElement:
        if (depth == 2) {
          const QString path = text.trimmed();
          if (!validClipPath(path)) return refuse(QObject::tr("a clip path is not usable (line %1).").arg(reader.lineNumber()));
          // A repeated path is dropped before the limit is tested, so duplicates do not count
          // towards kMaxClips.
          if (!m_paths.contains(path)) {
            if (m_paths.size() == kMaxClips) return refuse(QObject::tr("more than %1 clips.").arg(kMaxClips));
            m_paths.append(path);
          }
        }
        --depth;
        break;
      default:
        break;
    }
  }
  // A syntax error ends the loop through atEnd, so it is reported only here.
  if (reader.hasError()) return refuse(QObject::tr("%1 (line %2).").arg(reader.errorString()).arg(reader.lineNumber()));
  if (!rootSeen) return refuse(QObject::tr("the file holds no %1 element.").arg(kRootElement));
  m_loaded = true;
  return true;
}

QStringList CBinXmlFile::addClips(const QStringList& paths) {
  QStringList added;
  for (const QString& given : paths) {
    // Cleaning first lets different spellings meet as duplicates: /a/b/../c.mxf becomes /a/c.mxf.
    const QString path = QDir::cleanPath(given);
    if (!validClipPath(path) || !QFileInfo(path).isFile() || m_paths.contains(path)) continue;
    // At the limit the rest is left out; the caller learns this from the returned list.
    if (m_paths.size() == kMaxClips) break;
    m_paths.append(path);
    added.append(path);
  }
  return added;
}

int CBinXmlFile::removeClips(const QStringList& paths) {
  int removed = 0;
  // Compares exact text, so callers pass paths as the list stores them.
  for (const QString& path : paths) removed += m_paths.removeAll(path) > 0 ? 1 : 0;
  return removed;
}

bool CBinXmlFile::save(QString* error) const {
  if (!m_loaded) {
    if (error != nullptr) *error = QObject::tr("The bin's clip list %1 was not read; it is left as it is.").arg(m_filePath);
    return false;
  }
  if (!platform::os::WriteFileReplacing(std::filesystem::path(QFile::encodeName(m_filePath).toStdString()),
                                        xmlText(m_paths).toStdString())) {
    if (error != nullptr) *error = QObject::tr("Cannot write the bin's clip list %1.").arg(m_filePath);
    return false;
  }
  return true;
}
