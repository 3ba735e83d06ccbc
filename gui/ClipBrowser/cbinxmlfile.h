// The clip list of one bin: the file kBinClipFile ("clip.XML") in the bin's
// folder below Documents + kBinManagerDir. Its form:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <BinClips>
//       <Clip>/absolute/path/of/A001C001.MXF</Clip>
//       ...
//   </BinClips>
//
// one Clip element per clip file, in the bin's order, each path once. The
// file is rewritten whole through a temporary file and a rename. It is read
// defensively: a document type declaration or an entity reference, another
// element, a path that is not absolute or holds a control character, more
// than kMaxClips clips or more than kMaxFileBytes bytes refuse the file. GUI
// thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CBinXmlFile {
 public:
  static constexpr qint64 kMaxFileBytes = qint64{4} << 20;
  static constexpr int kMaxClips = 10000;
  // Paths the engine takes: shorter than its 1,024-character buffer.
  static constexpr int kMaxPathLength = 1023;

  // The list of the bin whose folder is given (nothing read yet).
  explicit CBinXmlFile(const QString& binFolder);

  QString filePath() const { return m_filePath; }

  // Reads the file. A missing file is an empty bin. False, with the reason,
  // for a file that cannot be read or is not in the form above; the list is
  // then empty and save refuses, so the file is never overwritten.
  bool load(QString* error = nullptr);
  bool isLoaded() const { return m_loaded; }
  const QStringList& clipPaths() const { return m_paths; }

  // Appends the paths of existing files that are not listed yet (each path
  // cleaned; others left out). The paths appended.
  QStringList addClips(const QStringList& paths);
  // Takes the paths out of the list; the number taken out.
  int removeClips(const QStringList& paths);

  // Writes the list (an empty one too). False, with the reason, when the
  // list was never loaded or the file cannot be written.
  bool save(QString* error = nullptr) const;

  // True for a path a bin may hold: absolute, no control character, at most
  // kMaxPathLength characters.
  static bool validClipPath(const QString& path);
  // The file's bytes for a list.
  static QByteArray xmlText(const QStringList& paths);

 private:
  QString m_filePath;
  QStringList m_paths;
  bool m_loaded = false;
};
