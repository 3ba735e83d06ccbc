// The folder listings the clip browser's tree and the catalogue writer share.
#pragma once

#include <QFileInfoList>
#include <QString>
#include <QStringList>

namespace commonui {

// Sub-folders of a folder: no "." and "..", no hidden ones, in
// case-insensitive name order.
QFileInfoList subFolders(const QString& folder);

// Appends every folder below the given one, depth first, siblings in
// case-insensitive name order, hidden folders left out; a folder reached
// twice (through a link) is listed once and not entered again.
void allSubFolders(const QString& folder, QStringList& list);

}  // namespace commonui
