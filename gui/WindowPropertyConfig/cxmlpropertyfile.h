// One XML property file: sections (children of the document element) holding
// keys (their children) whose attribute "value" carries the setting. The
// file is read whole when the object is made; a writable one is written back
// when the object goes, through a temporary file renamed over it, so a
// failed write leaves the old file whole. GUI thread only.
#pragma once

#include <QDomDocument>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>

class CXmlPropertyFile {
 public:
  // The version the flag writes into the document element.
  static const QString kVersion;

  // Opens path in mode (read-only for loads, read-write for saves; a missing
  // file opened for writing is created), reads and parses it. A file of size
  // 0 reads as an empty "Root" document; a document without a document
  // element gets "Root"; with setVersion the document element's attribute
  // "version" becomes kVersion. A file that cannot be opened or parsed gives
  // no document: every read and write then answers false.
  CXmlPropertyFile(const QString& path, QIODevice::OpenMode mode, bool setVersion = false);
  // Writes the document back (indent 1) when there is one and the file was
  // opened writable, unless save() already wrote it and nothing changed
  // since; a read-only file is left untouched.
  ~CXmlPropertyFile();
  CXmlPropertyFile(const CXmlPropertyFile&) = delete;
  CXmlPropertyFile& operator=(const CXmlPropertyFile&) = delete;

  bool hasDocument() const { return m_doc != nullptr; }
  QString path() const { return m_path; }
  // The document element has a child element of that name.
  bool hasSection(const QString& section) const;
  // The document element's attribute "version".
  QString version() const;
  // The version text after the first "Quillmar " (the whole text without
  // it) as a number; 0 when empty or not a number.
  double versionNumber() const;

  // The key's attribute "value" as an int (0 when not a number). A missing
  // key sets out to -1 and answers false; a missing section answers false
  // and leaves out.
  bool readInt(const QString& section, const QString& key, int& out) const;
  // The key's attribute "value" (empty when the attribute is missing); a
  // missing key (or section) clears out and answers false.
  bool readString(const QString& section, const QString& key, QString& out) const;
  // Create section and key when missing (each appended as the last child)
  // and set the key's "value"; false only without a document.
  bool writeInt(const QString& section, const QString& key, int value);
  bool writeString(const QString& section, const QString& key, const QString& value);

  // The attribute "value" of every child element of the section, in
  // document order; empty without a document or section.
  QStringList readValues(const QString& section) const;
  // Removes every child of the section (created under the document element
  // when missing) and appends one key element per value, in order; false
  // only without a document.
  bool replaceValues(const QString& section, const QString& key, const QStringList& values);
  // The permission bits the file is written with (default 0644).
  void setFileMode(unsigned mode) { m_fileMode = mode; }

  // Writes the document back now (as the destructor does); false without a
  // document, for a read-only file or when the write fails (the old file
  // then stays whole, and the destructor tries once more).
  bool save();

 private:
  QDomElement keyElement(const QString& section, const QString& key) const;
  QDomElement makeKeyElement(const QString& section, const QString& key);

  QString m_path;
  bool m_writable = false;
  bool m_unsaved = false;  // the document differs from what save() last wrote
  unsigned m_fileMode = 0644;
  std::unique_ptr<QDomDocument> m_doc;
};
