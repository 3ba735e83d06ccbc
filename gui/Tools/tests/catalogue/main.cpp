/*
 * Runs one catalogue on its worker thread for the tests and gathers what it signals, and starts
 * the test classes. The report is filled by lambdas connected before the thread starts, and the
 * wait pumps the event loop, since queued signals arrive only that way. The wait ends with the
 * exit signal or after 120 s.
 */
#include "CatalogueTests.h"

#include <QObject>

namespace catalogue {

bool runCatalogue(int mode, const QString& root, const catalogConfig& config, RunReport& report,
                  const std::function<void(GenPdfThread&)>& started) {
  GenPdfThread thread;
  thread.init(mode, root, config);
  QObject context;
  QObject::connect(&thread, &GenPdfThread::sigTotalCount, &context, [&](int n) { report.totalCount.append(n); });
  QObject::connect(&thread, &GenPdfThread::sigSubCount, &context, [&](int n) { report.subCount.append(n); });
  QObject::connect(&thread, &GenPdfThread::sigTotalProgress, &context,
                   [&](int n) { report.totalProgress.append(n); });
  QObject::connect(&thread, &GenPdfThread::sigSubProgress, &context,
                   [&](int n, const QString& name) { report.subProgress.append({n, name}); });
  bool ended = false;
  // Queued, so the exit code arrives through the event loop and never inside the emit itself.
  QObject::connect(
      &thread, &GenPdfThread::sigExit, &context,
      [&](int code) {
        report.exitCode = code;
        ended = true;
      },
      Qt::QueuedConnection);
  if (started) started(thread);
  thread.start();
  QElapsedTimer timer;
  timer.start();
  while (!ended && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  thread.finish();
  return ended;
}

}  // namespace catalogue

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv,
                             {makeCatalogueRunThreadedTest, makeCatalogueStillsTest, makeCatalogueDialogTest});
}
