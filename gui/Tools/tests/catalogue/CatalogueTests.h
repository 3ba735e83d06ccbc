// The catalogue program's test classes, one maker each, and the helpers the
// sources share.
#pragma once

#include "GuiTest.h"

#include "CatalogueRig.h"

#include "Tools/catalogconfig.h"
#include "Tools/genpdfthread.h"

#include <QImage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

std::unique_ptr<QObject> makeCatalogueRunThreadedTest();
std::unique_ptr<QObject> makeCatalogueStillsTest();
std::unique_ptr<QObject> makeCatalogueDialogTest();

namespace catalogue {

// Runs a program; its standard output, or a null text when it failed.
inline QString runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000)) return QString();
  if (exitCode != nullptr) *exitCode = process.exitCode();
  if (exitCode == nullptr && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)) {
    return QString();
  }
  // Never null after a run, also when the program printed nothing.
  QString out = QString::fromUtf8(process.readAllStandardOutput());
  return out.isNull() ? QStringLiteral("") : out;
}

// What one run reported, in arrival order on the GUI thread.
struct RunReport {
  int exitCode = -1;
  QList<int> totalCount;
  QList<int> subCount;
  QList<int> totalProgress;
  QList<std::pair<int, QString>> subProgress;
};

// Runs one catalogue on its thread and waits for sigExit (false after 120 s).
// `before` runs just before the thread starts (to reach its manager, say).
bool runCatalogue(int mode, const QString& root, const catalogConfig& config, RunReport& report,
                  const std::function<void(GenPdfThread&)>& before = {});

}  // namespace catalogue
