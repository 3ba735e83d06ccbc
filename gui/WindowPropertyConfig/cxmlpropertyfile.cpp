/*
 * Keeps settings as an XML document in memory: sections below the root element, key elements below
 * a section, each value in a "value" attribute. The constructor reads and parses the file, the
 * read and write methods work on the document alone, and save() or the destructor writes it back
 * whole. If opening or parsing fails, m_doc stays null, and the methods then report false or empty
 * results. A document changed under a read-only mode is never written.
 */
#include "WindowPropertyConfig/cxmlpropertyfile.h"

#include "capplog.h"

#include <platform/os/FileReplace.h>

#include <QFile>
#include <QXmlStreamReader>

#include <filesystem>
#include <string_view>

namespace {

constexpr const char* kXmlPropertyFileSource = "WindowPropertyConfig\\cxmlpropertyfile";
constexpr char kSkeleton[] = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>\n<Root>\n</Root>\n";
constexpr char kDeclaration[] = "version='1.0' encoding='UTF-8' standalone='no'";

// True when the text is well-formed up to its end but holds no element (a
// declaration, comments, white space): a document without document element.
bool withoutElement(const QByteArray& content) {
  // The first start element settles the answer, so a normal file is read only up to its root.
  QXmlStreamReader reader(content);
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement) return false;
  }
  // Text that ends before an element appears gives the premature-end error, which counts as "no
  // element". Any other error yields false, so that setContent meets the fault and its line gets
  // logged.
  return reader.error() == QXmlStreamReader::NoError || reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
}

}  // namespace

const QString CXmlPropertyFile::kVersion = QStringLiteral("Quillmar 5.1");

CXmlPropertyFile::CXmlPropertyFile(const QString& path, QIODevice::OpenMode mode, bool setVersion)
    : m_path(path), m_writable(mode.testFlag(QIODevice::WriteOnly)) {
  QFile file(path);
  // Never truncate here: the old content stays until the write-back.
  if (!file.open(mode & ~QIODevice::Truncate)) {
    // A file to read that is not written yet (a first start) is no fault.
    const bool notYetWritten = !m_writable && !file.exists();
    CAppLog::write(notYetWritten ? CAppLog::LOG_INFO : CAppLog::LOG_ERROR, kXmlPropertyFileSource, __LINE__,
                   "CXmlPropertyFile::CXmlPropertyFile", "Cannot open %s", path.toUtf8().constData());
    return;
  }
  QByteArray content = file.readAll();
  file.close();
  // A file that opening has just created is empty and starts from the skeleton, as does an
  // existing empty one.
  if (content.isEmpty()) content = QByteArray(kSkeleton);
  auto doc = std::make_unique<QDomDocument>();
  QString error;
  int line = 0;
  if (withoutElement(content)) {
    // Qt's parser refuses a document without element: start one with the
    // declaration; it gets "Root" below.
    doc->appendChild(doc->createProcessingInstruction(QStringLiteral("xml"), QString::fromLatin1(kDeclaration)));
  } else if (!doc->setContent(content, &error, &line)) {
    CAppLog::write(CAppLog::LOG_ERROR, kXmlPropertyFileSource, __LINE__, "CXmlPropertyFile::CXmlPropertyFile",
                   "Cannot parse %s (line %d): %s", path.toUtf8().constData(), line, error.toUtf8().constData());
    return;
  }
  // The other methods look for sections below the document element, so there has to be one. An
  // existing root keeps its name, whatever it is.
  if (doc->documentElement().isNull()) doc->appendChild(doc->createElement(QStringLiteral("Root")));
  if (setVersion) doc->documentElement().setAttribute(QStringLiteral("version"), kVersion);
  // Set only now, after parsing succeeded: a non-null m_doc promises a document with a root
  // element.
  m_doc = std::move(doc);
  // A writable file counts as unsaved from the start, so the skeleton or a new version attribute
  // reaches the disk even if no value is written.
  m_unsaved = m_writable;
}

// The result of this save is dropped. A caller who must know whether writing worked calls save()
// first; after a success nothing is written again here.
CXmlPropertyFile::~CXmlPropertyFile() {
  if (m_doc && m_writable && m_unsaved) save();
}

bool CXmlPropertyFile::save() {
  if (!m_doc || !m_writable) return false;
  const QByteArray bytes = m_doc->toByteArray(1);
  // On failure m_unsaved keeps its value, so the destructor makes another attempt at pending
  // changes.
  if (!platform::os::WriteFileReplacing(std::filesystem::path(m_path.toStdString()),
                                        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                        m_fileMode)) {
    CAppLog::write(CAppLog::LOG_ERROR, kXmlPropertyFileSource, __LINE__, "CXmlPropertyFile::save", "Cannot write %s",
                   m_path.toUtf8().constData());
    return false;
  }
  m_unsaved = false;
  return true;
}

