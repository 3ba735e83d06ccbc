/*
 * Lists folders through QDir and walks them recursively, adding each child's absolute path before
 * descending into it.
 */
#include "CommonUi/folderwalk.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <functional>

namespace commonui {

QFileInfoList subFolders(const QString& folder) {
  return QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

void allSubFolders(const QString& folder, QStringList& list) {
  QSet<QString> visited;
  std::function<void(const QString&)> walk = [&](const QString& path) {
    // The canonical path resolves links, so a link back to an ancestor matches a visited entry and
    // the recursion ends. It is empty when the path does not exist.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical)) return;
    visited.insert(canonical);
    for (const QFileInfo& info : subFolders(path)) {
      const QString child = info.absoluteFilePath();
      const QString childCanonical = info.canonicalFilePath();
      // Tested before the append as well, otherwise a folder reached again would be listed though
      // not entered.
      if (childCanonical.isEmpty() || visited.contains(childCanonical)) continue;
      list.append(child);
      walk(child);
    }
  };
  if (QFileInfo(folder).isDir()) walk(folder);
}

}  // namespace commonui
