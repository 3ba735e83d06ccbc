#include "KeptTests.h"

#include "Engine/cengine.h"
#include "cmainwindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kepttest {

namespace {

bool copyTree(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  for (QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
       it.hasNext();) {
    const QString source = it.next();
    const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
    if (!QDir().mkpath(QFileInfo(target).path())) return false;
    QFile::remove(target);
    if (!QFile::copy(source, target)) return false;
  }
  return true;
}

}  // namespace

bool keepDocuments(const guitest::QuillmarSession& from, const QTemporaryDir& keeper) {
  return !from.running() && keeper.isValid() &&
         copyTree(from.documents() + QStringLiteral("/Tavrin"), keeper.path() + QStringLiteral("/Tavrin"));
}

bool restoreDocuments(const QTemporaryDir& keeper, const guitest::QuillmarSession& to) {
  return !to.running() && copyTree(keeper.path() + QStringLiteral("/Tavrin"), to.documents() + QStringLiteral("/Tavrin"));
}

void closeAndShutDown(guitest::QuillmarSession& app) {
  if (CMainWindow* window = app.window()) window->close();
  // The engine's LUT table lives as long as the process, and a restart is a
  // new process: the next session starts with the built-in LUTs only, not
  // with the gammas this one registered.
  if (CEngine* engine = app.engine()) engine->resetLutManager();
  app.shutDown();
}

}  // namespace kepttest