bool CXmlPropertyFile::hasSection(const QString& section) const {
  return m_doc && !m_doc->documentElement().firstChildElement(section).isNull();
}

QString CXmlPropertyFile::version() const {
  return m_doc ? m_doc->documentElement().attribute(QStringLiteral("version")) : QString();
}

// "Quillmar 5.1" gives 5.1, and a bare "5.1" does too, as the prefix is optional. A missing or
// unreadable version gives 0.
double CXmlPropertyFile::versionNumber() const {
  QString text = version();
  const QString prefix = QStringLiteral("Quillmar ");
  const qsizetype at = text.indexOf(prefix, 0, Qt::CaseSensitive);
  if (at >= 0) text = text.mid(at + prefix.size());
  bool ok = false;
  const double number = text.toDouble(&ok);
  return ok ? number : 0.0;
}

// A missing document, section or key all give a null element, which callers test for. Among
// several keys of one name the first is taken.
QDomElement CXmlPropertyFile::keyElement(const QString& section, const QString& key) const {
  if (!m_doc) return {};
  const QDomElement sectionElement = m_doc->documentElement().firstChildElement(section);
  if (sectionElement.isNull()) return {};
  return sectionElement.firstChildElement(key);
}

// A missing section leaves out untouched, so a default set by the caller survives; a missing key
// in an existing section sets it to -1. Both return false.
bool CXmlPropertyFile::readInt(const QString& section, const QString& key, int& out) const {
  if (!hasSection(section)) return false;
  const QDomElement element = keyElement(section, key);
  if (element.isNull()) {
    out = -1;
    return false;
  }
  out = element.attribute(QStringLiteral("value")).toInt();  // 0 when not a number
  return true;
}

// Unlike readInt, this clears out even when the whole section is missing, so a caller's default
// does not survive.
bool CXmlPropertyFile::readString(const QString& section, const QString& key, QString& out) const {
  const QDomElement element = keyElement(section, key);
  if (element.isNull()) {
    out.clear();
    return false;
  }
  out = element.attribute(QStringLiteral("value"));
  return true;
}

// Finds or creates the section and then the key. It uses m_doc unchecked, so callers test that
// first. The returned element shares its node with the document, so setting an attribute on it
// changes the document itself.
QDomElement CXmlPropertyFile::makeKeyElement(const QString& section, const QString& key) {
  QDomElement root = m_doc->documentElement();
  QDomElement sectionElement = root.firstChildElement(section);
  if (sectionElement.isNull()) sectionElement = root.appendChild(m_doc->createElement(section)).toElement();
  QDomElement element = sectionElement.firstChildElement(key);
  if (element.isNull()) element = sectionElement.appendChild(m_doc->createElement(key)).toElement();
  return element;
}

bool CXmlPropertyFile::writeInt(const QString& section, const QString& key, int value) {
  return writeString(section, key, QString::number(value));
}

// True means that the document in memory changed, not that the file was written.
bool CXmlPropertyFile::writeString(const QString& section, const QString& key, const QString& value) {
  if (!m_doc) return false;
  makeKeyElement(section, key).setAttribute(QStringLiteral("value"), value);
  m_unsaved = true;
  return true;
}

QStringList CXmlPropertyFile::readValues(const QString& section) const {
  QStringList values;
  if (!m_doc) return values;
  const QDomElement sectionElement = m_doc->documentElement().firstChildElement(section);
  // Takes the section's child elements in document order, whatever their names. One without a
  // "value" attribute adds an empty string, and a missing section leaves the list empty.
  for (QDomElement e = sectionElement.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    values.append(e.attribute(QStringLiteral("value")));
  return values;
}

// Old children go whatever their key, comments included. An empty list leaves an empty section
// behind, which hasSection still finds.
bool CXmlPropertyFile::replaceValues(const QString& section, const QString& key, const QStringList& values) {
  if (!m_doc) return false;
  QDomElement root = m_doc->documentElement();
  QDomElement sectionElement = root.firstChildElement(section);
  if (sectionElement.isNull()) sectionElement = root.appendChild(m_doc->createElement(section)).toElement();
  while (!sectionElement.firstChild().isNull()) sectionElement.removeChild(sectionElement.firstChild());
  for (const QString& value : values) {
    // A new element is made for each value, because makeKeyElement would find the first one again
    // and only the last value would remain.
    QDomElement element = m_doc->createElement(key);
    element.setAttribute(QStringLiteral("value"), value);
    sectionElement.appendChild(element);
  }
  m_unsaved = true;
  return true;
}
